/*
 * Turns a section of the connection file into ConnectionParams and locates files beside the
 * executable. load checks the file and section, reads them through IniFile, hands the section's
 * pairs to fromValues, then replaces user, password and role with the process login when
 * setProcessLogin stored a non-empty user. That login lives in a function-local static, and
 * executableFolder prefers a folder given to overrideExecutableFolder over the application's own
 * folder.
 */
#include "db/ConnectionParams.h"

#include "db/DbError.h"
#include "db/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

static bool isTrue(const QString &v)
{
    const QString t = v.trimmed();
    // Only "True" or "Yes" in any case, or exactly "1", count as true; "0", "no" and empty text
    // give false.
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

ConnectionParams ConnectionParams::fromValues(const QList<QPair<QString, QString>> &values)
{
    ConnectionParams p;
    p.all = values;
    for (const auto &kv : values) {
        // Keys are trimmed and lowered, so " DataBase" matches; a key repeated later in the list
        // overwrites the earlier value.
        const QString key = kv.first.trimmed().toLower();
        const QString &v = kv.second;
        // Database, role and charset are trimmed; user name and password keep their blanks as
        // written.
        if (key == QLatin1String("database"))
            p.database = v.trimmed();
        else if (key == QLatin1String("user_name"))
            p.userName = v;
        else if (key == QLatin1String("password"))
            p.password = v;
        else if (key == QLatin1String("rolename"))
            p.roleName = v.trimmed();
        else if (key == QLatin1String("servercharset"))
            p.charSet = v.trimmed();
        else if (key == QLatin1String("sqldialect")) {
            bool ok = false;
            const int d = v.trimmed().toInt(&ok);
            // A value that is not a number or lies outside 1..3 falls back to 3: "5" gives 3, " 1
            // " gives 1.
            p.sqlDialect = ok && d >= 1 && d <= 3 ? d : 3;
        } else if (key == QLatin1String("interbase transisolation")) {
            const QString t = v.trimmed().toLower();
            if (t == QLatin1String("snapshot"))
                p.isolation = TransIsolation::Snapshot;
            else if (t == QLatin1String("repeatableread"))
                p.isolation = TransIsolation::RepeatableRead;
            else
                p.isolation = TransIsolation::ReadCommitted;
        } else if (key == QLatin1String("waitonlocks"))
            p.waitOnLocks = isTrue(v);
        else if (key == QLatin1String("commitretain"))
            p.commitRetain = isTrue(v);
        else if (key == QLatin1String("trim char"))
            p.trimChar = isTrue(v);
        // DriverName, BlobSize, ErrorResourceFile, LocaleCode and the rest: accepted.
    }
    return p;
}

bool ConnectionParams::onServer() const
{
    const QString db = database.trimmed();
    if (db.contains(QLatin1String("://")))
        return true;
    if (db.startsWith(QLatin1Char('/')))
        return false;
    const qsizetype colon = db.indexOf(QLatin1Char(':'));
    // "C:\shop.fdb" is a drive letter, not a host.
    return colon > 1;
}

ConnectionParams ConnectionParams::embedded(const QString &databasePath)
{
    ConnectionParams p;
    p.database = databasePath;
    // The password stays empty; only the user name is set.
    p.userName = QStringLiteral("SYSDBA");
    return p;
}

namespace {

struct ProcessLogin
{
    QString user;
    QString password;
    QString role;
};

ProcessLogin &processLogin()
{
    static ProcessLogin login;
    return login;
}

} // namespace

void ConnectionParams::setProcessLogin(
    const QString &user, const QString &password, const QString &role)
{
    // All three fields are replaced together; an empty user leaves them stored, but load then
    // ignores them.
    processLogin() = { user, password, role };
}

ConnectionParams ConnectionParams::load(const QString &iniPath, const QString &name)
{
    if (name.trimmed().isEmpty())
        throw DbError(QStringLiteral("Connection name missing"));
    // Tested before IniFile so a missing file gets its own message instead of a read error.
    if (!QFileInfo(iniPath).isFile())
        throw DbError(QStringLiteral("Connection file not found: %1").arg(iniPath));
    IniFile ini(iniPath);
    QString error;
    if (!ini.load(&error))
        throw DbError(QStringLiteral("Cannot read connection file %1: %2").arg(iniPath, error));
    if (!ini.hasSection(name))
        throw DbError(QStringLiteral("Connection section [%1] not found in %2").arg(name, iniPath));
    ConnectionParams p = fromValues(ini.sectionValues(name));
    if (p.database.isEmpty())
        throw DbError(
            QStringLiteral("Database parameter is empty in section [%1] of %2").arg(name, iniPath));
    // The role is replaced too, even when the stored one is empty, so the file's RoleName is
    // dropped.
    if (const ProcessLogin &login = processLogin(); !login.user.isEmpty()) {
        p.userName = login.user;
        p.password = login.password;
        p.roleName = login.role;
    }
    return p;
}

static QString g_folderOverride;

void overrideExecutableFolder(const QString &folder)
{
    g_folderOverride = folder;
    // A separator is appended unless one, native or '/', already ends it: "/tmp/t" becomes
    // "/tmp/t/" on Unix.
    if (!g_folderOverride.isEmpty() && !g_folderOverride.endsWith(QDir::separator())
        && !g_folderOverride.endsWith(QLatin1Char('/')))
        g_folderOverride += QDir::separator();
}

QString executableFolder()
{
    if (!g_folderOverride.isEmpty())
        return g_folderOverride;
    QString dir = QCoreApplication::applicationDirPath();
    // With no application path the working folder is used.
    if (dir.isEmpty())
        dir = QDir::currentPath();
    // Always ends with a separator, so callers append a file name directly.
    return QDir::toNativeSeparators(dir) + QDir::separator();
}

QString defaultConnectionFile()
{
    return executableFolder() + QStringLiteral("dbxconnections.ini");
}
