// Taking a change back: every kind of change undone gives back exactly the rows before
// it (every column but KEYINTIME), and undoing the undo gives back the rows after it;
// changed since, forced, twice, refused by the database; on embedded databases.

#include "TestDatabase.h"

#include "item/DatabaseCapabilities.h"
#include "batch/BillStop.h"
#include "changes/ChangeUndo.h"
#include "batch/ItemBatch.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PsaleSubColumns.h"
#include "schema/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Default bill for every item; init() inserts its PSALE_MASTER row, so saves and bill stops
// against it find their master.
const QString kBill = QStringLiteral("PM203108010001");

// A product at 77 / 70, cost 50; a pack of six at 400; a buy-3 pack at 200.
PromotionItem item(const QString &product, const QString &bill = kBill)
{
    PromotionItem i;
    i.billId = bill;
    i.periodStart = QStringLiteral("2031/08/01");
    i.periodEnd = QStringLiteral("2031/08/31");
    i.productNumber = product;
    i.productBarcode = QStringLiteral("471") + product;
    i.productName = QStringLiteral("烏龍茶 ") + product;
    i.storePrice = 100;
    i.promotionPrice = 77;
    i.memberPromotion = 70;
    i.promotionCost = 50;
    i.extraDiscount = QStringLiteral("N");
    // itemEnd copies the same blank-date text, so start and end stay identical in every saved row.
    i.itemStart = QStringLiteral("    /  /  ");
    i.itemEnd = i.itemStart;
    i.units = { { QStringLiteral("六入"), 6, 450, 400, 390, 300 } };
    // Two buy-N rows, so the roundTrip save that erases the buy-3 row shifts the buy-5 row up a
    // place rather than emptying the list.
    i.buyN = { { QString(), 3, 300, 200, 190, 150 }, { QString(), 5, 500, 320, 310, 250 } };
    return i;
}

// The fixed today keeps batch writes independent of the run date; replace is passed straight
// through, and kind becomes the batch's history kind, such as "import" or "roll".
BatchOptions batchOptions(const char *kind, bool replace = false)
{
    BatchOptions o;
    o.today = QStringLiteral("2026/12/13");
    o.billPrefix = QStringLiteral("PM");
    o.historyKind = QString::fromLatin1(kind);
    o.withRowMark = true;
    o.replace = replace;
    return o;
}

using Change = std::function<void(SqlConnection &)>;

} // namespace

// Registering the std::function type lets QTest carry a change as a data column in roundTrip_data.
Q_DECLARE_METATYPE(Change)

