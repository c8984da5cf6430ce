#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class DatabaseCapabilities;
class DbError;
class SqlConnection;

// What the connected person may do: read once per connection (its user, the role named
// at connect) and asked by every command before it writes, so that the window greys out
// and tarn-promo refuses what the engine would refuse anyway (AccessSchema).

enum class StaffRole {
    Unlimited, // SYSDBA, the owner, another role or none: the triggers do not limit it
    Clerk, // TP_CLERK 店員
    Buyer, // TP_BUYER 採購
    Manager, // TP_MANAGER 店長
    // TP_DELIVERY 配送: at a store of a chain, writes head office's bills and nothing else
    // of the tool's (not limited by the roles' triggers; its grants say what it may).
    Delivery,
};

enum class StaffAction {
    BelowCost, // save a price at or below its promotion cost
    WholeBill, // import, roll forward, stop or resume a whole bill
    UndoOthers, // undo another person's change
    SetUpPeople, // staff add, role, password, remove
};

class AccessRights
{
public:
    // As the connection is (opened when it is not): CURRENT_USER, CURRENT_ROLE, whether it
    // is SYSDBA or the owner of the promotion tables, and its full name when the engine
    // keeps one.
    static AccessRights read(SqlConnection &connection);
    // The same on a connection whose capabilities are known (a session's): the system
    // tables are not asked again.
    static AccessRights read(SqlConnection &connection, const DatabaseCapabilities &can);
    // Not limited at all (an embedded database, tests).
    static AccessRights unlimited(const QString &user = QStringLiteral("SYSDBA"));

    const QString &user() const { return m_user; }
    const QString &roleName() const { return m_roleName; }
    const QString &fullName() const { return m_fullName; }
    StaffRole role() const { return m_role; }
    // SYSDBA, the owner or RDB$ADMIN: sets up people.
    bool administers() const { return m_administers; }

    bool may(StaffAction action) const;
    // "權限不足: " and why (the exception's text the engine would give), for an action
    // the person may not do; empty when it may.
    QString refusal(StaffAction action) const;
    // The undo of a change made by changeUser (its DB_USER).
    bool mayUndo(const QString &changeUser) const;
    // "王小明 (店員)", "wang (店員)", "SYSDBA".
    QString caption() const;

private:
    // CURRENT_USER, CURRENT_ROLE and whether it administers, without the full name.
    static AccessRights readPerson(SqlConnection &connection);

    QString m_user;
    QString m_roleName;
    QString m_fullName;
    StaffRole m_role = StaffRole::Unlimited;
    bool m_administers = true;
};

// The refusal of undoing change (its number) when rights may not undo it: "權限不足: ...
// (異動 #12 由 MANAGER1 所做)"; empty when they may, or when the change is not on record.
QString undoRefusal(const AccessRights &rights, SqlConnection &connection, qint64 change);

// Who made a change, as the history and every dialog that names who show it: the
// person the engine stamped (DB_USER), by the full name the shop gave (TP_PERSON) when
// known, or, for SYSDBA or no user (the shared owner login of a shop without people of
// its own), the computer's account that sent it.
QString historyPerson(const QString &dbUser, const QString &osUser);
// Reads the people's full names (TP_PERSON) for historyPerson, once per connection
// (AccessRights::read does); nothing on a database without them.
void rememberPersonNames(SqlConnection &connection);
// The same on a connection whose capabilities are known.
void rememberPersonNames(SqlConnection &connection, const DatabaseCapabilities &can);

// "權限不足"
QString insufficientRightsText();
// 店員, 採購, 店長, 配送 (empty for Unlimited).
QString staffRoleCaption(StaffRole role);
// TP_CLERK, TP_BUYER, TP_MANAGER, TP_DELIVERY (empty for Unlimited).
QString staffRoleName(StaffRole role);
// clerk, buyer, manager, delivery as the command line names them (empty for Unlimited).
QString staffRoleWord(StaffRole role);
// The four words, in that order.
QStringList staffRoleWords();
// "clerk, buyer, manager 或 delivery": the words as a message lists them.
QString staffRoleWordsText();
// The role of such a word (any case, blanks around it); nullopt for another word.
std::optional<StaffRole> staffRoleOfWord(const QString &word);
// The role of an engine's role name (TP_CLERK...), Unlimited for any other.
StaffRole staffRoleOfName(const QString &roleName);

// The engine refused for rights: no privilege on a table, one of the tool's exceptions,
// a user management statement by someone who may not.
bool isRightsRefusal(const DbError &error);
// The text to show for a refusal: the tool's exception's own text when it is one of
// them, else the engine's message as it is.
QString refusalText(const DbError &error);

// The tool's roles granted to user (the connected one when empty), highest first.
QStringList grantedStaffRoles(SqlConnection &connection, const QString &user = {});
// Opens the connection as its parameters give it. A user other than SYSDBA for whom the
// parameters name no role (or the placeholder "RoleName") connects with the tool's role
// granted to it: the connection is made again with that role named (the highest when it
// has several). Throws DbError as SqlConnection::open does.
void openWithGrantedRole(SqlConnection &connection);
