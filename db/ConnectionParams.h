#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Isolation of a transaction, as "Interbase TransIsolation" names it.
enum class TransIsolation {
    ReadCommitted, // "ReadCommited"
    Snapshot, // "SnapShot"
    RepeatableRead // "RepeatableRead"
};

// The parameters of one named connection of "dbxconnections.ini".
struct ConnectionParams
{
    QString database; // a local path (embedded engine) or host:path / host/port:path
    QString userName;
    QString password;
    QString roleName;
    QString charSet; // connection character set; empty means UTF8
    int sqlDialect = 3;
    TransIsolation isolation = TransIsolation::ReadCommitted;
    bool waitOnLocks = true;
    // With waitOnLocks, how long a transaction waits for a row another one holds before
    // the engine gives up with a lock time-out (seconds; 0 waits without limit).
    int lockTimeoutSeconds = 10;
    bool commitRetain = false;
    bool trimChar = false;
    // Every key = value line of the section, as read.
    QList<QPair<QString, QString>> all;

    // Loads section `name` of the connection file at iniPath. Throws DbError naming
    // the file when it is missing, the section when it is absent, and the key
    // Database when it is empty.
    static ConnectionParams load(const QString &iniPath, const QString &name);
    // A database file opened by the embedded engine as SYSDBA (tools, tests, benchmarks).
    static ConnectionParams embedded(const QString &databasePath);
    // Interprets a list of key = value pairs (keys compared without case).
    static ConnectionParams fromValues(const QList<QPair<QString, QString>> &values);

    // The person logged in to this process (the window's "登入"): every connection loaded
    // from a connection file afterwards connects with that user, password and role
    // instead of the file's. Kept in memory only; an empty user forgets it.
    static void setProcessLogin(const QString &user, const QString &password, const QString &role);

    // The database is reached through a server ("host:path", "host/port:path",
    // "inet://..."), not opened by the embedded engine in this process: other programs
    // may use it at the same time.
    bool onServer() const;
};

// The folder of the running executable, with its trailing separator. Every file the
// tool reads beside its executable ("dbxconnections.ini", "Vantor.dat", the shared
// "Search.ini") is taken from here.
QString executableFolder();
// Makes executableFolder() return folder instead (tests); empty restores it.
void overrideExecutableFolder(const QString &folder);
// The connection file beside the executable: executableFolder() + "dbxconnections.ini".
QString defaultConnectionFile();
