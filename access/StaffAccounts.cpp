/*
 * Sets up the shop's people. It checks names, passwords and full names, then adds, re-roles,
 * re-passwords and removes users through UserAdmin, role grants on the connection and TP_PERSON
 * rows. Each changing method validates its input first, because the user name is spliced into
 * GRANT and REVOKE text. checkedName also uppercases the name to the engine's stored form. list
 * rebuilds one entry per user from role memberships and picks one role when several are granted.
 */
#include "access/StaffAccounts.h"

#include "access/AccessSchema.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/UserAdmin.h"

#include <map>

namespace {

// Length limits on the user name, the password and the full name; the last equals TP_PERSON's
// VARCHAR(32).
constexpr int kNameWidth = 31;
constexpr int kPasswordWidth = 64;
constexpr int kFullNameWidth = 32;

// The name as the engine keeps it; checked before it stands in a statement.
QString checkedName(const QString &name)
{
    // The name is uppercased because an unquoted name is stored that way, so "wang_1" becomes
    // WANG_1.
    const QString problem = staffNameProblem(name);
    if (!problem.isEmpty())
        throw DbError(problem);
    return name.toUpper();
}

} // namespace

QString staffNameProblem(const QString &name)
{
    // ASCII only: QChar::isLetter alone would accept Chinese letters, which the message reserves
    // for the full name.
    const auto plain = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    };
    // The first character must be both plain and a letter, so "1wang" and "_wang" fail.
    const bool letterFirst = !name.isEmpty() && plain(name.front()) && name.front().isLetter();
    if (name.isEmpty() || name.size() > kNameWidth || !letterFirst
        || !std::all_of(name.begin(), name.end(), plain))
        return QStringLiteral("人員名稱只能是 1 到 %1 個英文字母、數字或 _, 以字母開頭 (a name "
                              "is 1 to %1 letters A-Z, digits or _, beginning with a letter; "
                              "the full name may be Chinese)")
            .arg(kNameWidth);
    // Checked after the shape test, so "sysdba" passes that test and is refused here.
    if (name.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SYSDBA 不是店內人員 (SYSDBA is not one of the shop's people)");
    return {};
}

QString staffPasswordProblem(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("密碼不可空白 (the password is empty)");
    if (password.size() > kPasswordWidth)
        return QStringLiteral("密碼最多 %1 個字 (a password is at most %1 characters)")
            .arg(kPasswordWidth);
    // Line breaks and NUL are refused, in the password as in the full name below.
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))
        || password.contains(QChar(0)))
        return QStringLiteral("密碼不可含換行 (a password is one line)");
    return {};
}

QString staffFullNameProblem(const QString &fullName)
{
    // An empty full name is accepted; only its length and line breaks are checked.
    if (fullName.size() > kFullNameWidth)
        return QStringLiteral("全名最多 %1 個字 (a full name is at most %1 characters)")
            .arg(kFullNameWidth);
    if (fullName.contains(QLatin1Char('\n')) || fullName.contains(QLatin1Char('\r'))
        || fullName.contains(QChar(0)))
        return QStringLiteral("全名不可含換行 (a full name is one line)");
    return {};
}

StaffAccounts::StaffAccounts(SqlConnection &connection)
    : m_connection(connection)
{ }