class TestChangeUndo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // Writes one item through the store's writeItem with history kind "save", using two queries on
    // the test connection and the current clock for itemRows.
    void save(const PromotionItem &i)
    {
        SqlQuery d(&m_db->connection()), in(&m_db->connection());
        writeItem(d, in, i.billId, i.productNumber, itemRows(i, &QDateTime::currentDateTime, true),
            {}, QStringLiteral("save"));
    }
    // Every row of every bill, each column but KEYINTIME, in a stable order.
    QStringList rows()
    {
        // Each column is cast to text, and a null becomes '<null>', so a null and an empty text
        // never compare equal; KEYINTIME is skipped so rows written at another moment can still
        // match.
        QStringList columns;
        for (const PsaleSubColumn &c : psaleSubColumns())
            if (qstrcmp(c.name, "KEYINTIME") != 0)
                columns << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(200)), '<null>')")
                               .arg(QLatin1String(c.name));
        // TP_ITEM_ROW is appended after the PSALE_SUB columns and also used in ORDER BY, so a
        // product's rows always come back in the same order.
        columns << QStringLiteral("COALESCE(CAST(TP_ITEM_ROW AS VARCHAR(20)), '<null>')");
        SqlQuery q(&m_db->connection());
        // One string per row, with the values joined by '|'; two snapshots are equal only when
        // every row matches in order.
        q.setText(QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || '|' || "))
            + QStringLiteral(" FROM PSALE_SUB ORDER BY MASTERBILLID, PROD_ID, TP_ITEM_ROW"));
        QStringList out;
        for (q.open(); !q.eof(); q.next())
            out << q.asString(0);
        q.close();
        return out;
    }
    qint64 newestChange()
    {
        // MAX over an empty history gives null, which converts to 0; that is why roundTrip checks
        // done > 0 before undoing.
        return m_db->scalar("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY").toLongLong();
    }
    int historyRows() { return m_db->scalar("SELECT COUNT(*) FROM TP_ITEM_HISTORY").toInt(); }
    // Lists each undo item in plan order as "product fate", comma-joined; for example, an undone
    // import gives "1001 removed,1004 removed".
    static QString fates(const UndoPlan &plan)
    {
        QStringList out;
        for (const UndoItem &i : plan.items)
            out << i.product + QLatin1Char(' ') + undoFateCode(i.fate);
        return out.join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        // One database serves every test; init() resets its tables before each one.
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }
    void init()
    {
        // Clears the three tables, recreates the master, and saves three items. It then empties
        // history, so the three setup saves are not taken as a test's newest change.
        for (const char *table : { "PSALE_SUB", "PSALE_MASTER", "TP_ITEM_HISTORY" })
            m_db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        m_db->exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                                  "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/31', 'B')")
                       .arg(kBill));
        for (const char *p : { "1001", "1002", "1003" })
            save(item(QLatin1String(p)));
        m_db->exec("DELETE FROM TP_ITEM_HISTORY");
    }
    void cleanup()
    {
        // What a period bill opened by a test leaves.
        m_db->exec("DELETE FROM TEMP_PSALEID");
    }
    void cleanupTestCase() { m_db.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("fates"); // of the undo
        // The save rewrites 1001's rows: a new price, a note with both quote kinds, a new pack
        // price, and buy-N rows added and removed. The undo must put every one of them back.
        QTest::newRow("save: price, quoted note, pack price, buy-N row added and removed")
            << Change([this](SqlConnection &) {
                   PromotionItem i = item("1001");
                   i.promotionPrice = 66;
                   i.note = QStringLiteral("買 'A' 送 \"B\"");
                   i.units[0].promotionPrice = 380;
                   i.buyN.erase(i.buyN.begin()); // buy-3 removed, buy-5 moves up
                   i.buyN.push_back({ QString(), 8, 800, 560, 550, 400 });
                   save(i);
               })
            << "1001 restored";
        QTest::newRow("stop") << Change([](SqlConnection &c) {
            SqlQuery q(&c);
            stopItem(q, kBill, "1002", true);
        }) << "1002 restored";
        QTest::newRow("resume") << Change([](SqlConnection &c) {
            SqlQuery q(&c);
            resumeItem(q, kBill, "1003", true); // stopped by init() before
        }) << "1003 restored";
        // The items carry no bill and the target is a new period, so new rows are written; undoing
        // removes both products, including 1001, which kbill also holds.
        QTest::newRow("import into a new period") << Change([](SqlConnection &c) {
            BatchTarget t;
            t.periodStart = QStringLiteral("2031/09/01");
            t.periodEnd = QStringLiteral("2031/09/30");
            writeItemBatch(c, t, { item("1001", {}), item("1004", {}) }, batchOptions("import"));
        }) << "1001 removed,1004 removed";
        // Replace into kBill: 1002 already exists there, so it is restored, while 1005 is new and
        // is removed.
        QTest::newRow("import with replace into a bill holding some") << Change(
            [](SqlConnection &c) {
                BatchTarget t;
                t.billId = kBill;
                PromotionItem changed = item("1002");
                changed.promotionPrice = 55;
                changed.units.clear();
                writeItemBatch(c, t, { changed, item("1005") }, batchOptions("import", true));
            }) << "1002 restored,1005 removed";
        // A roll writes into an October period; like the import, its undo removes the products it
        // wrote.
        QTest::newRow("roll-forward (the roll's write)") << Change([](SqlConnection &c) {
            BatchTarget t;
            t.periodStart = QStringLiteral("2031/10/01");
            t.periodEnd = QStringLiteral("2031/10/31");
            PromotionItem rolled = item("1003", {});
            rolled.storePrice = 110;
            writeItemBatch(c, t, { item("1001", {}), rolled }, batchOptions("roll"));
        }) << "1001 removed,1003 removed";
        QTest::newRow("bill stop") << Change([](SqlConnection &c) {
            BillStopRequest r;
            r.billId = kBill;
            QCOMPARE(applyBillStop(c, r).changed, 3);
        }) << "1001 restored,1002 restored,1003 restored";
    }
    void roundTrip()
    {
        QFETCH(Change, change);
        QFETCH(QString, fates);
        SqlConnection &c = m_db->connection();
        // The resume row needs 1003 stopped first, so it is stopped here, before the "before"
        // snapshot is taken.
        if (QByteArray(QTest::currentDataTag()) == "resume") {
            SqlQuery q(&c);
            stopItem(q, kBill, "1003", false);
        }
        const QStringList before = rows();
        change(c);
        const QStringList after = rows();
        // A change that altered no row would make the round trip prove nothing.
        QVERIFY(after != before);
        const qint64 done = newestChange();
        QVERIFY(done > 0);

        // planUndo only previews: it must report no problem, give the same fates as the real undo,
        // leave the rows untouched and give each item some fields.
        const UndoPlan preview = planUndo(c, DatabaseCapabilities::of(c), done, false);
        QVERIFY2(preview.problem.isEmpty(), qPrintable(preview.problem));
        QCOMPARE(TestChangeUndo::fates(preview), fates);
        QCOMPARE(rows(), after); // a preview writes nothing
        for (const UndoItem &i : preview.items)
            QVERIFY(!i.fields.empty());

        // The undo gets a newer change id; its history rows carry kind "undo" and name the undone
        // change in UNDOES.
        const UndoPlan undo = applyUndo(c, DatabaseCapabilities::of(c), done, false);
        QVERIFY2(undo.problem.isEmpty(), qPrintable(undo.problem));
        QCOMPARE(TestChangeUndo::fates(undo), fates);
        QCOMPARE(rows(), before);
        QVERIFY(undo.undoChange > done);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT DISTINCT CHANGE_KIND || ' ' || UNDOES FROM "
                                             "TP_ITEM_HISTORY WHERE CHANGE_ID = %1")
                                  .arg(undo.undoChange)),
            QStringLiteral("undo %1").arg(done));

        // The undo is a change like any other: undoing it gives the rows after.
        const UndoPlan redo = applyUndo(c, DatabaseCapabilities::of(c), undo.undoChange, false);
        QVERIFY2(redo.problem.isEmpty(), qPrintable(redo.problem));
        QCOMPARE(rows(), after);
    }

    // A later change of an item skips it, naming the change; forced, it goes back to its
    // state before the undone change all the same. The other items are undone.
    void changedSinceSkippedAndForced()
    {
        // Stops the whole bill, then saves 1002 again at 60, so 1002 has a change newer than the
        // stop.
        SqlConnection &c = m_db->connection();
        const QStringList before = rows();
        BillStopRequest stop;
        stop.billId = kBill;
        applyBillStop(c, stop);
        const qint64 stopped = newestChange();
        PromotionItem later = item("1002");
        later.promotionPrice = 60;
        save(later);
        const qint64 saved = newestChange();

        // Without force, only 1002 is skipped; 1001 and 1003 go back to not stopped.
        UndoPlan plan = applyUndo(c, DatabaseCapabilities::of(c), stopped, false);
        QCOMPARE(fates(plan), QStringLiteral("1001 restored,1002 skipped,1003 restored"));
        // The items follow product order, so index 1 is 1002.
        const UndoItem &skipped = plan.items[1];
        QCOMPARE(skipped.reasons.size(), size_t(1));
        QCOMPARE(skipped.reasons[0].code, QStringLiteral("changed-since"));
        QCOMPARE(skipped.reasons[0].changes.size(), size_t(1));
        QCOMPARE(skipped.reasons[0].changes[0].id, saved);
        QCOMPARE(skipped.reasons[0].changes[0].kind, QStringLiteral("save"));
        QVERIFY(skipped.reasons[0].text.contains(QStringLiteral("#%1 save").arg(saved)));
        // The skipped item is as the later save left it.
        QCOMPARE(m_db->scalar("SELECT PSALE_PRICE FROM PSALE_SUB WHERE PROD_ID = '1002' AND "
                              "TP_ITEM_ROW = 0"),
            QStringLiteral("60"));

        // Undone already: refused, nothing written, even forced.
        const int history = historyRows();
        const QStringList now = rows();
        // The stop already has an undo on record, so even a forced undo is refused, and neither
        // rows nor history change.
        plan = applyUndo(c, DatabaseCapabilities::of(c), stopped, true);
        QCOMPARE(plan.problem, QStringLiteral("此異動已還原"));
        QCOMPARE(plan.undoChange, qint64(0));
        QCOMPARE(historyRows(), history);
        QCOMPARE(rows(), now);

        // Forced on a change not undone yet: the save's price and the stop both go back.
        m_db->exec(QStringLiteral("DELETE FROM TP_ITEM_HISTORY WHERE UNDOES = %1").arg(stopped));
        plan = applyUndo(c, DatabaseCapabilities::of(c), stopped, true);
        QCOMPARE(fates(plan), QStringLiteral("1001 unchanged,1002 restored,1003 unchanged"));
        QVERIFY(plan.items[1].forced);
        QCOMPARE(rows(), before);
    }

    // All or nothing: an undo the database refuses writes no row and no history, and
    // passes the engine's text on; no such change, and a database not upgraded.
    void refusedAndBadChanges()
    {
        SqlConnection &c = m_db->connection();
        BillStopRequest stop;
        stop.billId = kBill;
        applyBillStop(c, stop);
        const qint64 stopped = newestChange();
        const QStringList after = rows();
        // (a bill stop's undo inserts each item's rows again)
        const int history = historyRows();
        // The trigger raises the exception when 1003's rows are inserted again, which happens
        // after 1001 and 1002 have been written within the same undo.
        m_db->exec("CREATE EXCEPTION TP_TEST_REFUSED 'refused by the shop'");
        m_db->exec("CREATE TRIGGER TP_TEST_REFUSE FOR PSALE_SUB BEFORE INSERT AS BEGIN "
                   "IF (NEW.PROD_ID = '1003') THEN EXCEPTION TP_TEST_REFUSED; END");
        bool refused = false;
        try {
            applyUndo(c, DatabaseCapabilities::of(c), stopped, false);
        } catch (const DbError &e) {
            refused = e.message().contains(QStringLiteral("refused by the shop"));
        }
        // Dropped before QVERIFY, because a failed check returns at once and would leave the
        // trigger for later tests.
        m_db->exec("DROP TRIGGER TP_TEST_REFUSE");
        m_db->exec("DROP EXCEPTION TP_TEST_REFUSED");
        QVERIFY(refused);
        // Rows and history match the state before the attempt: the rows written for 1001 and 1002
        // did not survive.
        QCOMPARE(rows(), after);
        QCOMPARE(historyRows(), history);
        // The next undo completes.
        QVERIFY(applyUndo(c, DatabaseCapabilities::of(c), stopped, false).problem.isEmpty());
        QVERIFY(rows() != after);

        // An id with no history: preview and undo both return the same message and do not throw.
        QCOMPARE(planUndo(c, DatabaseCapabilities::of(c), 987654, false).problem,
            noSuchChangeMessage(987654));
        QCOMPARE(applyUndo(c, DatabaseCapabilities::of(c), 987654, false).problem,
            noSuchChangeMessage(987654));
        // A database built with only the suite schema lacks what undo needs, so applyUndo returns
        // the upgrade message instead of writing.
        TestDatabase old(0, DemoData::Schema::SuiteOnly);
        QVERIFY2(old.isValid(), qPrintable(old.error()));
        QCOMPARE(
            applyUndo(old.connection(), DatabaseCapabilities::of(old.connection()), stopped, false)
                .problem,
            upgradeMessage());
    }

    // A bill stopped and resumed at once: only the items that change, one change each,
    // products narrowed, products the bill does not hold named.
    void billStopAndResume()
    {
        SqlConnection &c = m_db->connection();
        SqlQuery q(&c);
        // With 1001 already stopped, a bill stop changes only 1002 and 1003.
        stopItem(q, kBill, "1001", true);
        BillStopRequest r;
        r.billId = kBill;
        // The count comes before the apply and matches it, so counting writes nothing; otherwise
        // the apply would report 0.
        QCOMPARE(countBillStop(c, r).changed, 2);
        BillStopResult done = applyBillStop(c, r);
        QCOMPARE(done.changed, 2);
        QCOMPARE(done.change, newestChange());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(DISTINCT PROD_ID) || ' ' || "
                                             "MIN(CHANGE_KIND) FROM TP_ITEM_HISTORY WHERE "
                                             "CHANGE_ID = %1")
                                  .arg(done.change)),
            QStringLiteral("2 stop"));
        // A second stop finds every item stopped, so it changes nothing.
        QCOMPARE(applyBillStop(c, r).changed, 0);
        r.stop = false;
        // Resume is narrowed to two products: 9999 is not in the bill and comes back as missing,
        // so only 1003 is resumed.
        r.products = QStringList { "1003", "9999" };
        done = applyBillStop(c, r);
        QCOMPARE(done.changed, 1);
        QCOMPARE(done.missing, QStringList { "9999" });
        QCOMPARE(m_db->scalar("SELECT LIST(DISTINCT PROD_ID) FROM PSALE_SUB WHERE STOP_SALE = 'N'"),
            QStringLiteral("1003"));
    }
};

// Runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestChangeUndo)
#include "tst_changeundo.moc"
