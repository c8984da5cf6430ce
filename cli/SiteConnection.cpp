/*
 * Finds the site folder and opens the database connection it describes. connectToSite reads its
 * parameters from dbxconnections.ini and swaps in the --user login if there is one. When a server
 * login lacks a password it obtains one, then opens with the person's granted role and records
 * person names on the connection.
 */
#include "cli/SiteConnection.h"

#include "cli/SiteLogin.h"
#include "item/SiteSettings.h"

#include "access/AccessRights.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"

QString siteFolder(const QString &siteDir)
{
    // An empty siteDir means the executable's folder. The trailing slash lets callers append file
    // names directly.
    QString folder = siteDir.isEmpty() ? executableFolder() : siteDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

std::unique_ptr<SqlConnection> connectToSite(const QString &siteDir)
{
    auto connection = std::make_unique<SqlConnection>(siteConnectionSection());
    connection->setConnectionFile(siteFolder(siteDir) + QStringLiteral("dbxconnections.ini"));
    ConnectionParams params = connection->params();
    const QString &user = siteLoginUser();
    // --user replaces the file's user and drops the file's password, so that person's password has
    // to be supplied.
    if (!user.isEmpty()) {
        params.userName = user;
        params.password.clear();
    }
    // A person's login on a server: the password is asked, never read from an option.
    if (params.onServer() && params.password.isEmpty()) {
        QString why;
        // With no user name anywhere, the prompt names SYSDBA. A missing password becomes a thrown
        // DbError before any open is tried.
        params.password = siteLoginPassword(
            params.userName.isEmpty() ? QStringLiteral("SYSDBA") : params.userName, &why);
        if (!why.isEmpty())
            throw DbError(why);
    }
    connection->setParams(params);
    openWithGrantedRole(*connection);
    rememberPersonNames(*connection);
    return connection;
}
