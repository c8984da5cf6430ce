// Several workstations against one Firebird server: worker processes (this executable
// started with --worker) take bill numbers and open periods at the same moment.

#include "FirebirdServer.h"
#include "WorkerProcess.h"

#include "item/BillNumber.h"
#include "item/PeriodBill.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace {

// Worker: connects, waits for the start signal, then does its part and prints results.
int runWorker(const QStringList &args)
{
    // Arguments arrive here without the program name and --worker: the mode, the database path,
    // the start file, then the mode's own values. These are the count and bill date for numbers,
    // or three dates for a period.
    const QString mode = args.value(0);
    // Each worker process opens its own connection, so eight workers are eight separate clients of
    // the server contending for the same rows.
    SqlConnection c2;
    c2.setParams(FirebirdServer::params(args.value(1)));
    try {
        c2.open();
        SqlQuery SQL_ID(&c2);
        // "ready" is flushed at once because stdout to a pipe is fully buffered. Without the flush
        // the parent would never see the line while the worker sits in waitForStart.
        std::printf("ready\n");
        std::fflush(stdout);
        // Blocks until the parent calls signalStart on the same path. The parent does that only
        // after every worker has printed ready, so the takes begin together.
        WorkerProcess::waitForStart(args.value(2));
        if (mode == QLatin1String("numbers")) {
            const int count = args.value(3).toInt();
            qint64 slowest = 0;
            for (int i = 0; i < count; ++i) {
                QElapsedTimer t;
                t.start();
                const QString n = takeBillNumber(
                    SQL_ID, QStringLiteral("TEMP_PSALEID"), args.value(4), QStringLiteral("PM"), 0);
                // The time is kept in microseconds: a take of 2,500,000 ns counts as 2500, which
                // the parent prints as 2.5 ms.
                slowest = qMax(slowest, t.nsecsElapsed() / 1000);
                std::printf("number %s\n", qPrintable(n));
            }
            std::printf("slowest %lld\n", static_cast<long long>(slowest));
        } else {
            const PeriodBill bill = createPeriodBill(
                SQL_ID, args.value(3), args.value(4), args.value(5), QStringLiteral("PM"), 0);
            // The second field is 1 only for the worker whose call made the bill; the parent adds
            // these up and expects exactly 1.
            std::printf("bill %s %d\n", qPrintable(bill.number), bill.created ? 1 : 0);
        }
    } catch (const DbError &e) {
        // simplified() folds a multi-line server message into one line, which the parent reports
        // as an unexpected line.
        std::printf("error %s\n", qPrintable(e.message().simplified()));
        // A non-zero exit makes collect add an "exit 1" line, so the failure shows even without
        // other output.
        return 1;
    }
    return 0;
}

} // namespace

class TestServerBillNumber : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    // Path of the database made in initTestCase; it is passed to every worker and used by the
    // checks that read the server directly.
    QString m_database;

    // All n processes are started before any is waited for. The start signal goes out only after
    // each has printed ready or been warned about, so every connection is open when the work
    // begins.
    QList<WorkerProcess> startWorkers(int n, const QStringList &args, const QString &goFile)
    {
        QList<WorkerProcess> workers;
        for (int i = 0; i < n; ++i)
            workers << WorkerProcess(this, args);
        for (WorkerProcess &w : workers) {
            if (!w.waitForLineStarting(QStringLiteral("ready")))
                qWarning() << "worker not ready" << w.process()->readAllStandardError();
        }
        WorkerProcess::signalStart(goFile);
        return workers;
    }

    // Waits up to 300 s per worker and gathers its non-empty lines in worker order, adding "exit
    // N" for a non-zero exit code. Afterwards every worker of this test object is stopped and the
    // list emptied.
    QStringList collect(QList<WorkerProcess> &workers)
    {
        QStringList lines;
        for (WorkerProcess &w : workers) {
            w.process()->waitForFinished(300000);
            w.hasLine(QString());
            for (const QString &line : w.lines()) {
                if (!line.isEmpty())
                    lines << line;
            }
            if (w.process()->exitCode() != 0)
                lines << QStringLiteral("exit %1").arg(w.process()->exitCode());
        }
        WorkerProcess::stopAll(this);
        workers.clear();
        return lines;
    }

