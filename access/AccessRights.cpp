/*
 * Works out what the connected person may do, and names people for display. readPerson asks the
 * engine for CURRENT_USER, CURRENT_ROLE and the owner of PSALE_SUB. read then fills in the full
 * name from a process-wide map of TP_PERSON names; keepPersonNames replaces that map under a
 * mutex, and historyPerson reads it. may and refusal answer from the role alone, undoRefusal also
 * looks up who made a change, and refusalText maps the engine's exception messages back to the
 * tool's own texts. openWithGrantedRole reconnects under the highest granted tool role when the
 * parameters named none.
 */
#include "access/AccessRights.h"

#include "access/AccessSchema.h"

#include "item/DatabaseCapabilities.h"
#include "item/SchemaStatus.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QHash>

#include <mutex>

namespace {

constexpr long kNoPrivilege = 335544352; // isc_no_priv
constexpr long kException = 335544517; // isc_except: an exception of PSQL
constexpr long kException2 = 335544848; // isc_except2: one with its own text
constexpr long kMissingPrivilege = 335545254; // isc_miss_prvlg: "... privilege is missing"
constexpr long kDynNoPrivilege = 336068816; // isc_dyn_no_priv: "no permission for ..."

// Pairs an exception name from AccessSchema with the function that gives its text, so refusalText
// can replace the engine's message with the tool's wording.
struct ToolException
{
    const char *name;
    QString (*text)();
};

// setUpPeopleRefusalText is absent because none of AccessSchema's exception names belongs to it.
const ToolException kToolExceptions[] = {
    { kBelowCostException, &belowCostRefusalText },
    { kWholeBillException, &wholeBillRefusalText },
    { kUndoOthersException, &undoOthersRefusalText },
    { kRoleRevokedException, &roleRevokedRefusalText },
    { kHeadOfficeBillException, &headOfficeBillRefusalText },
};

struct PersonNames
{
    std::mutex mutex;
    QHash<QString, QString> fullNames; // user -> full name
};

// One instance for the whole process, built on first use; every reader and writer goes through its
// mutex.
PersonNames &personNames()
{
    static PersonNames names;
    return names;
}

// True for an empty or blank role and for the literal RoleName in any case, e.g. " rolename ";
// either means the parameters named no real role.
bool placeholderRole(const QString &role)
{
    return role.trimmed().isEmpty()
        || role.trimmed().compare(QLatin1String("RoleName"), Qt::CaseInsensitive) == 0;
}

// Reads the people's full names when the database has them (table), else none.
void keepPersonNames(SqlConnection &connection, bool table)
{
    // Filled without holding the lock, so the query's round trips never block historyPerson; the
    // map is swapped in only at the end.
    QHash<QString, QString> found;
    try {
        if (table) {
            SqlQuery q(&connection);
            q.setText(QStringLiteral("SELECT USER_NAME, FULL_NAME FROM TP_PERSON WHERE "
                                     "FULL_NAME > ''"));
            for (q.open(); !q.eof(); q.next())
                found.insert(q.asString(0).trimmed(), q.asString(1).trimmed());
            q.close();
        }
    } catch (const DbError &) {
        found.clear(); // a person without the right to read them: names as they are
    }
    PersonNames &names = personNames();
    const std::lock_guard lock(names.mutex);
    // The old names are replaced as a whole, so a database without TP_PERSON, or a refused read,
    // leaves an empty map and historyPerson falls back to the user name.
    names.fullNames = std::move(found);
}

QString fullNameOf(const QString &user)
{
    PersonNames &names = personNames();
    const std::lock_guard lock(names.mutex);
    // Empty when the user has no row or the names could not be read.
    return names.fullNames.value(user);
}

} // namespace

AccessRights AccessRights::read(SqlConnection &connection)
{
    // Names are read after the person, so fullNameOf sees this connection's TP_PERSON and not
    // names left by an earlier connection.
    AccessRights r = readPerson(connection);
    rememberPersonNames(connection);
    r.m_fullName = fullNameOf(r.m_user);
    return r;
}

