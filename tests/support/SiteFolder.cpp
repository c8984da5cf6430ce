/*
 * Fills a temporary folder with a connection file and a "Vantor.dat" site config, then points the
 * executable-folder override at it. m_before holds the folder that was in effect at construction,
 * and the destructor puts it back.
 */
#include "SiteFolder.h"

#include "TestDatabase.h"

#include "tools/DemoData.h"

#include "db/ConnectionParams.h"

SiteFolder::SiteFolder(const TestDatabase &db)
    : m_before(executableFolder())
{
    db.writeConnectionFile(m_dir.path());
    DemoData::writeSiteConfig(m_dir.filePath(QStringLiteral("Vantor.dat")), QStringLiteral("PM"));
    // The override is set only after both files are written.
    overrideExecutableFolder(m_dir.path());
}

SiteFolder::SiteFolder(const QString &database)
    : m_before(executableFolder())
{
    DemoData::writeConnectionFile(m_dir.filePath(QStringLiteral("dbxconnections.ini")), database);
    DemoData::writeSiteConfig(m_dir.filePath(QStringLiteral("Vantor.dat")), QStringLiteral("PM"));
    overrideExecutableFolder(m_dir.path());
}

SiteFolder::~SiteFolder()
{
    overrideExecutableFolder(m_before);
}
