/*
 * Starts this executable again as a worker and collects its standard output as complete lines.
 * Bytes build up in m_pending; readLines moves each finished line into m_lines and keeps any
 * partial tail for the next read. The query methods read first and then search every line kept so
 * far, so a line once seen is always found again. signalStart, waitForStart and say let the two
 * sides coordinate through a file and stdout.
 */
#include "WorkerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

WorkerProcess::WorkerProcess(QObject *owner, const QStringList &args)
    : m_process(new QProcess(owner))
{
    m_process->start(
        QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--worker") } + args);
}

void WorkerProcess::readLines()
{
    // Waits at most 5 ms for output, so each poll returns quickly.
    m_process->waitForReadyRead(5);
    m_pending += m_process->readAllStandardOutput();
    qsizetype nl;
    // Example: a pending "ok\npar" gives the line "ok" and keeps "par" until its newline arrives.
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(nl));
        m_pending.remove(0, nl + 1);
    }
}

bool WorkerProcess::hasLine(const QString &line)
{
    readLines();
    return m_lines.contains(line);
}

bool WorkerProcess::hasLineStarting(const QString &start)
{
    readLines();
    return indexStarting(start) >= 0;
}

bool WorkerProcess::waitForLineStarting(const QString &start, int ms)
{
    QDeadlineTimer deadline(ms);
    // The loop has no body and is paced only by the 5 ms wait in readLines; it also ends once the
    // worker has exited.
    while (!hasLineStarting(start) && !deadline.hasExpired()
        && m_process->state() != QProcess::NotRunning) { }
    // One last read catches output printed just before the worker exited or the deadline passed.
    return hasLineStarting(start);
}

int WorkerProcess::indexStarting(const QString &start) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).startsWith(start))
            return i;
    }
    return -1;
}

QString WorkerProcess::lineStarting(const QString &start) const
{
    const int i = indexStarting(start);
    return i >= 0 ? m_lines.at(i) : QString();
}

void WorkerProcess::stopAll(QObject *owner)
{
    // Every QProcess child of owner is deleted, running or not; running ones are killed first and
    // given up to 10 s to finish.
    for (QProcess *p : owner->findChildren<QProcess *>()) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
}

void WorkerProcess::signalStart(const QString &file)
{
    // Opening for writing creates the empty file; the temporary QFile closes it at the end of the
    // statement.
    QFile(file).open(QIODevice::WriteOnly);
}

void WorkerProcess::waitForStart(const QString &file)
{
    // Polls every 200 µs with no time limit, so it returns only once the file exists.
    while (!QFile::exists(file))
        QThread::usleep(200);
}

void WorkerProcess::say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushing at once lets the test see the line while the worker keeps running.
    std::fflush(stdout);
}