AccessRights AccessRights::read(SqlConnection &connection, const DatabaseCapabilities &can)
{
    AccessRights r = readPerson(connection);
    rememberPersonNames(connection, can);
    r.m_fullName = fullNameOf(r.m_user);
    return r;
}

AccessRights AccessRights::readPerson(SqlConnection &connection)
{
    AccessRights r;
    SqlQuery q(&connection);
    // One row from RDB$DATABASE gives the user, the role and the owner of PSALE_SUB in a single
    // round trip.
    q.setText(QStringLiteral(
        "SELECT CURRENT_USER, CURRENT_ROLE, (SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE "
        "RDB$RELATION_NAME = 'PSALE_SUB') FROM RDB$DATABASE"));
    q.open();
    // Trimmed so the comparisons below are not upset by padding in the engine's values.
    r.m_user = q.asString(0).trimmed();
    r.m_roleName = q.asString(1).trimmed();
    const QString owner = q.asString(2).trimmed();
    q.close();
    // An administrator overrides the role: SYSDBA connected as TP_CLERK becomes Unlimited, while
    // WANG as TP_CLERK stays Clerk with administers false. The comparisons are case-sensitive
    // against the engine's own spelling.
    r.m_role = staffRoleOfName(r.m_roleName);
    r.m_administers = r.m_user == QLatin1String("SYSDBA") || r.m_user == owner
        || r.m_roleName == QLatin1String("RDB$ADMIN");
    if (r.m_administers)
        r.m_role = StaffRole::Unlimited;
    return r;
}

// Relies on the member defaults, role Unlimited and administers true, so every action is allowed;
// roleName and fullName stay empty.
AccessRights AccessRights::unlimited(const QString &user)
{
    AccessRights r;
    r.m_user = user;
    return r;
}

// Mirrors the triggers. BelowCost and UndoOthers need Manager or Unlimited. WholeBill is denied
// only to Clerk, so Buyer and Delivery pass. SetUpPeople follows administers alone, so an
// Unlimited connection that does not administer is refused it. The final false covers values
// outside the enum.
bool AccessRights::may(StaffAction action) const
{
    switch (action) {
    case StaffAction::BelowCost:
    case StaffAction::UndoOthers:
        return m_role == StaffRole::Unlimited || m_role == StaffRole::Manager;
    case StaffAction::WholeBill:
        return m_role != StaffRole::Clerk;
    case StaffAction::SetUpPeople:
        return m_administers;
    }
    return false;
}

// The reasons are the same functions AccessSchema puts into the exceptions, so the window says
// what the engine would. For example, a Clerk asking for WholeBill gets the insufficient-rights
// text, ": " and wholeBillRefusalText().
QString AccessRights::refusal(StaffAction action) const
{
    if (may(action))
        return {};
    QString why;
    switch (action) {
    case StaffAction::BelowCost:
        why = belowCostRefusalText();
        break;
    case StaffAction::WholeBill:
        why = wholeBillRefusalText();
        break;
    case StaffAction::UndoOthers:
        why = undoOthersRefusalText();
        break;
    case StaffAction::SetUpPeople:
        why = setUpPeopleRefusalText();
        break;
    }
    return insufficientRightsText() + QStringLiteral(": ") + why;
}

bool AccessRights::mayUndo(const QString &changeUser) const
{
    // Own changes are matched on the trimmed DB_USER, ignoring case, so " wang" from history
    // matches user WANG.
    return may(StaffAction::UndoOthers)
        || changeUser.trimmed().compare(m_user, Qt::CaseInsensitive) == 0;
}

QString AccessRights::caption() const
{
    // Unlimited has no caption, so an administrator shows bare. A person without a full name shows
    // the user name with the role.
    const QString name = m_fullName.isEmpty() ? m_user : m_fullName;
    const QString role = staffRoleCaption(m_role);
    return role.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, role);
}

