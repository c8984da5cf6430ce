// Several workstations save, stop and resume one promotion item on one Firebird server
// at the same moment: worker processes (this executable started with --worker). The
// stored item is always exactly one workstation's complete save.

#include "FirebirdServer.h"
#include "ItemFixture.h"
#include "WorkerProcess.h"

#include "store/ItemStore.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace ItemFixture;

namespace {

// The bill every test works on; initTestCase inserts it into PSALE_MASTER, and cleanup checks that
// two other items of it stay unchanged.
const QString kBill = QStringLiteral("PM203107040001");
// The one item the workers race on; set(kBill, kProduct, v) gives variant v's complete rows of it.
const QString kProduct = QStringLiteral("P'01台");

// Worker: connects, then per round waits for the round's start file, works on the item
// and says "round r". Args: mode, database, start-file prefix, variant, rounds, ops.
int runWorker(const QStringList &args)
{
    // args come from main with the program path and --worker removed, so index 0 is the mode:
    // "kill", or a name starting "save" or "mixed", with "-nowait" at the end to turn off lock
    // waiting.
    const QString mode = args.value(0);
    const QString go = args.value(2);
    const int variant = args.value(3).toInt();
    const int rounds = args.value(4).toInt();
    const int ops = args.value(5).toInt();
    SqlConnection c;
    ConnectionParams params = FirebirdServer::params(args.value(1));
    // "WaitOnLocks = False": a held bill is a conflict at once, retried by the store.
    params.waitOnLocks = !mode.endsWith(QLatin1String("-nowait"));
    c.setParams(params);
    // Seeded from the variant, so each worker makes its own sequence of choices and a rerun
    // repeats it; for example, variant 2 seeds 15838.
    QRandomGenerator random(quint32(variant * 7919));
    try {
        c.open();
        SqlQuery SQLQuery3(&c), SQL_UPDATE(&c), SQLQuery1(&c);
        // This worker's complete set; whichSet in the parent finds the winner by comparing the
        // stored rows with these same sets.
        const std::vector<ItemRow> mine = set(kBill, kProduct, variant);
        // The parent waits for this line before it writes any start file, so every connection is
        // open before the race begins.
        WorkerProcess::say(QStringLiteral("ready"));
        // Kill mode does one save and hangs inside it, so the parent can kill the process while
        // two rows are written but not committed.
        if (mode == QLatin1String("kill")) {
            WorkerProcess::waitForStart(go);
            writeItem(SQLQuery3, SQL_UPDATE, kBill, kProduct, mine, [](int row) {
                if (row == 1) {
                    WorkerProcess::say(QStringLiteral("inside"));
                    QThread::sleep(600); // killed here, between the second and third insert
                }
            });
            // Reached only if the sleep ends before the parent kills the process; the parent
            // expects a crash exit instead.
            WorkerProcess::say(QStringLiteral("not killed"));
            return 0;
        }
        // slowest is in microseconds (nanoseconds / 1000); mostRetries is the largest number of
        // conflict retries any single operation needed.
        qint64 slowest = 0, mostRetries = 0;
        int saves = 0, stops = 0, resumes = 0;
        for (int r = 0; r < rounds; ++r) {
            // Each round has its own start file, the prefix plus the round number (round 3 waits
            // for prefix + "3"), so all four workers begin a round together once the parent writes
            // it.
            WorkerProcess::waitForStart(go + QString::number(r));
            for (int k = 0; k < ops; ++k) {
                QElapsedTimer t;
                t.start();
                // itemStoreConflictRetries is a running total for this process, so its difference
                // across one operation is that operation's retries.
                const qint64 retriesBefore = itemStoreConflictRetries();
                // The first operation of every round is a save, and save modes only save;
                // otherwise bounded(4) gives 0 to 3: 0 or 1 saves (half the time), 2 stops and 3
                // resumes.
                const quint32 pick
                    = k == 0 || mode.startsWith(QLatin1String("save")) ? 0 : random.bounded(4);
                if (pick <= 1) {
                    writeItem(SQLQuery3, SQL_UPDATE, kBill, kProduct, mine);
                    ++saves;
                } else if (pick == 2) {
                    stopItem(SQL_UPDATE, kBill, kProduct);
                    ++stops;
                } else {
                    resumeItem(SQLQuery1, kBill, kProduct);
                    ++resumes;
                }
                slowest = qMax(slowest, t.nsecsElapsed() / 1000);
                mostRetries = qMax(mostRetries, itemStoreConflictRetries() - retriesBefore);
            }
            // The parent keeps taking snapshots until every worker has printed this line for the
            // round.
            WorkerProcess::say(QStringLiteral("round %1").arg(r));
        }
        // Seven space-separated fields, e.g. "done 30 12 8 5 900 2": saves, stops, resumes, total
        // retries, slowest microseconds and most retries in one operation; race reads them by
        // position.
        WorkerProcess::say(QStringLiteral("done %1 %2 %3 %4 %5 %6")
                               .arg(saves)
                               .arg(stops)
                               .arg(resumes)
                               .arg(itemStoreConflictRetries())
                               .arg(slowest)
                               .arg(mostRetries));
    } catch (const DbError &e) {
        // Any database error ends the worker with exit code 1 and an "error" line, and race fails
        // on either.
        WorkerProcess::say(QStringLiteral("error ") + e.message().simplified()
            + QStringLiteral(" code %1").arg(e.gdsCode()));
        return 1;
    }
    return 0;
}

} // namespace

