/*
 * Stores one database name and a row count in BrowserTotal.ini, and gives the count back only for
 * that same database.
 */
#include "editor/BrowserTotal.h"

#include "db/UserConfigFolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

QString path()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("BrowserTotal.ini");
}

} // namespace

namespace BrowserTotal {

int read(const QString &database)
{
    const QString file = path();
    if (file.isEmpty() || !QFile::exists(file))
        return -1;
    QSettings settings(file, QSettings::IniFormat);
    // The names are compared as exact strings, so the same database spelt another way counts as
    // none.
    if (settings.value(QStringLiteral("database")).toString() != database)
        return -1;
    bool ok = false;
    const int rows = settings.value(QStringLiteral("rows")).toInt(&ok);
    // A rows value that is missing, not a number or negative also reads as -1.
    return ok && rows >= 0 ? rows : -1;
}

void write(const QString &database, int rows)
{
    const QString folder = userConfigFolder();
    // The folder is made here, because userConfigFolder() does not create it.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString file = path();
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("database"), database);
    settings.setValue(QStringLiteral("rows"), rows);
}

} // namespace BrowserTotal
