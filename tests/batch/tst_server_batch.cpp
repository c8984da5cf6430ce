// Imports and roll-forwards on one Firebird server from several workstations: worker
// processes (this executable started with --worker). A workstation killed in the middle
// of a batch leaves the database exactly as it was (no bill, no bill number, no row, no
// history) and no lock behind; two workstations writing the same batch at once are
// serialised, each all or nothing, and the bill ends with one copy of every item.

#include "FirebirdServer.h"
#include "SheetRows.h"
#include "WorkerProcess.h"

#include "tools/DemoData.h"

#include "batch/ImportPlan.h"
#include "batch/RollForward.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kItems = 12;
// The roll's source and the bill an import is killed in: both hold items of the file.
const QString kSource = QStringLiteral("PM203103010001");
const QString kHeld = QStringLiteral("PM203104010001");

// The buyer's file every workstation imports: kItems products from `first`, each its
// own row with promotion prices (the selling units come from the catalogue) and a buy-3
// row for every third product.
std::vector<SheetRow> importSheet(int first = 0, int count = kItems)
{
    const auto row = [](const QStringList &texts) { return textRow(texts); };
    std::vector<SheetRow> rows { row({ "品號", "買N數量", "促銷售價", "會員促銷", "備註" }) };
    for (int i = first; i < first + count; ++i) {
        const QString product = QString::number(1000 + i);
        rows.push_back(row({ product, "", QString::number(50 + i), QString::number(48 + i),
            QStringLiteral("匯入 %1").arg(i) }));
        if (i % 3 == 0)
            rows.push_back(row({ product, "3", QString::number(120 + i), "", "" }));
    }
    return rows;
}

BatchOptions batchOptions(const QString &kind)
{
    BatchOptions o;
    o.today = QStringLiteral("2031/01/05");
    o.billPrefix = QStringLiteral("PM");
    o.historyKind = kind;
    return o;
}

ImportRequest importRequest(
    const QString &bill, const QString &start, const QString &end, bool replace)
{
    ImportRequest r;
    r.billId = bill;
    r.periodStart = start;
    r.periodEnd = end;
    r.replace = replace;
    r.withRowMark = true;
    return r;
}

RollRequest rollRequest(const QString &start, const QString &end, bool replace)
{
    RollRequest r;
    r.fromBill = kSource;
    r.periodStart = start;
    r.periodEnd = end;
    r.replace = replace;
    r.withRowMark = true;
    return r;
}

// An import ("import") or a roll of kSource ("roll"), planned, then applied when `go`
// exists; with stop, the apply says "inside" after its second item and sleeps there.
// Returns the result; *planned the items the plan writes.
BatchResult runBatch(SqlConnection &c, const QString &kind, const QString &bill,
    const QString &start, const QString &end, bool replace,
    const std::function<void()> &beforeApply = {}, std::function<void(int)> afterItem = {},
    int *planned = nullptr)
{
    BatchOptions o = batchOptions(kind);
    o.afterItem = std::move(afterItem);
    if (kind == QLatin1String("import")) {
        const ImportRequest request = importRequest(bill, start, end, replace);
        ImportPlan plan = planImport(c, importSheet(), request);
        if (planned)
            *planned = int(plan.items.size());
        if (beforeApply)
            beforeApply();
        return applyImport(c, &plan, request, o);
    }
    const RollRequest request = rollRequest(start, end, replace);
    RollPlan plan = planRoll(c, request);
    if (planned)
        *planned = int(plan.writes.size());
    if (beforeApply)
        beforeApply();
    return applyRoll(c, &plan, request, o);
}