// Runs the store's writeItem, stopItem and resumeItem from several processes against one Firebird
// server started for the test case, and checks that no reader ever sees a partial or mixed item.
class TestServerItemStore : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    // Path of the database created in initTestCase; it is passed to each worker and to every extra
    // connection.
    QString m_database;
    // The test's own connection: it resets the item, reads each round's result and checks the
    // neighbouring items.
    std::unique_ptr<SqlConnection> m_connection;
    // Counts the start files used, so every race and kill gets fresh file names and a file written
    // for an earlier test cannot release a later test's workers.
    int m_goCount = 0;

    // One worker per variant, in the order of variants.
    QList<WorkerProcess> startWorkers(
        const QString &mode, const QList<int> &variants, int rounds, int ops, const QString &go)
    {
        QList<WorkerProcess> workers;
        for (int v : variants)
            workers << WorkerProcess(this,
                { mode, m_database, go, QString::number(v), QString::number(rounds),
                    QString::number(ops) });
        // A worker that is not ready only causes a warning here; a dead worker is caught later by
        // the checks in race or killBetweenInserts.
        for (WorkerProcess &w : workers) {
            if (!w.waitForLineStarting(QStringLiteral("ready")))
                qWarning() << "worker not ready" << w.lines()
                           << w.process()->readAllStandardError();
        }
        return workers;
    }

    // The stored item, read in one snapshot from its own connection: empty, or one
    // worker's complete set (STOP_SALE, when mixed, the same on every row). Returns the
    // variant found (0 for empty), -1 for anything else.
    static int whichSet(const QList<QStringList> &rows, const QList<int> &variants, bool mixed,
        QString *stop = nullptr)
    {
        // No rows is the state the parent resets to between rounds, so it counts as a valid
        // snapshot.
        if (rows.isEmpty())
            return 0;
        const int stopSale = columnIndex(QStringLiteral("STOP_SALE"));
        QList<QStringList> normal = rows;
        QSet<QString> flags;
        // Collects every row's flag; in mixed mode the copy's flag is then overwritten with one
        // fixed value, so a set that was stopped or resumed still equals its variant's expected
        // rows.
        for (QStringList &r : normal) {
            flags << r.at(stopSale);
            if (mixed)
                r[stopSale] = QStringLiteral("T:N");
        }
        // Rows that disagree on STOP_SALE mean a stop or resume touched only part of the item, for
        // example two rows stopped and two not.
        if (flags.size() != 1)
            return -1;
        if (stop)
            *stop = *flags.begin();
        // The first variant whose expected rows equal the normalised rows wins; a mix of two
        // workers' rows matches none and gives -1.
        for (int v : variants)
            if (normal == expected(set(kBill, kProduct, v)))
                return v;
        return -1;
    }

    // Runs `rounds` rounds of the workers on a new item; while they run, snapshots of
    // the item are taken and checked. Returns the workers' "done" lines.
    void race(const QString &mode, int rounds, int ops)
    {
        const QList<int> variants = { 1, 2, 3, 4 };
        const bool mixed = mode.startsWith(QLatin1String("mixed"));
        // On the first race the prefix ends in go-1-, and round 0's start file is go-1-0.
        const QString goPrefix = m_server.folder() + QStringLiteral("/go-%1-").arg(++m_goCount);
        SqlQuery SQLQuery3(m_connection.get()), SQL_UPDATE(m_connection.get());
        writeItem(SQLQuery3, SQL_UPDATE, kBill, kProduct, {}); // a new item
        QElapsedTimer clock;
        clock.start();
        QList<WorkerProcess> workers = startWorkers(mode, variants, rounds, ops, goPrefix);
        // A separate connection for snapshots, so its reads never share a transaction with
        // m_connection.
        SqlConnection observer;
        observer.setParams(FirebirdServer::params(m_database));
        int snapshots = 0, bad = 0;
        QStringList winners; // the worker whose set each round ended with
        QStringList stopFlags;
        for (int r = 0; r < rounds; ++r) {
            WorkerProcess::signalStart(goPrefix + QString::number(r));
            const QString done = QStringLiteral("round %1").arg(r);
            // Busy loop: each pass checks progress and then takes one snapshot, so snapshots keep
            // falling while the workers are in the middle of their operations.
            for (;;) {
                bool all = true;
                for (WorkerProcess &w : workers)
                    all = w.hasLine(done) && all;
                for (int i = 0; i < workers.size(); ++i) {
                    WorkerProcess &w = workers[i];
                    // A worker that exits without reporting the round would otherwise keep this
                    // loop spinning forever.
                    if (w.process()->state() == QProcess::NotRunning && !w.lines().contains(done)) {
                        QFAIL(qPrintable(
                            QStringLiteral("worker %1 stopped: %2 %3")
                                .arg(variants.at(i))
                                .arg(w.lines().join(QLatin1Char('|')))
                                .arg(QString::fromUtf8(w.process()->readAllStandardError()))));
                    }
                }
                if (all)
                    break;
                // A snapshot transaction sees only committed data, as of one moment; a mixed item
                // here means an incomplete or interleaved item was committed.
                observer.startTransaction(1, TransIsolation::Snapshot);
                const QList<QStringList> seen = stored(observer, kBill, kProduct);
                observer.commit();
                ++snapshots;
                // Bad snapshots are counted and warned about rather than failing at once, so all
                // the rounds still run; bad must be 0 afterwards.
                if (whichSet(seen, variants, mixed) < 0) {
                    ++bad;
                    qWarning() << "snapshot of a mixed item:" << seen.size() << "rows";
                }
            }
            // The round's end: exactly one worker's complete set.
            QString stop;
            // Read only after every worker has reported the round, so no operation is in flight.
            const QList<QStringList> rows = stored(*m_connection, kBill, kProduct);
            const int winner = whichSet(rows, variants, mixed, &stop);
            QVERIFY2(winner > 0,
                qPrintable(
                    QStringLiteral("round %1: %2 rows, not one set").arg(r).arg(rows.size())));
            QCOMPARE(rows.size(), 4);
            winners << QString::number(winner);
            stopFlags << stop;
            // Each round starts again from an empty item, so its winner reflects only that round's
            // saves.
            writeItem(SQLQuery3, SQL_UPDATE, kBill, kProduct, {}); // new again
        }
        QCOMPARE(bad, 0);
        int saves = 0, stops = 0, resumes = 0;
        qint64 retries = 0, slowest = 0, mostRetries = 0;
        for (WorkerProcess &w : workers) {
            // The workers print their done line after the last round; each gets up to 60 s to
            // exit.
            if (w.process()->state() != QProcess::NotRunning)
                QVERIFY(w.process()->waitForFinished(60000));
            w.hasLine(QString());
            const QString err = QString::fromUtf8(w.process()->readAllStandardError());
            QCOMPARE(w.process()->exitCode(), 0);
            // Takes the first line starting "done "; if there is none, the split gives one empty
            // field and the size check fails.
            const QStringList done = w.lines().filter(QStringLiteral("done ")).value(0).split(' ');
            QCOMPARE(done.size(), 7);
            saves += done[1].toInt();
            stops += done[2].toInt();
            resumes += done[3].toInt();
            retries += done[4].toLongLong();
            slowest = qMax(slowest, done[5].toLongLong());
            mostRetries = qMax(mostRetries, done[6].toLongLong());
            for (const QString &l : w.lines())
                QVERIFY2(!l.startsWith(QLatin1String("error")), qPrintable(l + err));
            // The process is deleted here after its output and exit code are read, as
            // killBetweenInserts also does.
            delete w.process();
        }
        // kItemStoreAttempts - 1 is printed as the retries allowed in one operation, next to the
        // most that any operation used.
        std::printf("figure: %s race, 4 workers x %d rounds x %d operations: %d saves, %d stops, "
                    "%d resumes in %.1f s; conflicts retried %lld (at most %lld in one operation, "
                    "of %d allowed); slowest operation %.1f ms; "
                    "%d snapshots checked; round winners %s; stop flags at round ends %s\n",
            qPrintable(mode), rounds, ops, saves, stops, resumes, clock.nsecsElapsed() / 1e9,
            static_cast<long long>(retries), static_cast<long long>(mostRetries),
            kItemStoreAttempts - 1, slowest / 1000.0, snapshots,
            qPrintable(winners.join(QLatin1Char(','))),
            qPrintable(stopFlags.join(QLatin1Char(','))));
        std::fflush(stdout);
    }

    // Has a worker die in the middle of a save, then checks that the item is as before (variant
    // 9's four rows, or none) and that the bill is free for the next save.
    void killBetweenInserts(bool itemExists)
    {
        SqlQuery SQLQuery3(m_connection.get()), SQL_UPDATE(m_connection.get());
        const std::vector<ItemRow> before = set(kBill, kProduct, 9);
        writeItem(
            SQLQuery3, SQL_UPDATE, kBill, kProduct, itemExists ? before : std::vector<ItemRow> {});
        // What every reader must keep seeing until a later save; it is read back, not built, so it
        // is in stored form.
        const QList<QStringList> expectedRows = stored(*m_connection, kBill, kProduct);
        QCOMPARE(expectedRows.size(), itemExists ? 4 : 0);
        const QString goFile = m_server.folder() + QStringLiteral("/go-kill-%1").arg(++m_goCount);
        // One worker, variant 5; kill mode waits on goFile itself, with no round number appended.
        QList<WorkerProcess> workers = startWorkers(QStringLiteral("kill"), { 5 }, 1, 1, goFile);
        WorkerProcess &w = workers.first();
        WorkerProcess::signalStart(goFile);
        // The worker says "inside" from writeItem's callback for row 1, so its transaction is
        // still open.
        QVERIFY2(w.waitForLineStarting(QStringLiteral("inside")), qPrintable(w.lines().join('|')));
        // Two rows inserted and not committed: nobody else sees them.
        QCOMPARE(stored(*m_connection, kBill, kProduct), expectedRows);
        w.process()->kill(); // SIGKILL
        QVERIFY(w.process()->waitForFinished(10000));
        // A crash exit shows the process was killed rather than finishing its 600 s sleep.
        QCOMPARE(w.process()->exitStatus(), QProcess::CrashExit);
        delete w.process();

        // A new connection, so the rows it reads cannot come from any state held by m_connection.
        SqlConnection fresh;
        fresh.setParams(FirebirdServer::params(m_database));
        QCOMPARE(stored(fresh, kBill, kProduct), expectedRows);
        // The dead workstation's lock on the bill is gone: the next save goes through.
        QElapsedTimer t;
        t.start();
        SqlQuery d(&fresh), i(&fresh);
        const std::vector<ItemRow> after = set(kBill, kProduct, 6);
        // If the dead session still held the bill, this save would wait or fail instead of storing
        // variant 6.
        writeItem(d, i, kBill, kProduct, after);
        QCOMPARE(stored(fresh, kBill, kProduct), expected(after));
        std::printf("figure: kill with %s item: next save took %.1f ms after the kill\n",
            itemExists ? "a stored" : "a new", t.nsecsElapsed() / 1e6);
        fresh.close();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Starts the server and creates the database; an empty path means failure, with error
        // saying why.
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        try {
            m_connection = std::make_unique<SqlConnection>();
            m_connection->setParams(FirebirdServer::params(m_database));
            m_connection->executeImmediate(
                QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                               "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/31', 'B')")
                    .arg(kBill));
            // Other items of the bill, which the race must leave alone.
            SqlQuery d(m_connection.get()), i(m_connection.get());
            // Neighbours of kProduct under the same bill, variants 20 and 21; cleanup compares
            // them after every test.
            writeItem(d, i, kBill, QStringLiteral("P02"), set(kBill, QStringLiteral("P02"), 20));
            writeItem(d, i, kBill, QStringLiteral("P'01"), set(kBill, QStringLiteral("P'01"), 21));
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void cleanup()
    {
        // Workers of a failed test do not outlive it.
        WorkerProcess::stopAll(this);
        // The neighbours are untouched by every test.
        QCOMPARE(stored(*m_connection, kBill, QStringLiteral("P02")),
            expected(set(kBill, QStringLiteral("P02"), 20)));
        QCOMPARE(stored(*m_connection, kBill, QStringLiteral("P'01")),
            expected(set(kBill, QStringLiteral("P'01"), 21)));
    }

    void cleanupTestCase() { m_connection.reset(); }

    // Save-only race: 4 workers, 20 rounds, 25 operations per worker per round.
    void fourWorkstationsSaveOneNewItem() { race(QStringLiteral("save"), 20, 25); }

    void savesRaceStopsAndResumes() { race(QStringLiteral("mixed"), 20, 25); }

    // Without waiting for locks every collision is a conflict that the store rolls back
    // and tries again; no worker sees it.
    void racesWithoutWaitingAreRetried() { race(QStringLiteral("mixed-nowait"), 20, 25); }

    // Another workstation keeps the bill: a save that waits for locks gives up after the
    // lock time-out with a plain message, nothing written; once the bill is free the same
    // save goes through.
    void saveBehindAHeldBillGivesUp()
    {
        // holder's transaction stays open until the rollback below, so what the itemLockLines
        // query takes on the bill lasts through the whole save attempt.
        SqlConnection holder;
        holder.setParams(FirebirdServer::params(m_database));
        holder.startTransaction();
        SqlQuery hold(&holder);
        hold.setStatement(itemLockLines(kBill));
        hold.open();
        // The lock query must return the bill's row; closing the cursor does not end holder's
        // transaction.
        QVERIFY(!hold.eof());
        hold.close();

        ConnectionParams p = FirebirdServer::params(m_database);
        p.waitOnLocks = true;
        // Two seconds, so the window of 1500 to 10000 ms checked below brackets one time-out and
        // rules out waiting forever.
        p.lockTimeoutSeconds = 2;
        SqlConnection saver;
        saver.setParams(p);
        SqlQuery d(&saver), i(&saver);
        const QString product = QStringLiteral("P09");
        const std::vector<ItemRow> rows = set(kBill, product, 9);
        QElapsedTimer t;
        t.start();
        try {
            writeItem(d, i, kBill, product, rows);
            QFAIL("the save went through a bill another workstation holds");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), billBusyMessage());
        }
        const qint64 waited = t.elapsed();
        // At least 1.5 s shows the save waited rather than failing at once; under 10 s shows it
        // stopped at the time-out.
        QVERIFY2(waited >= 1500 && waited < 10000, qPrintable(QString::number(waited)));
        QVERIFY(stored(*m_connection, kBill, product).isEmpty());
        holder.rollback();
        // The same connection and queries as the failed attempt, so this also shows the failure
        // left saver usable.
        writeItem(d, i, kBill, product, rows);
        QCOMPARE(stored(*m_connection, kBill, product), expected(rows));
        std::printf("figure: a save behind a held bill gave up after %lld ms (lock time-out 2 s)\n",
            static_cast<long long>(waited));
        // Leave the bill as the other tests expect it.
        m_connection->executeImmediate(
            QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = 'P09'"));
        holder.close();
        saver.close();
    }

    void killedSaveLeavesTheStoredItem() { killBetweenInserts(true); }

    void killedSaveOfANewItemLeavesNone() { killBetweenInserts(false); }
};

// One executable is both the test and the worker: with --worker as its first argument it runs one
// workstation, and its exit code is the worker's.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        // mid(2) drops the program path and --worker, leaving mode, database, prefix, variant,
        // rounds and ops.
        return runWorker(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestServerItemStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_itemstore.moc"
