// Two workstations on one bill of a private Firebird server: the lost update of a save
// over another workstation's change (reproduced with a save that does not compare, as
// saves were), gone with F8's comparison; the live notice of another program's change
// (the engine's event, then the history); tarn-promo watch printing another
// connection's save, stop and import as they happen.

#include "EditorSession.h"
#include "FirebirdServer.h"
#include "PromotionCatalogue.h"
#include "SiteFolder.h"
#include "WorkerProcess.h"

#include "editor/BillWatch.h"
#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "batch/ItemBatch.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One bill for the whole file: stored() reads its row of 1001, runWorker stops items on it, and
// each line printed by the watch command must name it.
const QString kBill = QStringLiteral("PM202612010001");

// Another program on the server. Args: what ("stop"), database, product.
int runWorker(const QStringList &args)
{
    // Runs in a child process: main hands it the arguments after --worker, so args holds what,
    // database and product in that order, and QStringList::value gives an empty string for any
    // that is missing.
    SqlConnection c;
    c.setParams(FirebirdServer::params(args.value(1)));
    try {
        SqlQuery q(&c);
        // Only "stop" writes anything; any other word still reports done and returns 0.
        if (args.value(0) == QLatin1String("stop"))
            stopItem(q, kBill, args.value(2), true);
        // The test waits for a line starting with "done" before it looks for the notice, so this
        // line must come after stopItem has returned.
        WorkerProcess::say(QStringLiteral("done"));
        return 0;
    } catch (const DbError &e) {
        WorkerProcess::say(QStringLiteral("error ") + e.message());
        return 1;
    }
}

} // namespace