// Worker: args kind, database, go file, bill, start, end, replace, "stop". Plans, says
// "ready", waits for the go file, applies and says "done written skipped bill created
// ms" (or "error ...").
int runWorker(const QStringList &args)
{
    SqlConnection c;
    c.setParams(FirebirdServer::params(args.value(1)));
    try {
        c.open();
        const QString go = args.value(2);
        QElapsedTimer t;
        int planned = 0;
        const bool stop = args.value(7) == QLatin1String("stop");
        const BatchResult r = runBatch(
            c, args.value(0), args.value(3), args.value(4), args.value(5), args.value(6) == "1",
            [&] {
                WorkerProcess::say(QStringLiteral("ready"));
                WorkerProcess::waitForStart(go);
                t.start();
            },
            [stop](int item) {
                if (stop && item == 1) {
                    WorkerProcess::say(QStringLiteral("inside"));
                    QThread::sleep(600); // killed here
                }
            },
            &planned);
        if (planned != kItems)
            WorkerProcess::say(QStringLiteral("error planned %1 items").arg(planned));
        WorkerProcess::say(QStringLiteral("done %1 %2 %3 %4 %5")
                               .arg(r.written)
                               .arg(r.skipped.size())
                               .arg(r.billId)
                               .arg(r.billCreated ? 1 : 0)
                               .arg(t.nsecsElapsed() / 1e6, 0, 'f', 1));
    } catch (const DbError &e) {
        WorkerProcess::say(QStringLiteral("error ") + e.message().simplified());
        return 1;
    }
    return 0;
}

QString scalar(SqlConnection &c, const QString &sql)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.open();
    const QString value = q.eof() ? QString() : q.asString(0);
    q.close();
    return value;
}

// Everything an import or a roll writes, each table's rows as sorted texts.
QStringList snapshot(SqlConnection &c)
{
    QStringList out;
    for (const char *table : { "PSALE_MASTER", "PSALE_SUB", "TP_ITEM_HISTORY", "TEMP_PSALEID" }) {
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        QStringList rows;
        for (q.open(); !q.eof(); q.next()) {
            QStringList values;
            for (int i = 0; i < q.fieldCount(); ++i)
                values << q.asString(i);
            rows << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
        q.close();
        rows.sort();
        out << rows;
    }
    return out;
}

} // namespace