// Checks rights first, so a manager never costs a query. FIRST 1 is used because the rows of one
// change share its CHANGE_ID. An unknown change number gives an empty result.
QString undoRefusal(const AccessRights &rights, SqlConnection &connection, qint64 change)
{
    if (rights.may(StaffAction::UndoOthers))
        return {};
    SqlQuery q(&connection);
    q.setText(QStringLiteral("SELECT FIRST 1 DB_USER FROM TP_ITEM_HISTORY WHERE CHANGE_ID = :C"));
    q.setParamInteger(QStringLiteral("C"), change);
    q.open();
    const bool found = !q.eof();
    const QString user = found ? q.asString(0).trimmed() : QString();
    q.close();
    if (!found || rights.mayUndo(user))
        return {};
    return rights.refusal(StaffAction::UndoOthers)
        + QStringLiteral(" (異動 #%1 由 %2 所做)").arg(change).arg(user);
}

QString historyPerson(const QString &dbUser, const QString &osUser)
{
    const QString person = dbUser.trimmed();
    // A blank or SYSDBA stamp names the computer's account instead. Other users map to their full
    // name, or stay as given when none is known.
    if (person.isEmpty() || person.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        return osUser;
    PersonNames &names = personNames();
    const std::lock_guard lock(names.mutex);
    return names.fullNames.value(person, person);
}

// A failed existence check counts as no table, so the names are cleared rather than kept from an
// earlier connection.
void rememberPersonNames(SqlConnection &connection)
{
    bool table = false;
    try {
        SqlQuery q(&connection);
        table = tableExists(q, QStringLiteral("TP_PERSON"));
    } catch (const DbError &) { }
    keepPersonNames(connection, table);
}

void rememberPersonNames(SqlConnection &connection, const DatabaseCapabilities &can)
{
    keepPersonNames(connection, can.personNames());
}

QString insufficientRightsText()
{
    return QStringLiteral("權限不足");
}

namespace {

// Each role once: the engine's name, the word of the command line, the caption.
struct StaffRoleNames
{
    StaffRole role;
    const char *name;
    const char *word;
    const char *caption;
};

// This order is the order of staffRoleWords. Unlimited has no row, which is why the lookups below
// give empty text, nullopt or Unlimited for it.
const StaffRoleNames kStaffRoles[] = {
    { StaffRole::Clerk, kClerkRole, "clerk", "店員" },
    { StaffRole::Buyer, kBuyerRole, "buyer", "採購" },
    { StaffRole::Manager, kManagerRole, "manager", "店長" },
    { StaffRole::Delivery, kDeliveryRole, "delivery", "配送" },
};

// Linear search over the four rows; returns null only for a role without a row.
const StaffRoleNames *namesOf(StaffRole role)
{
    for (const StaffRoleNames &r : kStaffRoles)
        if (r.role == role)
            return &r;
    return nullptr; // Unlimited
}

} // namespace

QString staffRoleCaption(StaffRole role)
{
    const StaffRoleNames *r = namesOf(role);
    return r ? QString::fromUtf8(r->caption) : QString();
}

QString staffRoleName(StaffRole role)
{
    const StaffRoleNames *r = namesOf(role);
    return r ? QLatin1String(r->name) : QString();
}

QString staffRoleWord(StaffRole role)
{
    const StaffRoleNames *r = namesOf(role);
    return r ? QLatin1String(r->word) : QString();
}

QStringList staffRoleWords()
{
    QStringList out;
    for (const StaffRoleNames &r : kStaffRoles)
        out << QLatin1String(r.word);
    return out;
}

QString staffRoleWordsText()
{
    QStringList words = staffRoleWords();
    // takeLast needs a non-empty list, which the four rows provide: clerk, buyer and manager are
    // joined with ", ", then " 或 delivery" is appended.
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" 或 ") + last;
}

std::optional<StaffRole> staffRoleOfWord(const QString &word)
{
    // Lowercased to match the stored words, just as staffRoleOfName uppercases to match the
    // engine's role names.
    const QString w = word.trimmed().toLower();
    for (const StaffRoleNames &r : kStaffRoles)
        if (w == QLatin1String(r.word))
            return r.role;
    return std::nullopt;
}

