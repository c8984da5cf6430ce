/*
 * Runs the command-line program built beside the tests as a child process and collects its exit
 * status and output; of chains start, writing standard input and finish. scalarOf reads one value
 * through a query with named text parameters.
 */
#include "ProgramRun.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

QJsonObject ProgramRun::json() const
{
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QJsonArray ProgramRun::jsonArray() const
{
    return QJsonDocument::fromJson(out.toUtf8()).array();
}

QString ProgramRun::tarnPromo()
{
    // Relative to the test executable's folder: the bin folder beside it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarn-promo");
}

QProcess *ProgramRun::start(
    QObject *parent, const QStringList &arguments, const Environment &environment)
{
    auto *p = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        // A null value removes the variable; an empty but non-null value sets it to empty.
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p->setProcessEnvironment(env);
    p->start(tarnPromo(), arguments);
    return p;
}

ProgramRun ProgramRun::finish(QProcess &process, int timeoutMs)
{
    ProgramRun r;
    // status stays -1 after a timeout or a crash; the output is read either way, so a process that
    // ran too long still shows what it wrote.
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        r.status = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

ProgramRun ProgramRun::of(const QStringList &arguments, const Environment &environment,
    const QByteArray &input, int timeoutMs)
{
    // Created without a parent and owned here, so it is deleted on return; QProcess kills a
    // process still running when it is deleted.
    const std::unique_ptr<QProcess> p(start(nullptr, arguments, environment));
    p->write(input);
    p->closeWriteChannel();
    return finish(*p, timeoutMs);
}

QString scalarOf(
    SqlConnection &connection, const QString &sql, const std::map<QString, QString> &texts)
{
    SqlQuery q(&connection);
    q.setText(sql);
    for (const auto &[name, value] : texts)
        q.setParamText(name, value);
    q.open();
    // A result with no row gives an empty text rather than an error.
    const QString v = q.eof() ? QString() : q.asString(0).trimmed();
    q.close();
    return v;
}
