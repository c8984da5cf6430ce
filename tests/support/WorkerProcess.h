#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;
class QProcess;

// A second workstation for tests on a shared server: this test executable started again
// with "--worker" and the given arguments. What it prints is read line by line as it
// comes. The process belongs to an owner object, so that stopAll() ends the workers a
// failed test left behind.
class WorkerProcess
{
public:
    // Starts the worker.
    WorkerProcess(QObject *owner, const QStringList &args);

    QProcess *process() const { return m_process; }
    // The lines read so far.
    const QStringList &lines() const { return m_lines; }
    // Reads what the worker has printed since; true once a line equal to line has come.
    bool hasLine(const QString &line);
    // Reads what the worker has printed since; true once a line starting with start has
    // come.
    bool hasLineStarting(const QString &start);
    // Waits until a line starting with start comes or the worker ends; false when it
    // did not come within ms.
    bool waitForLineStarting(const QString &start, int ms = 60000);
    // The first line read that starts with start; "" when none has.
    QString lineStarting(const QString &start) const;

    // Kills the owner's workers still running, waits for them, and deletes every one.
    static void stopAll(QObject *owner);

    // The worker's side: a line to the test that started it, at once.
    static void say(const QString &line);

    // The start signal: the test makes a file that its workers wait for, so that they
    // begin at the same moment.
    static void signalStart(const QString &file);
    static void waitForStart(const QString &file);

private:
    void readLines();
    int indexStarting(const QString &start) const;

    QProcess *m_process;
    QStringList m_lines;
    QByteArray m_pending;
};