class TestServerBatch : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    std::unique_ptr<SqlConnection> m_connection;
    int m_goCount = 0;

    QList<WorkerProcess> startWorkers(int count, const QStringList &args)
    {
        QList<WorkerProcess> workers;
        for (int i = 0; i < count; ++i)
            workers << WorkerProcess(this, QStringList { args.value(0), m_database } + args.mid(1));
        for (WorkerProcess &w : workers)
            if (!w.waitForLineStarting(QStringLiteral("ready")))
                qWarning() << "worker not ready" << w.lines()
                           << w.process()->readAllStandardError();
        return workers;
    }

    QString goFile() { return m_server.folder() + QStringLiteral("/go-%1").arg(++m_goCount); }

    // A bill of kind "B" over the month its number names.
    void insertBill(const QString &bill)
    {
        const QString month = bill.mid(2, 4) + '/' + bill.mid(6, 2);
        m_connection->executeImmediate(
            QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                           "BILL_KIND) VALUES ('%1', '%2/01', '%2/28', 'B')")
                .arg(bill, month));
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        try {
            m_connection = std::make_unique<SqlConnection>();
            m_connection->setParams(FirebirdServer::params(m_database));
            DemoData::CatalogueOptions catalogue;
            catalogue.products = 60;
            catalogue.bills = 0;
            DemoData::fillCatalogue(*m_connection, catalogue);
            insertBill(kSource);
            insertBill(kHeld);
            // The source holds the file's items; the other bill the first four of them.
            const ImportRequest all = importRequest(kSource, {}, {}, false);
            ImportPlan plan = planImport(*m_connection, importSheet(), all);
            QCOMPARE(plan.items.size(), size_t(kItems));
            QCOMPARE(
                applyImport(*m_connection, &plan, all, batchOptions("import")).written, kItems);
            const ImportRequest some = importRequest(kHeld, {}, {}, false);
            plan = planImport(*m_connection, importSheet(0, 4), some);
            QCOMPARE(applyImport(*m_connection, &plan, some, batchOptions("import")).written, 4);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void cleanup()
    {
        // Workers of a failed test do not outlive it.
        WorkerProcess::stopAll(this);
    }

    void cleanupTestCase() { m_connection.reset(); }

    void killedBatchLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("bill"); // "" a new period
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("replace");
        // Replacing: the bill's own rows of four of the products were already deleted.
        QTest::newRow("import into a bill") << "import" << kHeld << ""
                                            << "" << true;
        QTest::newRow("import into a new period") << "import"
                                                  << ""
                                                  << "2031/05/01"
                                                  << "2031/05/31" << false;
        QTest::newRow("roll into a new period") << "roll"
                                                << ""
                                                << "2031/06/01"
                                                << "2031/06/30" << false;
    }

    // A workstation killed (SIGKILL) after writing two items of the batch: nothing of
    // it remains, and the same batch run again goes through.
    void killedBatchLeavesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, bill);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, replace);
        const QStringList before = snapshot(*m_connection);
        const QString heldRows = scalar(*m_connection,
            QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = ")
                + sqlQuote(kHeld));
        const QString file = goFile();
        QList<WorkerProcess> workers = startWorkers(
            1, { kind, file, bill, start, end, replace ? "1" : "0", QStringLiteral("stop") });
        WorkerProcess &w = workers.first();
        WorkerProcess::signalStart(file);
        QVERIFY2(w.waitForLineStarting(QStringLiteral("inside")),
            qPrintable(w.lines().join('|') + w.process()->readAllStandardError()));
        QCOMPARE(snapshot(*m_connection), before); // nothing visible while it writes
        w.process()->kill(); // SIGKILL
        QVERIFY(w.process()->waitForFinished(10000));
        QCOMPARE(w.process()->exitStatus(), QProcess::CrashExit);

        SqlConnection fresh;
        fresh.setParams(FirebirdServer::params(m_database));
        QCOMPARE(snapshot(fresh), before);
        if (bill.isEmpty())
            QCOMPARE(scalar(fresh,
                         QStringLiteral("SELECT COUNT(*) FROM PSALE_MASTER WHERE INI_DATE = %1 AND "
                                        "END_DATE = %2")
                             .arg(sqlQuote(start), sqlQuote(end))),
                QString("0"));
        else
            QCOMPARE(scalar(fresh,
                         QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = ")
                             + sqlQuote(kHeld)),
                heldRows);

        // No lock left behind: the same batch again, complete.
        QElapsedTimer t;
        t.start();
        const BatchResult again = runBatch(fresh, kind, bill, start, end, replace);
        const double ms = t.nsecsElapsed() / 1e6;
        QCOMPARE(again.written, kItems);
        QCOMPARE(again.billCreated, bill.isEmpty());
        QCOMPARE(scalar(fresh,
                     QStringLiteral("SELECT COUNT(DISTINCT PROD_ID) || ' ' || COUNT(DISTINCT "
                                    "CHANGE_ID) || ' ' || MIN(CHANGE_KIND) FROM TP_ITEM_HISTORY "
                                    "WHERE MASTERBILLID = ")
                         + sqlQuote(again.billId)),
            QStringLiteral("%1 %2 %3")
                .arg(kItems)
                .arg(bill.isEmpty() ? 1 : 2) // the bill's own import before
                .arg(kind));
        std::printf("figure: %s killed after two items; the same batch of %d items again took "
                    "%.1f ms\n",
            QTest::currentDataTag(), kItems, ms);
        std::fflush(stdout);
        fresh.close();
    }

    void twoWorkstationsAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("bill"); // an import's bill, made empty first
        QTest::addColumn<QString>("start"); // a roll's new period
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("replace");
        QTest::newRow("import") << "import"
                                << "PM203109010001"
                                << ""
                                << "" << false;
        QTest::newRow("import, replacing") << "import"
                                           << "PM203110010001"
                                           << ""
                                           << "" << true;
        QTest::newRow("roll") << "roll"
                              << ""
                              << "2031/11/01"
                              << "2031/11/30" << false;
        QTest::newRow("roll, replacing") << "roll"
                                         << ""
                                         << "2031/12/01"
                                         << "2031/12/31" << true;
    }

    // Two workstations apply the same batch (planned before either applies) at the same
    // moment: the second waits for the first and finds its items in the bill.
    void twoWorkstationsAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, bill);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, replace);
        if (!bill.isEmpty())
            insertBill(bill);
        const QString counterBefore = scalar(
            *m_connection, QStringLiteral("SELECT COALESCE(SUM(LAST_ID), 0) FROM TEMP_PSALEID"));
        const QString file = goFile();
        QList<WorkerProcess> workers
            = startWorkers(2, { kind, file, bill, start, end, replace ? "1" : "0", QString() });
        WorkerProcess::signalStart(file);
        QStringList results;
        QString target;
        int created = 0;
        QStringList times;
        for (WorkerProcess &w : workers) {
            QVERIFY2(w.waitForLineStarting(QStringLiteral("done ")),
                qPrintable(w.lines().join('|') + w.process()->readAllStandardError()));
            if (w.process()->state() != QProcess::NotRunning)
                QVERIFY(w.process()->waitForFinished(30000));
            QCOMPARE(w.process()->exitCode(), 0);
            QVERIFY2(
                w.lineStarting(QStringLiteral("error")).isEmpty(), qPrintable(w.lines().join('|')));
            const QStringList done = w.lineStarting(QStringLiteral("done ")).split(' ');
            QCOMPARE(done.size(), 6);
            results << done[1] + ' ' + done[2];
            QVERIFY(target.isEmpty() || target == done[3]);
            target = done[3];
            created += done[4].toInt();
            times << done[5];
        }
        results.sort();
        // Each all or nothing; without replacing the later one finds every item in the bill.
        const QString all = QStringLiteral("%1 0").arg(kItems);
        QCOMPARE(results,
            replace ? QStringList({ all, all })
                    : QStringList({ QStringLiteral("0 %1").arg(kItems), all }));

        const QString inTarget = QStringLiteral(" WHERE MASTERBILLID = ") + sqlQuote(target);
        if (kind == QLatin1String("roll")) {
            QCOMPARE(created, 1);
            QCOMPARE(scalar(*m_connection,
                         QStringLiteral("SELECT COUNT(*) || ' ' || MIN(BILL_KIND) FROM "
                                        "PSALE_MASTER WHERE INI_DATE = %1 AND END_DATE = %2")
                             .arg(sqlQuote(start), sqlQuote(end))),
                QString("1 B"));
        }
        // The counter moved by the one bill opened, if any.
        QCOMPARE(scalar(*m_connection,
                     QStringLiteral("SELECT COALESCE(SUM(LAST_ID), 0) FROM TEMP_PSALEID"))
                     .toInt()
                - counterBefore.toInt(),
            created);
        // One copy: every product and row mark once, as many rows as the source's items.
        QCOMPARE(scalar(*m_connection,
                     QStringLiteral("SELECT COUNT(*) FROM (SELECT PROD_ID, TP_ITEM_ROW FROM "
                                    "PSALE_SUB")
                         + inTarget + QStringLiteral(" GROUP BY 1, 2 HAVING COUNT(*) > 1)")),
            QString("0"));
        QCOMPARE(
            scalar(*m_connection,
                QStringLiteral("SELECT COUNT(DISTINCT PROD_ID) || ' ' || COUNT(*) FROM PSALE_SUB")
                    + inTarget),
            QStringLiteral("%1 %2").arg(kItems).arg(scalar(*m_connection,
                QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = ")
                    + sqlQuote(kSource))));
        std::printf("figure: two workstations, %s of %d items at once: applies took %s ms\n",
            QTest::currentDataTag(), kItems, qPrintable(times.join(QStringLiteral(" and "))));
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(app.arguments().mid(2));
    TestServerBatch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_batch.moc"