// One server and one database serve every test here, started in initTestCase; m_connection is the
// test's own connection for setup and checks, apart from the connections the workstation sessions
// open.
class TestServerTwoWorkstations : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    std::unique_ptr<SqlConnection> m_connection;
    std::unique_ptr<SiteFolder> m_site;

    // Returns the first column of the first row as text, or an empty QString when the query
    // returns no row, so a deleted item reads as "".
    QString scalar(const QString &sql)
    {
        SqlQuery q(m_connection.get());
        q.setText(sql);
        q.open();
        const QString value = q.eof() ? QString() : q.asString(0);
        q.close();
        return value;
    }
    QString stored(const char *column)
    {
        // The column name is pasted into the text, so pass only column names written in the tests;
        // only the row of 1001 on kBill with TP_ITEM_ROW 0 is read.
        return scalar(QStringLiteral("SELECT %1 FROM PSALE_SUB WHERE MASTERBILLID = '%2' AND "
                                     "PROD_ID = '1001' AND TP_ITEM_ROW = 0")
                          .arg(QLatin1String(column), kBill));
    }
    void restore1001()
    {
        // The delete has no bill condition, so it clears 1001 from every bill before storing it
        // again, and each test starts from the same stored item whatever earlier tests wrote.
        m_connection->executeImmediate(
            QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = '1001'"));
        storeItemOf1001(*m_connection);
    }
    QString program() const
    {
        // The tarn-promo executable is looked up in a bin folder beside the folder of this test
        // executable.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarn-promo");
    }
    // The editor of a workstation on the item of 1001, browsing.
    static std::unique_ptr<EditorSession> workstation()
    {
        // Each session stands for one workstation and is left browsing, so a test must call edit()
        // before typing into its pane.
        auto s = std::make_unique<EditorSession>();
        s->openPeriod("2026/12/01", "2026/12/14");
        s->editor().showProduct("1001");
        return s;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // An empty path means the server or database did not start, and error then holds the
        // reason.
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        try {
            m_connection = std::make_unique<SqlConnection>();
            m_connection->setParams(FirebirdServer::params(m_database));
            loadPromotionCatalogue(*m_connection);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        m_site = std::make_unique<SiteFolder>(m_database);
    }

    // Runs after every test, passed or failed, so no worker process outlives the test that started
    // it.
    void cleanup() { WorkerProcess::stopAll(this); }

    // Workstation A changes the limit while B changes the price and saves first.
    void anotherWorkstationsChangeIsNotLost()
    {
        try {
            // As saves were: A writes what its pane holds, and B's price is gone.
            restore1001();
            // Both workstations load the item before either edits, so both panes start from the
            // stored price 8.
            auto a = workstation();
            auto b = workstation();
            QVERIFY(a->editor().edit());
            a->editor().typedPane().texts.limitQty = "3";
            QVERIFY(b->editor().edit());
            b->editor().typedPane().texts.price = "6";
            QCOMPARE(b->editor().save(), ItemEditor::SaveResult::Saved);
            QCOMPARE(stored("PSALE_PRICE"), "6");
            const ItemEditor &e = a->editor();
            // Rows built from A's pane alone and written without a comparison: the pane still
            // holds price 8, so B's 6 is overwritten, which the next line proves.
            writeItem(*a->data().SQLQuery3, *a->data().SQL_UPDATE, kBill, "1001",
                itemSaveRows(e.pane().texts, {}, {}, &QDateTime::currentDateTime, true));
            QCOMPARE(stored("PSALE_PRICE"), "8");

            // With F8's comparison: both changes kept, A told of B's.
            restore1001();
            // Reassigning destroys the first two sessions, so the second half starts again from
            // the restored item.
            a = workstation();
            b = workstation();
            QVERIFY(a->editor().edit());
            a->editor().typedPane().texts.limitQty = "3";
            QVERIFY(b->editor().edit());
            b->editor().typedPane().texts.price = "6";
            // B's stored item is still the one it loaded, so there is nothing to merge before its
            // save.
            QCOMPARE(b->editor().compareStored(), ItemEditor::StoredState::Unchanged);
            QCOMPARE(b->editor().save(), ItemEditor::SaveResult::Saved);
            // A's comparison finds B's saved price, merges it into A's pane and describes it as 8
            // → 6; the save below then writes B's price together with A's limit.
            QCOMPARE(a->editor().compareStored(), ItemEditor::StoredState::Merged);
            QVERIFY2(a->editor().theirChangesText().contains("促銷售價 8 → 6"),
                qPrintable(a->editor().theirChangesText()));
            QCOMPARE(a->editor().save(), ItemEditor::SaveResult::Saved);
            QCOMPARE(stored("PSALE_PRICE"), "6");
            QCOMPARE(stored("PLIMIT_QTY"), "3");
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A window following the bill hears of another program's stop, not of its own save.
    void aFollowedBillTellsOfOtherProgramsChanges()
    {
        restore1001();
        auto a = workstation();
        BillWatch watch;
        // The spy counts changedElsewhere signals, so the count below shows how many notices the
        // watch raised.
        QSignalSpy changed(&watch, &BillWatch::changedElsewhere);
        QVERIFY(watch.follow(FirebirdServer::params(m_database),
            DatabaseCapabilities::of(*a->data().SQLConnection1), kBill));
        // Its own save: the event comes, but the change is this process's.
        QVERIFY(a->editor().edit());
        a->editor().typedPane().texts.limitQty = "5";
        QCOMPARE(a->editor().save(), ItemEditor::SaveResult::Saved);
        // The stop comes from a separate process, which is the change the watch must report.
        WorkerProcess other(this, { "stop", m_database, "1001" });
        QVERIFY(other.waitForLineStarting("done"));
        // Waits up to 10 seconds for a notice, then requires exactly one: the worker's stop, with
        // nothing for A's own save before it.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 10000);
        QCOMPARE(changed.count(), 1);
        const auto &changes = watch.changes();
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].kind, "stop");
        QCOMPARE(changes[0].products, QStringList { "1001" });
        QVERIFY(BillWatch::noticeText(changes).contains("其他工作站已修改本檔期: 1001"));
        // Browsing, the editor shows the bill as it is now.
        a->editor().reloadBill();
        QCOMPARE(a->editor().pane().stopSale, "Y");
    }

    void watchPrintsEveryCommittedChange()
    {
        restore1001();
        QProcess watch;
        // --count 3 makes the watch stop after three changes, so waitForFinished below ends once
        // the save, the stop and the import are all printed.
        watch.start(program(),
            { "--site-dir", m_site->path(), "watch", "--count", "3", "--format", "json" });
        QVERIFY(watch.waitForStarted());
        QByteArray err;
        // readAllStandardError returns only bytes not read before, so they are collected in err
        // until "waiting" appears; no change is written before the watch says it is listening.
        QTRY_VERIFY_WITH_TIMEOUT((err += watch.readAllStandardError()).contains("waiting"), 20000);
        try {
            SqlQuery q(m_connection.get()), insert(m_connection.get());
            ItemPaneTexts pane;
            pane.billId = kBill;
            pane.periodStart = "2026/12/01";
            pane.periodEnd = "2026/12/14";
            pane.prodId = "1001";
            pane.price = "7";
            writeItem(q, insert, kBill, "1001",
                itemSaveRows(pane, {}, {}, &QDateTime::currentDateTime, true), {}, "save");
            stopItem(q, kBill, "1001", true);
            PromotionItem item;
            item.productNumber = "1003";
            item.promotionPrice = 11;
            BatchOptions options;
            options.historyKind = "import";
            options.withRowMark = true;
            // The batch writes product 1003 under the history kind "import", the third kind
            // expected in the output.
            writeItemBatch(*m_connection, BatchTarget { kBill, {}, {} }, { item }, options);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(watch.waitForFinished(20000));
        QCOMPARE(watch.exitCode(), 0);
        // Each change is one JSON line; trimmed drops the final newline so the split yields no
        // empty last line.
        const QList<QByteArray> lines = watch.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QStringList kinds;
        for (const QByteArray &line : lines) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            kinds << o.value("kind").toString();
            QCOMPARE(o.value("bill").toString(), kBill);
            QVERIFY(o.value("change").toInteger() > 0);
            QVERIFY(!o.value("who").toString().isEmpty());
        }
        // The kinds must arrive in the order they were written: save, stop, import.
        QCOMPARE(kinds, QStringList({ "save", "stop", "import" }));
    }

    // Usage and a database without a server.
    void watchRefusesWhatItCannotWatch()
    {
        QProcess usage;
        // --count 0 is refused as a usage error, with exit code 2.
        usage.start(program(), { "--site-dir", m_site->path(), "watch", "--count", "0" });
        QVERIFY(usage.waitForFinished(20000));
        QCOMPARE(usage.exitCode(), 2);

        QTemporaryDir site;
        // A site folder whose connection file points at an embedded database, with no server
        // behind it, must give exit code 3 and the message that live notices need a database
        // server.
        DemoData::writeConnectionFile(
            site.filePath("dbxconnections.ini"), site.filePath("shop.fdb"));
        DemoData::createDatabase(ConnectionParams::embedded(site.filePath("shop.fdb")));
        QProcess embedded;
        embedded.start(program(), { "--site-dir", site.path(), "watch" });
        QVERIFY(embedded.waitForFinished(20000));
        QCOMPARE(embedded.exitCode(), 3);
        QVERIFY(QString::fromUtf8(embedded.readAllStandardError())
                    .contains("即時通知需要資料庫伺服器"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same executable is also the worker: started with --worker first it runs runWorker and
    // exits, without running any test.
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(app.arguments().mid(2));
    TestServerTwoWorkstations t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_twoworkstations.moc"
