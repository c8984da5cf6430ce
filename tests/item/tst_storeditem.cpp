// The stored item read back exactly as saved: the single-item row told from a one-unit
// pack's row by the row mark after many saves that reuse freed space, the evidence rule
// for rows without the mark, and a save bounded in time behind a workstation that holds
// the bill.

#include "TestDatabase.h"

#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

const QString kBill = QStringLiteral("PM203107040001");

// An item of product 1001 with a one-unit pack whose prices differ from the item's: the
// item at price/70, the one-unit pack at 344/340, a pack of six, a buy-3 pack.
PromotionItem itemAt(double price)
{
    PromotionItem item;
    item.billId = kBill;
    item.periodStart = QStringLiteral("2031/08/01");
    item.periodEnd = QStringLiteral("2031/08/31");
    item.productNumber = QStringLiteral("1001");
    item.productBarcode = QStringLiteral("4710001");
    item.productName = QStringLiteral("烏龍茶");
    item.storePrice = 400;
    item.promotionPrice = price;
    item.memberPromotion = 70;
    item.promotionCost = 50;
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = item.periodStart;
    item.itemEnd = item.periodEnd;
    item.units = { { QStringLiteral("單瓶"), 1, 400, 344, 340, 50 },
        { QStringLiteral("六入"), 6, 2300, 2000, 1990, 300 } };
    item.buyN = { { QString(), 3, 1200, 1000, 990, 150 } };
    return item;
}

StoredRow row(const QString &keyInTime, const QString &vName, double limit, double price,
    const QString &code = QStringLiteral("4710001"), double packQty = 1)
{
    StoredRow r;
    r.values.resize(psaleSubColumns().size() + 1);
    const auto set = [&](const char *column, const QVariant &v) {
        const auto columns = psaleSubColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (qstrcmp(columns[i].name, column) == 0)
                r.values[i] = v;
    };
    set("PROD_NAME", QStringLiteral("烏龍茶"));
    set("PSALE_FLAG",
        code.startsWith('M') ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
    set("TEMPPRODID", code);
    set("KEYINTIME", keyInTime);
    set("V_NAME", vName);
    set("PLIMIT_QTY", limit);
    set("PSALE_PRICE", price);
    set("PACK_QTY", packQty);
    return r;
}

} // namespace

class TestStoredItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_db->exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                                  "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/31', 'B')")
                       .arg(kBill));
    }
    void cleanupTestCase() { m_db.reset(); }

    // Saves that delete and insert the same item over and over put its rows into freed
    // space, so that the engine returns them in ever other orders. The single-item row
    // and the one-unit pack's row carry the same flag, quantity and selling code; the
    // row mark tells them apart every time.
    void manySavesLoadBackAsSaved()
    {
        SqlConnection &c = m_db->connection();
        SqlQuery del(&c), ins(&c), read(&c);
        int firstRowWasNotTheItem = 0;
        int save = 0;
        // At least 60 saves, and on until the fault shows (a few times in 60 here).
        for (; save < 60 || (firstRowWasNotTheItem == 0 && save < 300); ++save) {
            const double price = 77 + save % 7;
            writeItem(del, ins, kBill, QStringLiteral("1001"),
                itemRows(itemAt(price), &QDateTime::currentDateTime, true));
            // Other items of the bill, saved in between with more or fewer rows, free
            // and take space too.
            for (int other = 0; other < 30; ++other) {
                PromotionItem item = itemAt(5);
                item.productNumber = QString::number(2000 + other);
                const PromotionPack buyN = item.buyN.front();
                item.buyN.resize(size_t((save + other) % 4), buyN);
                for (size_t i = 0; i < item.buyN.size(); ++i)
                    item.buyN[i].quantity = 2 + double(i);
                writeItem(del, ins, kBill, item.productNumber,
                    itemRows(item, &QDateTime::currentDateTime, true));
            }

            const StoredItem stored = loadStoredItem(read, kBill, QStringLiteral("1001"), true);
            QVERIFY(stored.marked());
            QCOMPARE(stored.rows().size(), size_t(4));
            QVERIFY(stored.single());
            QCOMPARE(stored.single()->number("PSALE_PRICE"), price);
            QCOMPARE(stored.single()->number("VIP_PRICE"), 70.0);
            const StoredRow *unit = stored.ofQuantity(1, false);
            QVERIFY(unit && unit != stored.single());
            QCOMPARE(unit->number("PSALE_PRICE"), 344.0);
            QCOMPARE(unit->text("V_NAME"), QStringLiteral("單瓶"));
            QCOMPARE(stored.units().size(), size_t(2));
            QCOMPARE(stored.units().at(1)->number("PACK_QTY"), 6.0);
            QCOMPARE(stored.buyN().size(), size_t(1));
            QCOMPARE(stored.ofQuantity(3, true)->number("PSALE_PRICE"), 1000.0);
            // What "the first row returned" would have shown.
            if (stored.rows().front().number("PSALE_PRICE") != price)
                ++firstRowWasNotTheItem;
            // The same rows read as if they had no mark: the evidence rule tells them
            // apart too (the item is written first, and named as the product).
            const StoredItem unmarked = loadStoredItem(read, kBill, QStringLiteral("1001"), false);
            QVERIFY(!unmarked.marked());
            QCOMPARE(unmarked.single()->number("PSALE_PRICE"), price);
            QCOMPARE(unmarked.ofQuantity(1, false)->number("PSALE_PRICE"), 344.0);
        }
        qInfo("the first row returned was not the single-item row after %d of %d saves",
            firstRowWasNotTheItem, save);
        // The fault was there to see: reading "the first match" would have shown a pack's
        // price as the item's.
        QVERIFY(firstRowWasNotTheItem > 0);
    }

    // Rows without the mark: the single-item row is the earliest written one of quantity
    // 1, then the one named as the product, then the one with a purchase limit.
    void unmarkedRowsByEvidence_data()
    {
        QTest::addColumn<QList<double>>("prices"); // PSALE_PRICE of each row, in read order
        QTest::addColumn<int>("single"); // index of the single-item row
        QTest::addColumn<QString>("kind");
        QTest::newRow("pack read first, item written earlier")
            << QList<double> { 344, 77 } << 1 << "keyintime";
        QTest::newRow("same millisecond, the item carries the product name")
            << QList<double> { 344, 77 } << 1 << "name";
        QTest::newRow("same millisecond and name, the item has a limit")
            << QList<double> { 344, 77 } << 1 << "limit";
        QTest::newRow("nothing tells them apart: the first read")
            << QList<double> { 344, 77 } << 0 << "none";
        QTest::newRow("milliseconds 99 before 100") << QList<double> { 344, 77 } << 1 << "ms";
        QTest::newRow("buy-N rows never the item") << QList<double> { 1000, 77 } << 1 << "buyn";
    }
    void unmarkedRowsByEvidence()
    {
        QFETCH(QList<double>, prices);
        QFETCH(int, single);
        QFETCH(QString, kind);
        std::vector<StoredRow> rows;
        if (kind == "keyintime") {
            rows = { row("310704-120001 50", "單瓶", 0, prices[0]),
                row("310704-120001 49", "烏龍茶", 0, prices[1]) };
        } else if (kind == "name") {
            rows = { row("310704-120001 50", "單瓶", 0, prices[0]),
                row("310704-120001 50", "烏龍茶", 0, prices[1]) };
        } else if (kind == "limit") {
            rows = { row("310704-120001 50", "烏龍茶", 0, prices[0]),
                row("310704-120001 50", "烏龍茶", 2, prices[1]) };
        } else if (kind == "none") {
            rows = { row("310704-120001 50", "烏龍茶", 0, prices[0]),
                row("310704-120001 50", "烏龍茶", 0, prices[1]) };
        } else if (kind == "ms") {
            rows = { row("310704-120001 100", "單瓶", 0, prices[0]),
                row("310704-120001 99", "單瓶", 0, prices[1]) };
        } else {
            rows = { row("310704-120001 00", "烏龍茶", 0, prices[0], "M10010003", 1),
                row("310704-120001 50", "烏龍茶", 0, prices[1]) };
        }
        const StoredItem stored(rows);
        QVERIFY(!stored.marked());
        QVERIFY(stored.single());
        QCOMPARE(stored.single()->number("PSALE_PRICE"), prices[single]);
        QCOMPARE(stored.units().size() + stored.buyN().size(), size_t(1));
        QVERIFY(stored.ofQuantity(1, kind == "buyn") != nullptr);
    }

    // With WaitOnLocks, a save behind another workstation that holds the bill waits as
    // long as the lock time-out, then says so; nothing is written.
    void saveBehindAHeldBillGivesUp()
    {
        SqlConnection holder;
        holder.setParams(m_db->params());
        holder.open();
        holder.startTransaction();
        SqlQuery hold(&holder);
        hold.setText(QStringLiteral("SELECT MASTERBILLID FROM PSALE_MASTER WHERE MASTERBILLID = '")
            + kBill + QStringLiteral("' WITH LOCK"));
        hold.open();
        hold.close();

        ConnectionParams p = m_db->params();
        p.waitOnLocks = true;
        p.lockTimeoutSeconds = 1;
        SqlConnection waiting;
        waiting.setParams(p);
        waiting.open();
        SqlQuery del(&waiting), ins(&waiting);
        QElapsedTimer clock;
        clock.start();
        PromotionItem item = itemAt(90);
        item.productNumber = QStringLiteral("1003");
        try {
            writeItem(del, ins, kBill, QStringLiteral("1003"), itemRows(item));
            QFAIL("the save went through a held bill");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), billBusyMessage());
        }
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!waiting.inTransaction());
        holder.rollback();
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1003'"), "0");
        // Once the bill is free, the same save goes through.
        writeItem(del, ins, kBill, QStringLiteral("1003"), itemRows(item));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1003'"), "4");
    }
};

QTEST_GUILESS_MAIN(TestStoredItem)
#include "tst_storeditem.moc"
