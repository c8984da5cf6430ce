#pragma once

#include "tools/DemoData.h"

#include "db/ConnectionParams.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private Firebird server for tests of several workstations: its own root folder,
// configuration, security database (SYSDBA / masterkey) and lock folder in a temporary
// folder, listening on a free loopback port. Stopped when the object goes.
class FirebirdServer
{
public:
    FirebirdServer();
    ~FirebirdServer();

    // Lines added to the server's firebird.conf when it starts ("WireCrypt = Enabled").
    void setConfigLines(const QString &lines) { m_configLines = lines; }
    bool start(QString *error);
    // Starts the server and makes the database "shop.fdb" on it with schema; its name
    // (as databaseName() gives it) or "" with error set.
    QString startWithDatabase(QString *error, DemoData::Schema schema = DemoData::Schema::Latest);
    void stop();
    int port() const { return m_port; }
    // "127.0.0.1/port:path" for a database file in the server's folder.
    QString databaseName(const QString &fileName) const;
    QString folder() const { return m_dir.path(); }
    // The parameters of a connection to database (as databaseName() gives it) with the
    // server's login.
    static ConnectionParams params(const QString &database);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_configLines;
};
