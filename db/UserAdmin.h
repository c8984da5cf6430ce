#pragma once

#include "db/ConnectionParams.h"

#include <QString>

// The engine's own user management on a Firebird server, through its service manager:
// the user's name, password and full name travel as items of the request, never as the
// text of a statement (nothing to quote, nothing for a trace or a monitoring table to
// show). Run with the login of params (SYSDBA or an administrator); anyone else gets the
// engine's refusal (DbError). A database opened by the embedded engine has no users of
// its own: DbError.
class UserAdmin
{
public:
    explicit UserAdmin(ConnectionParams params);

    // The service manager of the database's server: "host:service_mgr",
    // "host/port:service_mgr"; empty for an embedded database.
    static QString serviceName(const QString &database);

    void addUser(const QString &name, const QString &password, const QString &fullName);
    // Changes the password (when not empty) and the full name (when fullName is given).
    void modifyUser(const QString &name, const QString &password, const QString *fullName);
    void deleteUser(const QString &name);

private:
    enum class Action { Add, Modify, Delete };
    void run(Action action, const QString &name, const QString &password, const QString *fullName);

    ConnectionParams m_params;
};
