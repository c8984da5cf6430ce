/*
 * Runs a throwaway Firebird server process out of a temporary folder. start lays out that folder
 * (links to the installed engine's parts, a copied security database, a generated configuration),
 * sets the SYSDBA password through the embedded isql, launches the server with FIREBIRD pointing
 * at the folder, and waits until its port accepts connections. startWithDatabase adds a demo
 * database on top of start. stop, also run by the destructor, ends the process with terminate and
 * then kill.
 */
#include "FirebirdServer.h"

#include "db/DbError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// Installed engine locations the private server borrows from.
static const char kFirebirdHome[] = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
static const char kServerBinary[] = "/usr/sbin/firebird";
static const char kSecurityTemplate[] = "/var/lib/firebird/3.0/system/security3.fdb";

FirebirdServer::FirebirdServer() = default;

FirebirdServer::~FirebirdServer()
{
    stop();
}

static bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // True only when the file opened and the whole text was written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

static int freePort()
{
    // Port 0 lets the system choose; the probe closes on return so the server can bind the port,
    // and 0 is returned when no port could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool FirebirdServer::start(QString *error)
{
    if (!QFile::exists(QLatin1String(kServerBinary))) {
        *error = QStringLiteral("%1 not found (package firebird3.0-server)").arg(kServerBinary);
        return false;
    }
    const QString root = m_dir.path();
    const QString home = QString::fromLatin1(kFirebirdHome);
    // Symbolic links give the server the engine's plugins, intl, lib and message file without
    // copying them.
    for (const char *entry : { "plugins", "intl", "lib", "firebird.msg" })
        QFile::link(home + QLatin1Char('/') + QLatin1String(entry),
            root + QLatin1Char('/') + QLatin1String(entry));
    QFile::copy(home + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"));
    QDir(root).mkpath(QStringLiteral("lock"));
    const QString security = root + QStringLiteral("/security3.fdb");
    // This copy becomes the server's own security database; without it start fails.
    if (!QFile::copy(QLatin1String(kSecurityTemplate), security)) {
        *error = QStringLiteral("cannot copy %1").arg(kSecurityTemplate);
        return false;
    }
    // Readable and writable by the owner alone.
    QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
    m_port = freePort();
    if (!m_port) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    // The private security database is the server's own: the system's stays untouched
    // (another engine may have it open).
    writeFile(root + QStringLiteral("/firebird.conf"),
        QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                       "AuthServer = Srp\nUserManager = Srp\nServerMode = Super\n"
                       "DefaultDbCachePages = 2048\nSecurityDatabase = %2\n")
                .arg(m_port)
                .arg(security)
                .toUtf8()
            + m_configLines.toUtf8());
    // An alias so that a client naming security.db reaches the private copy.
    writeFile(root + QStringLiteral("/databases.conf"),
        QStringLiteral("security.db = %1\n").arg(security).toUtf8());

    // Shared by isql and the server: FIREBIRD makes both read this folder's configuration, and
    // FIREBIRD_LOCK keeps their lock files in the private lock folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));

    // SYSDBA's password, set through the embedded engine on the private security database.
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security });
    isql.write("create or alter user SYSDBA password 'masterkey' using plugin Srp;\ncommit;\n");
    isql.closeWriteChannel();
    // Runs before the server starts, with at most 30 seconds; a timeout or a nonzero exit ends
    // start with isql's error output.
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
        *error = QStringLiteral("cannot set up the security database: ")
            + QString::fromUtf8(isql.readAllStandardError());
        return false;
    }

    m_process.setProcessEnvironment(env);
    // The server goes with the test process, however that ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Merged channels, so readAll after a failed wait gives the server's output and errors
    // together.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QLatin1String(kServerBinary), {});
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("server did not start: ") + m_process.errorString();
        return false;
    }
    // Polls for up to 20 seconds, each round a connect attempt of up to 200 ms and then a 100 ms
    // pause; a server that has exited ends the wait at once.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (s.waitForConnected(200))
            return true;
        if (m_process.state() != QProcess::Running)
            break;
        QThread::msleep(100);
    }
    *error = QStringLiteral("server is not listening on port %1: %2")
                 .arg(m_port)
                 .arg(QString::fromUtf8(m_process.readAll()));
    return false;
}

QString FirebirdServer::startWithDatabase(QString *error, DemoData::Schema schema)
{
    if (!start(error))
        return {};
    // The database file lives in the server's temporary folder.
    const QString database = databaseName(QStringLiteral("shop.fdb"));
    try {
        DemoData::createDatabase(params(database), schema);
    } catch (const DbError &e) {
        *error = e.message();
        return {};
    }
    return database;
}

void FirebirdServer::stop()
{
    // Returns at once when never started or already stopped, so stop may run twice, as it does
    // when called before the destructor.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Ten seconds for the terminate signal, then kill with five more.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FirebirdServer::databaseName(const QString &fileName) const
{
    return QStringLiteral("127.0.0.1/%1:%2/%3").arg(m_port).arg(m_dir.path(), fileName);
}

ConnectionParams FirebirdServer::params(const QString &database)
{
    ConnectionParams p;
    p.database = database;
    // The login is the SYSDBA user whose password start sets.
    p.userName = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("masterkey");
    return p;
}