StaffRole staffRoleOfName(const QString &roleName)
{
    const QString n = roleName.trimmed().toUpper();
    for (const StaffRoleNames &r : kStaffRoles)
        if (n == QLatin1String(r.name))
            return r.role;
    // Anything unknown, including an empty role, is treated as unlimited, matching the triggers,
    // which limit only the named roles.
    return StaffRole::Unlimited;
}

// The exception codes count only when refusalText recognised one of the tool's exceptions, that
// is, returned something other than the raw message. An exception from other PSQL stays an
// ordinary error.
bool isRightsRefusal(const DbError &error)
{
    return error.hasCode(kNoPrivilege) || error.hasCode(kMissingPrivilege)
        || error.hasCode(kDynNoPrivilege)
        || ((error.hasCode(kException) || error.hasCode(kException2))
            && refusalText(error) != error.message());
}

QString refusalText(const DbError &error)
{
    if (!error.hasCode(kException) && !error.hasCode(kException2))
        return error.message();
    // The engine's text: "exception N", "-NAME", "-its text", "-At trigger ...".
    const QStringList lines = error.message().split(QLatin1Char('\n'));
    // Every line but the last is tried. Each is trimmed and its first character dropped, so
    // "-TP_BELOW_COST" becomes TP_BELOW_COST and the leading "exception N" line never matches. The
    // first match wins.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString name = lines.at(i).trimmed().remove(0, 1);
        for (const ToolException &e : kToolExceptions)
            if (name == QLatin1String(e.name))
                return e.text();
    }
    return error.message();
}

QStringList grantedStaffRoles(SqlConnection &connection, const QString &user)
{
    SqlQuery q(&connection);
    // An empty user becomes CURRENT_USER in the text itself; otherwise the name is passed as a
    // parameter. Privilege 'M' rows are role memberships, and TRIM removes CHAR padding so the
    // names compare equal to staffRoleName.
    q.setText(QStringLiteral(
        "SELECT DISTINCT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = %1 "
        "AND RDB$PRIVILEGE = 'M' AND RDB$RELATION_NAME IN ('%2', '%3', '%4', '%5')")
                  .arg(user.isEmpty() ? QStringLiteral("CURRENT_USER") : QStringLiteral(":U"),
                      QLatin1String(kClerkRole), QLatin1String(kBuyerRole),
                      QLatin1String(kManagerRole), QLatin1String(kDeliveryRole)));
    if (!user.isEmpty())
        q.setParamText(QStringLiteral("U"), user);
    QStringList found;
    for (q.open(); !q.eof(); q.next())
        found << q.asString(0);
    q.close();
    QStringList ordered;
    // Reorders by rank rather than by the engine's row order. For example, found {TP_CLERK,
    // TP_MANAGER} gives [TP_MANAGER, TP_CLERK], and Delivery always comes last.
    for (StaffRole r :
        { StaffRole::Manager, StaffRole::Buyer, StaffRole::Clerk, StaffRole::Delivery })
        if (found.contains(staffRoleName(r)))
            ordered << staffRoleName(r);
    return ordered;
}

void openWithGrantedRole(SqlConnection &connection)
{
    // The parameters are copied before opening, so the retry reuses the same user and password.
    ConnectionParams p = connection.params();
    connection.open();
    const QString user = p.userName.trimmed();
    // The connection is left as opened for SYSDBA, for no user, or when a real role was named.
    if (user.isEmpty() || user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0
        || !placeholderRole(p.roleName))
        return;
    // Asked on the first connection, as CURRENT_USER; with no tool role granted, the connection
    // stays as it is.
    const QStringList roles = grantedStaffRoles(connection);
    if (roles.isEmpty())
        return;
    // A role is taken at connect time, so the connection has to be closed and opened again to take
    // it.
    connection.close();
    p.roleName = roles.first();
    connection.setParams(p);
    connection.open();
}
