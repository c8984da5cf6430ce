#pragma once

#include "access/AccessRights.h"

#include <QString>
#include <QStringList>

#include <vector>

class SqlConnection;

// The shop's people on its server: each a user of the engine (UserAdmin: name, password,
// full name) granted one of the tool's roles (AccessSchema) in the shop's database. Only
// SYSDBA or the owner may set them up; the engine refuses anyone else (DbError).
//
// A person's name is a plain name of the engine, 1 to 31 letters A-Z, digits and "_",
// beginning with a letter, the same in any case (stored in capitals): it stands in the
// GRANT and REVOKE statements only after that check. Anything else (quotes, spaces,
// Chinese, 32 characters and more) is refused with staffNameProblem() before anything
// runs: the full name is where "王小明" goes.

struct StaffMember
{
    QString user;
    QString fullName;
    StaffRole role = StaffRole::Unlimited; // the highest of the tool's roles granted
};

// Why the text is not a person's name (empty when it is one).
QString staffNameProblem(const QString &name);
// Why the text is not a password the tool sets (empty, over 64 characters, a line break).
QString staffPasswordProblem(const QString &password);
// Why the text is not a full name (over 32 characters, a line break).
QString staffFullNameProblem(const QString &fullName);

class StaffAccounts
{
public:
    // connection: to the shop's database, as SYSDBA or its owner.
    explicit StaffAccounts(SqlConnection &connection);

    // Every user of the server with the tool's role granted in this database, by name.
    std::vector<StaffMember> list();
    // A new user with the role; nothing is left when the grant fails.
    void add(const QString &name, const QString &password, StaffRole role, const QString &fullName);
    // The role replaces the tool's roles the person had.
    void setRole(const QString &name, StaffRole role);
    void setPassword(const QString &name, const QString &password);
    // The roles revoked, then the user removed from the server.
    void remove(const QString &name);

private:
    void revokeAll(const QString &user);

    SqlConnection &m_connection;
};
