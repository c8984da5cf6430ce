#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private CUPS scheduler for the printing tests: cupsd with its own folder (spool,
// cache, logs, queues) and a local socket in a temporary folder, in the foreground as a
// child of the test, stopped when the object goes. The scheduler runs its filters as
// user "lp", so it needs root; start() says why when it cannot run.
//
// Clients reach it through CUPS_SERVER (socketPath()): start() sets it for the test's
// process and so for the programs it runs.
class CupsServer
{
public:
    CupsServer();
    ~CupsServer();

    bool start(QString *error);
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }
    QString socketPath() const;
    // A queue that writes what it prints to the file output (a file: device), with the
    // driver model ("lpinfo -m" names it) and options ("PageSize=w167h288").
    bool addQueue(const QString &name, const QString &model, const QString &output,
        const QStringList &options, QString *error);
    // A command of CUPS's client (lpstat, lpadmin, cupsreject...) against this server;
    // its standard output, or "" with error set.
    QString client(const QString &program, const QStringList &arguments, QString *error) const;
    // Waits until the queue has no unfinished job (lpstat -o lists them): what a file:
    // queue writes is whole only then. False when one is left after timeoutMs.
    bool waitUntilIdle(const QString &queue, int timeoutMs = 30000) const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
