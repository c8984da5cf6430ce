// Undo on one Firebird server from several workstations: worker processes (this
// executable started with --worker). A workstation killed in the middle of an undo
// leaves the database exactly as it was, and the next undo completes; two workstations
// undoing the same change at once: one undoes it, the other finds it undone.

#include "FirebirdServer.h"
#include "WorkerProcess.h"

#include "item/DatabaseCapabilities.h"
#include "changes/ChangeUndo.h"
#include "batch/ItemBatch.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

namespace {

constexpr int kItems = 8;

std::vector<PromotionItem> items(const QString &bill)
{
    std::vector<PromotionItem> out;
    for (int i = 0; i < kItems; ++i) {
        PromotionItem item;
        item.billId = bill;
        item.productNumber = QString::number(2000 + i);
        item.productBarcode = QStringLiteral("47100") + item.productNumber;
        item.productName = QStringLiteral("紅茶 %1").arg(i);
        item.storePrice = 100;
        item.promotionPrice = 80 + i;
        item.memberPromotion = 75;
        item.promotionCost = 50;
        item.extraDiscount = QStringLiteral("N");
        item.itemStart = QStringLiteral("    /  /  ");
        item.itemEnd = item.itemStart;
        item.buyN = { { QString(), 3, 300, 200, 190, 150 } };
        out.push_back(item);
    }
    return out;
}

// Worker: args database, go file, change, "stop". Says "ready", waits for the go file,
// undoes the change and says "done <undo change> <problem>" (or "error ..."); with stop
// it says "inside" after its second item and sleeps there.
int runWorker(const QStringList &args)
{
    SqlConnection c;
    c.setParams(FirebirdServer::params(args.value(0)));
    try {
        c.open();
        WorkerProcess::say(QStringLiteral("ready"));
        WorkerProcess::waitForStart(args.value(1));
        const bool stop = args.value(3) == QLatin1String("stop");
        const UndoPlan plan = applyUndo(
            c, DatabaseCapabilities::of(c), args.value(2).toLongLong(), false, [stop](int item) {
                if (stop && item == 1) {
                    WorkerProcess::say(QStringLiteral("inside"));
                    QThread::sleep(600); // killed here
                }
            });
        WorkerProcess::say(QStringLiteral("done %1 %2").arg(plan.undoChange).arg(plan.problem));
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

QStringList snapshot(SqlConnection &c)
{
    QStringList out;
    for (const char *table : { "PSALE_SUB", "TP_ITEM_HISTORY" }) {
        SqlQuery q(&c);
        q.setText(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
        QStringList rows;
        for (q.open(); !q.eof(); q.next()) {
            QStringList values;
            for (int i = 0; i < q.fieldCount(); ++i)
                values << q.asString(i);
            rows << values.join(QLatin1Char('|'));
        }
        q.close();
        rows.sort();
        out << rows;
    }
    return out;
}

} // namespace

class TestServerUndo : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    std::unique_ptr<SqlConnection> m_connection;
    int m_goCount = 0;

    // A bill with kItems items imported into it: the import's change number.
    qint64 importedBill(const QString &bill)
    {
        m_connection->executeImmediate(
            QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                           "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/31', 'B')")
                .arg(bill));
        BatchTarget target;
        target.billId = bill;
        BatchOptions o;
        o.historyKind = QStringLiteral("import");
        o.withRowMark = true;
        if (writeItemBatch(*m_connection, target, items(bill), o).written != kItems)
            return 0;
        return scalar(*m_connection,
            QStringLiteral("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY WHERE MASTERBILLID = ")
                + sqlQuote(bill))
            .toLongLong();
    }
    QString goFile() { return m_server.folder() + QStringLiteral("/go-%1").arg(++m_goCount); }

private slots:
    void initTestCase()
    {
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        m_connection = std::make_unique<SqlConnection>();
        m_connection->setParams(FirebirdServer::params(m_database));
    }
    void cleanup() { WorkerProcess::stopAll(this); }
    void cleanupTestCase() { m_connection.reset(); }

    // Killed (SIGKILL) after two items of the undo: nothing of it remains, and the next
    // undo completes.
    void killedUndoLeavesNothing()
    {
        const qint64 change = importedBill(QStringLiteral("PM203108010001"));
        QVERIFY(change > 0);
        const QStringList before = snapshot(*m_connection);
        const QString file = goFile();
        WorkerProcess w(this, { m_database, file, QString::number(change), "stop" });
        QVERIFY(w.waitForLineStarting(QStringLiteral("ready")));
        WorkerProcess::signalStart(file);
        QVERIFY2(w.waitForLineStarting(QStringLiteral("inside")),
            qPrintable(w.lines().join('|') + w.process()->readAllStandardError()));
        w.process()->kill();
        QVERIFY(w.process()->waitForFinished(10000));
        QCOMPARE(w.process()->exitStatus(), QProcess::CrashExit);

        SqlConnection fresh;
        fresh.setParams(FirebirdServer::params(m_database));
        QCOMPARE(snapshot(fresh), before);
        const UndoPlan done = applyUndo(fresh, DatabaseCapabilities::of(fresh), change, false);
        QVERIFY2(done.problem.isEmpty(), qPrintable(done.problem));
        QCOMPARE(done.count(UndoFate::Removed), kItems);
        QCOMPARE(scalar(fresh,
                     "SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = "
                     "'PM203108010001'"),
            QString("0"));
        fresh.close();
    }

    // Two workstations undo the same change at the same moment: one writes the undo, the
    // other waits for the bill and then finds the change undone; one undo on record.
    void twoWorkstationsAtOnce()
    {
        const qint64 change = importedBill(QStringLiteral("PM203109010001"));
        QVERIFY(change > 0);
        const QString file = goFile();
        QList<WorkerProcess> workers;
        for (int i = 0; i < 2; ++i)
            workers << WorkerProcess(this, { m_database, file, QString::number(change), "" });
        for (WorkerProcess &w : workers)
            QVERIFY(w.waitForLineStarting(QStringLiteral("ready")));
        WorkerProcess::signalStart(file);
        QStringList results;
        for (WorkerProcess &w : workers) {
            QVERIFY2(w.waitForLineStarting(QStringLiteral("done ")),
                qPrintable(w.lines().join('|') + w.process()->readAllStandardError()));
            const QString done = w.lineStarting(QStringLiteral("done "));
            results << (done.startsWith(QStringLiteral("done 0 ")) ? done
                                                                   : QStringLiteral("undone"));
        }
        results.sort();
        QCOMPARE(results, (QStringList { QStringLiteral("done 0 此異動已還原"), "undone" }));
        QCOMPARE(scalar(*m_connection,
                     QStringLiteral("SELECT COUNT(DISTINCT CHANGE_ID) FROM TP_ITEM_HISTORY WHERE "
                                    "UNDOES = %1")
                         .arg(change)),
            QString("1"));
        QCOMPARE(scalar(*m_connection,
                     "SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = "
                     "'PM203109010001'"),
            QString("0"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(app.arguments().mid(2));
    TestServerUndo t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_undo.moc"