private slots:
    // An empty path means the server did not start; the error text says why.
    void initTestCase()
    {
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
    }

    // Workers of a failed test do not outlive it.
    void cleanup() { WorkerProcess::stopAll(this); }

    void statementsRunOnTheServer()
    {
        SqlConnection c;
        c.setParams(FirebirdServer::params(m_database));
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT CAST(7 AS INTEGER) AS I, CAST(2.5 AS DOUBLE PRECISION), "
                                 "CAST('台北' AS VARCHAR(10)), CAST(:P AS VARCHAR(5)) "
                                 "FROM RDB$DATABASE"));
        q.setParamText(QStringLiteral("P"), QStringLiteral("ab"));
        try {
            q.open();
            QCOMPARE(q.asInteger(0), 7);
            QCOMPARE(q.asNumber(1), 2.5);
            QCOMPARE(q.asString(2), QStringLiteral("台北"));
            QCOMPARE(q.asString(3), QStringLiteral("ab"));
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Eight workers taking 250 numbers each on one bill date must yield 2000 distinct numbers: PM,
    // then the date, then a four-digit counter from 0001 to 2000.
    void eightWorkstationsNeverShareANumber()
    {
        const QString go = m_server.folder() + QStringLiteral("/go-numbers");
        QList<WorkerProcess> workers = startWorkers(8,
            { QStringLiteral("numbers"), m_database, go, QStringLiteral("250"),
                QStringLiteral("2031/07/04") },
            go);
        const QStringList lines = collect(workers);
        QStringList numbers, errors;
        qint64 slowest = 0;
        for (const QString &l : lines) {
            // "number " and "slowest " lines are parsed, "ready" is ignored, and anything else,
            // such as an error or exit line, is kept as a failure.
            if (l.startsWith(QLatin1String("number ")))
                numbers << l.mid(7);
            else if (l.startsWith(QLatin1String("slowest ")))
                slowest = qMax(slowest, l.mid(8).toLongLong());
            else if (l != QLatin1String("ready"))
                errors << l;
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(numbers.size(), 2000);
        // The set drops duplicates, so its size is 2000 only if no two takes gave the same number.
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 2000);
        QVERIFY(numbers.contains(QStringLiteral("PM203107040001")));
        QVERIFY(numbers.contains(QStringLiteral("PM203107042000")));
        SqlConnection c;
        c.setParams(FirebirdServer::params(m_database));
        SqlQuery q(&c);
        q.setText(
            QStringLiteral("SELECT LAST_ID FROM TEMP_PSALEID WHERE BILL_DATE = '2031/07/04'"));
        q.open();
        // After 2000 takes, the counter row for the date holds 2001, one past the last number
        // handed out.
        QCOMPARE(q.asInteger(0), 2001);
        std::printf("figure: 8 workers x 250 numbers, slowest number %.1f ms\n", slowest / 1000.0);
    }

    // Four workers open the same period at once. Exactly one may create the bill, and all must
    // report that bill's number.
    void fourWorkstationsOpenOnePeriod()
    {
        const QString go = m_server.folder() + QStringLiteral("/go-period");
        QList<WorkerProcess> workers = startWorkers(4,
            { QStringLiteral("period"), m_database, go, QStringLiteral("2031/08/01"),
                QStringLiteral("2031/08/31"), QStringLiteral("2031/07/05") },
            go);
        const QStringList lines = collect(workers);
        QSet<QString> bills;
        int created = 0;
        for (const QString &l : lines) {
            if (l == QLatin1String("ready"))
                continue;
            // Any line that is not a bill line, such as an error or exit line, fails the test with
            // that line as the message.
            QVERIFY2(l.startsWith(QLatin1String("bill ")), qPrintable(l));
            const QStringList parts = l.split(QLatin1Char(' '));
            bills << parts.value(1);
            created += parts.value(2).toInt();
        }
        QCOMPARE(created, 1);
        QCOMPARE(bills.size(), 1);
        SqlConnection c;
        c.setParams(FirebirdServer::params(m_database));
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT COUNT(*) FROM PSALE_MASTER WHERE INI_DATE = '2031/08/01' "
                                 "AND END_DATE = '2031/08/31' AND BILL_KIND = 'B'"));
        q.open();
        // Exactly one master row of kind B exists for the period, so no second bill was written.
        QCOMPARE(q.asInteger(0), 1);
    }
};

// The test executable doubles as the worker. Started as "exe --worker numbers DB GO 250
// 2031/07/04", mid(2) drops the program and flag, and runWorker receives ["numbers", DB, GO,
// "250", "2031/07/04"].
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestServerBillNumber t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_billnumber.moc"
