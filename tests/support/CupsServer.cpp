/*
 * Runs a private cupsd as a child process for the printing tests. start checks for root and for
 * the cupsd binary, creates the spool, cache, log and output folders in the temporary folder,
 * writes both configuration files, exports CUPS_SERVER and launches cupsd in the foreground, then
 * polls lpstat -r until the scheduler answers. client runs any CUPS command against the socket,
 * and addQueue and waitUntilIdle are built on it; stop, which the destructor also calls, ends the
 * scheduler.
 */
#include "CupsServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    // Both the open and a full write are required; a short write, fewer bytes than the UTF-8 text,
    // counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

// A short folder of its own under /tmp: a local socket's path is at most 107 bytes.
CupsServer::CupsServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/cups-XXXXXX"))
{ }

CupsServer::~CupsServer()
{
    stop();
}

QString CupsServer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

bool CupsServer::start(QString *error)
{
    // error must not be null, because every failing path writes to it.
    if (geteuid() != 0) {
        *error = QStringLiteral("cupsd runs its filters as user lp and needs root");
        return false;
    }
    // Searched for only in /usr/sbin and /sbin.
    const QString cupsd = QStandardPaths::findExecutable(
        QStringLiteral("cupsd"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    if (cupsd.isEmpty() || !m_dir.isValid()) {
        *error = QStringLiteral("no cupsd (cups-daemon) or no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    // Every folder that the two configuration files name must exist before cupsd starts.
    for (const char *sub : { "spool", "tmp", "cache", "state", "log", "out", "ppd" })
        QDir(root).mkpath(QLatin1String(sub));
    // The filters (user lp) write into tmp and out.
    for (const char *open : { "", "/tmp", "/out" })
        QFile::setPermissions(root + QLatin1String(open),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    // cupsd.conf listens only on the local socket and allows every request without authentication;
    // cups-files.conf puts all files and logs under root and runs filters as lp with file devices
    // allowed.
    const bool written = writeFile(root + QStringLiteral("/cupsd.conf"),
                             QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\n"
                                            "Browsing No\nDefaultAuthType None\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n"
                                            "<Policy default>\n  <Limit All>\n"
                                            "    Order allow,deny\n    Allow all\n  </Limit>\n"
                                            "</Policy>\n")
                                 .arg(socketPath()))
        && writeFile(root + QStringLiteral("/cups-files.conf"),
            QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                           "CacheDir %1/cache\nStateDir %1/state\n"
                           "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                           "PageLog %1/log/page_log\nFileDevice Yes\nUser lp\nGroup lp\n"
                           "SystemGroup root\nSandboxing Relaxed\n")
                .arg(root));
    if (!written) {
        *error = QStringLiteral("cannot write the configuration in ") + root;
        return false;
    }
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    // Output is merged so the failure message below can include everything cupsd printed.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground as this QProcess's child; -c and -s name the two
    // configuration files.
    m_process.start(cupsd,
        { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
            QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf") });
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cupsd did not start: ") + m_process.errorString();
        return false;
    }
    // Up to 100 tries 100 ms apart, about 10 s in all; a failing lpstat is simply tried again.
    for (int i = 0; i < 100; ++i) {
        QString ignored;
        if (client(QStringLiteral("lpstat"), { QStringLiteral("-r") }, &ignored)
                .contains(QLatin1String("scheduler is running")))
            return true;
        // A scheduler that has exited will never answer, so waiting stops at once.
        if (m_process.state() != QProcess::Running)
            break;
        QThread::msleep(100);
    }
    // If the log cannot be opened, readAll gives nothing and the message keeps only cupsd's own
    // output.
    QFile log(root + QStringLiteral("/log/error_log"));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("cupsd did not answer: ") + QString::fromUtf8(m_process.readAll())
        + QString::fromUtf8(log.readAll());
    stop();
    return false;
}

void CupsServer::stop()
{
    // Does nothing when no scheduler runs, so the destructor may follow a failed start or an
    // explicit stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // First asks cupsd to end and gives it 10 s, then kills it and waits up to 5 s more.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CupsServer::client(
    const QString &program, const QStringList &arguments, QString *error) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for each child here, so client reaches this server whether or not CUPS_SERVER is
    // exported in the test's own environment.
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // A 30 s time-out, a crash or a non-zero exit each give "" with error naming the command, its
    // standard error and QProcess's error text; on success error is left unchanged.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
            + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool CupsServer::waitUntilIdle(const QString &queue, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    // A do-while, so one lpstat check happens even when timeoutMs is 0 or less.
    do {
        QString error;
        const QString jobs
            = client(QStringLiteral("lpstat"), { QStringLiteral("-o"), queue }, &error);
        // A failing lpstat counts as busy, not idle, and is retried until the time is up.
        if (error.isEmpty() && jobs.trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

bool CupsServer::addQueue(const QString &name, const QString &model, const QString &output,
    const QStringList &options, QString *error)
{
    QStringList arguments { QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
        QStringLiteral("file://") + output, QStringLiteral("-m"), model };
    for (const QString &o : options)
        arguments << QStringLiteral("-o") << o;
    // client leaves error unchanged on success, so it is cleared first and an empty error
    // afterwards means lpadmin succeeded.
    error->clear();
    client(QStringLiteral("lpadmin"), arguments, error);
    return error->isEmpty();
}