std::vector<StaffMember> StaffAccounts::list()
{
    std::map<QString, StaffMember> people;
    SqlQuery q(&m_connection);
    // Yields one row per user and granted tool role. The full name prefers TP_PERSON over the
    // security database's first name.
    q.setText(QStringLiteral(
        "SELECT TRIM(P.RDB$USER), TRIM(P.RDB$RELATION_NAME), COALESCE(N.FULL_NAME, "
        "U.SEC$FIRST_NAME) FROM RDB$USER_PRIVILEGES P LEFT JOIN SEC$USERS U ON "
        "U.SEC$USER_NAME = P.RDB$USER LEFT JOIN TP_PERSON N ON N.USER_NAME = P.RDB$USER WHERE "
        "P.RDB$PRIVILEGE = 'M' AND P.RDB$RELATION_NAME IN ('%1', '%2', '%3', '%4')")
                  .arg(QLatin1String(kClerkRole), QLatin1String(kBuyerRole),
                      QLatin1String(kManagerRole), QLatin1String(kDeliveryRole)));
    q.open();
    while (!q.eof()) {
        // Keyed by user, so a person with several roles collapses to one entry and the output
        // comes out sorted by user name.
        StaffMember &m = people[q.asString(0)];
        m.user = q.asString(0);
        m.fullName = q.asString(2).trimmed();
        const StaffRole role = staffRoleOfName(q.asString(1));
        // Keeps the highest of clerk, buyer and manager, and keeps delivery only when nothing else
        // is granted. Rows TP_DELIVERY then TP_CLERK end at Clerk; TP_MANAGER then TP_CLERK stays
        // Manager. An Unlimited or Delivery entry takes whatever role comes next.
        if (m.role == StaffRole::Unlimited || m.role == StaffRole::Delivery
            || (role != StaffRole::Delivery && int(role) > int(m.role)))
            m.role = role;
        q.next();
    }
    q.close();
    std::vector<StaffMember> out;
    for (auto &[name, m] : people)
        out.push_back(m);
    return out;
}

void StaffAccounts::revokeAll(const QString &user)
{
    // user must already be checked, since it goes into the REVOKE text; each tool role it holds is
    // revoked in turn.
    for (const QString &role : grantedStaffRoles(m_connection, user))
        m_connection.executeImmediate(QStringLiteral("REVOKE %1 FROM USER %2").arg(role, user));
}

void StaffAccounts::add(
    const QString &name, const QString &password, StaffRole role, const QString &fullName)
{
    // All input is checked before anything is created, so a bad password, full name or role leaves
    // no user behind.
    const QString user = checkedName(name);
    for (const QString &problem :
        { staffPasswordProblem(password), staffFullNameProblem(fullName) })
        if (!problem.isEmpty())
            throw DbError(problem);
    if (role == StaffRole::Unlimited)
        throw DbError(QStringLiteral("請指定角色 %1 (give a role)").arg(staffRoleWordsText()));
    UserAdmin admin(m_connection.params());
    admin.addUser(user, password, fullName);
    // The user exists from here on. If the grant or the TP_PERSON write fails, the user is deleted
    // again, a failure of that delete is ignored, and the first error is rethrown.
    try {
        m_connection.executeImmediate(
            QStringLiteral("GRANT %1 TO USER %2").arg(staffRoleName(role), user));
        SqlQuery q(&m_connection);
        // UPDATE OR INSERT overwrites a leftover TP_PERSON row for the name instead of failing on
        // the key.
        q.setText(QStringLiteral("UPDATE OR INSERT INTO TP_PERSON (USER_NAME, FULL_NAME) VALUES "
                                 "(:U, :F) MATCHING (USER_NAME)"));
        q.setParamText(QStringLiteral("U"), user);
        q.setParamText(QStringLiteral("F"), fullName);
        q.execute();
    } catch (const DbError &) {
        try {
            admin.deleteUser(user);
        } catch (const DbError &) { }
        throw;
    }
}

void StaffAccounts::setRole(const QString &name, StaffRole role)
{
    const QString user = checkedName(name);
    if (role == StaffRole::Unlimited)
        throw DbError(QStringLiteral("請指定角色 %1 (give a role)").arg(staffRoleWordsText()));
    // Every tool role is revoked first, so the person ends with only the one granted next.
    revokeAll(user);
    m_connection.executeImmediate(
        QStringLiteral("GRANT %1 TO USER %2").arg(staffRoleName(role), user));
}

void StaffAccounts::setPassword(const QString &name, const QString &password)
{
    const QString user = checkedName(name);
    const QString problem = staffPasswordProblem(password);
    if (!problem.isEmpty())
        throw DbError(problem);
    UserAdmin(m_connection.params()).modifyUser(user, password, nullptr);
}

void StaffAccounts::remove(const QString &name)
{
    const QString user = checkedName(name);
    // Roles are revoked while the user still exists; then the user and its TP_PERSON row are
    // removed.
    revokeAll(user);
    UserAdmin(m_connection.params()).deleteUser(user);
    SqlQuery q(&m_connection);
    q.setText(QStringLiteral("DELETE FROM TP_PERSON WHERE USER_NAME = :U"));
    q.setParamText(QStringLiteral("U"), user);
    q.execute();
}
