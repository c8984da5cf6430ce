#include "cli/SiteConnection.h"

#include "db/ConnectionParams.h"
#include "db/SqlConnection.h"

QString siteFolder(const QString &siteDir)
{
    QString folder = siteDir.isEmpty() ? executableFolder() : siteDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

std::unique_ptr<SqlConnection> connectToSite(const QString &siteDir)
{
    auto connection = std::make_unique<SqlConnection>(QStringLiteral("Quillon"));
    connection->setConnectionFile(siteFolder(siteDir) + QStringLiteral("dbxconnections.ini"));
    connection->open();
    return connection;
}
