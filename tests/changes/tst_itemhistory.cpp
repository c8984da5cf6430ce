// Every change on record: the fields a save, stop or resume changes, who made it and
// when, written in the same transaction as the change, on embedded databases.

#include "TestDatabase.h"

#include "changes/HistoryReader.h"
#include "store/RowValues.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QSysInfo>
#include <QTest>

#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kBill = QStringLiteral("PM203108010001");

// 1001 at 77 / 70, cost 50; a pack of six at 400; a buy-3 pack at 200.
PromotionItem baseItem()
{
    PromotionItem item;
    item.billId = kBill;
    item.periodStart = QStringLiteral("2031/08/01");
    item.periodEnd = QStringLiteral("2031/08/31");
    item.productNumber = QStringLiteral("1001");
    item.productBarcode = QStringLiteral("4710001");
    item.productName = QStringLiteral("烏龍茶");
    item.storePrice = 100;
    item.promotionPrice = 77;
    item.memberPromotion = 70;
    item.promotionCost = 50;
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = QStringLiteral("    /  /  ");
    item.itemEnd = item.itemStart;
    item.units = { { QStringLiteral("六入"), 6, 450, 400, 390, 300 } };
    item.buyN = { { QString(), 3, 300, 200, 190, 150 } };
    return item;
}

using Change = std::function<void(PromotionItem &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestItemHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    void save(const PromotionItem &item)
    {
        SqlQuery d(&m_db->connection()), i(&m_db->connection());
        writeItem(d, i, kBill, item.productNumber,
            itemRows(item, &QDateTime::currentDateTime, true), {}, QStringLiteral("save"));
    }
    // The changes of the newest change, as "row field old>new".
    QStringList newest()
    {
        SqlQuery q(&m_db->connection());
        const std::vector<HistoryEntry> all = HistoryReader::read(q, kBill);
        QStringList out;
        for (const HistoryEntry &e : all) {
            if (e.changeId != all.front().changeId)
                break;
            out << e.row + " " + e.field + " " + e.oldValue + ">" + e.newValue;
        }
        return out;
    }
    int changes()
    {
        return m_db->scalar("SELECT COUNT(DISTINCT CHANGE_ID) FROM TP_ITEM_HISTORY").toInt();
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_db->exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                                  "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/31', 'B')")
                       .arg(kBill));
    }
    void init()
    {
        m_db->exec("DELETE FROM PSALE_SUB");
        m_db->exec("DELETE FROM TP_ITEM_HISTORY");
        save(baseItem());
    }
    void cleanupTestCase() { m_db.reset(); }

    // A row's values as they are written: columns in the insert's order, a null one and
    // KEYINTIME left out, texts escaped as JSON, numbers as their shortest text; and read
    // back as they were.
    void rowValuesText_data()
    {
        QTest::addColumn<QVariant>("name"); // PROD_NAME
        QTest::addColumn<QVariant>("price"); // PSALE_PRICE
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral("\"N_QTY\":-3,\"TP_ITEM_ROW\":2}");
        QTest::newRow("plain") << QVariant(QStringLiteral("鮮奶 936ml")) << QVariant(99.0)
                               << "{\"PROD_NAME\":\"鮮奶 936ml\",\"PSALE_PRICE\":99," + tail;
        QTest::newRow("escapes") << QVariant(QStringLiteral("a\"b\\c\nd\te\rf\x01g"))
                                 << QVariant(0.1)
                                 << "{\"PROD_NAME\":\"a\\\"b\\\\c\\nd\\te\\rf\\u0001g\","
                                    "\"PSALE_PRICE\":0.1,"
                + tail;
        QTest::newRow("numbers") << QVariant(QString()) << QVariant(12345678.25)
                                 << "{\"PROD_NAME\":\"\",\"PSALE_PRICE\":12345678.25," + tail;
        QTest::newRow("large") << QVariant(QStringLiteral("x")) << QVariant(1e21)
                               << "{\"PROD_NAME\":\"x\",\"PSALE_PRICE\":1e+21," + tail;
        QTest::newRow("negative zero, a number as text")
            << QVariant(42) << QVariant(-0.0) << "{\"PROD_NAME\":\"42\",\"PSALE_PRICE\":0," + tail;
        QTest::newRow("nulls") << QVariant() << QVariant() << "{" + tail;
    }
    void rowValuesText()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, price);
        QFETCH(QString, expected);
        StoredRow row;
        row.values.assign(psaleSubColumns().size() + 1, QVariant());
        row.values[size_t(psaleSubColumnIndex("PROD_NAME"))] = name;
        row.values[size_t(psaleSubColumnIndex("PSALE_PRICE"))] = price;
        row.values[size_t(psaleSubColumnIndex("N_QTY"))] = qint64(-3);
        row.values[size_t(psaleSubColumnIndex("KEYINTIME"))] = QStringLiteral("2031/08/01");
        row.values.back() = 2;
        const QString text = RowValues::encode(row);
        QCOMPARE(text, expected);
        StoredRow back;
        QVERIFY(RowValues::decode(text, &back));
        QCOMPARE(back.text("PROD_NAME"), name.toString());
        QCOMPARE(back.value("PSALE_PRICE").isNull(), price.isNull());
        QCOMPARE(back.number("PSALE_PRICE"), price.toDouble());
        QCOMPARE(back.place(), std::optional<int>(2));
    }

    void saves_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("price of the single item")
            << Change([](PromotionItem &i) { i.promotionPrice = 66; })
            << QStringList { "item PSALE_PRICE 77>66" };
        QTest::newRow("price of a selling unit")
            << Change([](PromotionItem &i) { i.units[0].promotionPrice = 380; })
            << QStringList { "unit 6 PSALE_PRICE 400>380" };
        QTest::newRow("price of a buy-N pack")
            << Change([](PromotionItem &i) { i.buyN[0].promotionPrice = 180.5; })
            << QStringList { "buyN 3 PSALE_PRICE 200>180.5" };
        QTest::newRow("a note with a quote")
            << Change([](PromotionItem &i) { i.note = "買 'A' 送 B"; })
            << QStringList { "buyN 3 NOTE >買 'A' 送 B", "item NOTE >買 'A' 送 B",
                   "unit 6 NOTE >買 'A' 送 B" };
        QTest::newRow("nothing changed") << Change([](PromotionItem &) {}) << QStringList {};
    }
    void saves()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        const int before = changes();
        PromotionItem item = baseItem();
        change(item);
        save(item);
        if (expected.isEmpty()) {
            QCOMPARE(changes(), before); // a save that changes nothing records nothing
            return;
        }
        QCOMPARE(changes(), before + 1);
        QStringList got = newest();
        got.sort();
        QCOMPARE(got, expected);
    }

    // A buy-N row added and removed is recorded as a whole row.
    void buyNRowAddedAndRemoved()
    {
        PromotionItem item = baseItem();
        item.buyN.push_back({ QString(), 5, 500, 320, 310, 250 });
        save(item);
        QStringList added = newest();
        QVERIFY2(added.contains("buyN 5 PSALE_PRICE >320"), qPrintable(added.join('|')));
        QVERIFY(added.contains("buyN 5 TEMPPRODID >M10010005"));
        QVERIFY(!added.filter("KEYINTIME").size());
        QVERIFY(added.filter("G_PROD_ID").isEmpty()); // a field that holds nothing
        QVERIFY(added.contains("buyN 5 PLIMIT_QTY >0")); // a zero is a value
        // What every new row holds, and the history row's own bill and product, are not
        // repeated: a new row is its prices, codes and names.
        for (const char *same : { "N_QTY", "CHG_USER", "TIME_SALE", "INI_TIME", "STOP_SALE",
                 "BILL_KIND", "MASTERBILLID", "PROD_ID " })
            QVERIFY2(added.filter(same).isEmpty(), same);
        for (const QString &c : added)
            QVERIFY2(c.startsWith("buyN 5 "), qPrintable(c));
        save(baseItem());
        const QStringList removed = newest();
        QVERIFY(removed.contains("buyN 5 PSALE_PRICE 320>"));
        QCOMPARE(removed.size(), added.size());
        // A row holding something else than a new row would is recorded with it: a
        // stopped row removed.
        save(item);
        SqlQuery q(&m_db->connection());
        QCOMPARE(stopItem(q, kBill, "1001", true), 4);
        save(baseItem());
        const QStringList stoppedRemoved = newest();
        QVERIFY2(
            stoppedRemoved.contains("buyN 5 STOP_SALE Y>"), qPrintable(stoppedRemoved.join('|')));
        QCOMPARE(stoppedRemoved.filter("buyN 5 ").size(), added.size() + 1);
    }

    // A row added or removed whole is one history row holding its values (ROW_VALUES):
    // every column as stored but KEYINTIME, a quote, a backslash and a line break kept;
    // read back, the lists show its fields and page through them as before.
    void wholeRowHeldInOneHistoryRow()
    {
        PromotionItem item = baseItem();
        item.note = "買 'A' \"送\" B\\\n第二行";
        save(item);
        item.buyN.push_back({ QString(), 5, 500, 320.125, 310, 250 });
        save(item);
        const QString newest = m_db->scalar("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY");
        QCOMPARE(m_db->scalar("SELECT COUNT(*) || ' ' || MIN(FIELD_NAME) || ' ' || MIN(ITEM_ROW) "
                              "FROM TP_ITEM_HISTORY WHERE CHANGE_ID = "
                     + newest),
            QStringLiteral("1 *ADDED buyN 5"));
        StoredRow recorded;
        QVERIFY(RowValues::decode(
            m_db->scalar("SELECT ROW_VALUES FROM TP_ITEM_HISTORY WHERE CHANGE_ID = " + newest),
            &recorded));
        SqlQuery q(&m_db->connection());
        const StoredItem stored = loadStoredItem(q, kBill, "1001", true);
        const StoredRow *row = stored.buyN().back();
        for (const PsaleSubColumn &c : psaleSubColumns()) {
            if (qstrcmp(c.name, "KEYINTIME") == 0)
                QVERIFY(!recorded.value(c.name).isValid());
            else
                QVERIFY2(recorded.text(c.name) == row->text(c.name)
                        && recorded.value(c.name).isNull() == row->value(c.name).isNull(),
                    c.name);
        }
        QCOMPARE(recorded.place(), row->place());
        QCOMPARE(recorded.text("NOTE"), item.note);
        QVERIFY(!RowValues::decode("not json", &recorded));
        // The lists: the row's fields, one entry each, paged as the entries they are.
        const std::vector<HistoryEntry> all = HistoryReader::read(q, kBill);
        QVERIFY(all.size() > 10);
        QCOMPARE(all.front().row, QStringLiteral("buyN 5"));
        const auto note = std::find_if(all.begin(), all.end(),
            [](const HistoryEntry &e) { return e.field == QLatin1String("NOTE"); });
        QVERIFY(note != all.end());
        QCOMPARE(note->newValue, item.note);
        QCOMPARE(note->row, QStringLiteral("buyN 5"));
        for (int skip : { 0, 3, 9 }) {
            const std::vector<HistoryEntry> page = HistoryReader::read(q, kBill, {}, {}, 4, skip);
            QCOMPARE(page.size(), size_t(4));
            for (size_t i = 0; i < page.size(); ++i)
                QCOMPARE(page[i].field + page[i].newValue,
                    all[size_t(skip) + i].field + all[size_t(skip) + i].newValue);
        }
    }

    void stopAndResume()
    {
        SqlQuery q(&m_db->connection());
        QCOMPARE(stopItem(q, kBill, "1001", true), 3);
        QStringList stopped = newest();
        stopped.sort();
        QCOMPARE(stopped,
            (QStringList { "buyN 3 STOP_SALE N>Y", "item STOP_SALE N>Y", "unit 6 STOP_SALE N>Y" }));
        QCOMPARE(resumeItem(q, kBill, "1001", true), 3);
        QCOMPARE(newest().size(), 3);
        SqlQuery r(&m_db->connection());
        const std::vector<HistoryEntry> all = HistoryReader::read(r, kBill, "1001");
        QCOMPARE(all.front().kind, QStringLiteral("resume"));
        QCOMPARE(all.front().changeText().right(5), QStringLiteral("Y → N"));
    }

    // Who and when: the process's account and host, the connection's user, the server.
    void whoAndWhen()
    {
        PromotionItem item = baseItem();
        item.promotionPrice = 66;
        save(item);
        SqlQuery q(&m_db->connection());
        const HistoryEntry e = HistoryReader::read(q, kBill, "1001").front();
        const passwd *pw = getpwuid(geteuid());
        QCOMPARE(e.osUser, QString::fromLocal8Bit(pw->pw_name));
        QCOMPARE(e.workstation, QSysInfo::machineHostName());
        QCOMPARE(e.dbUser, QStringLiteral("SYSDBA"));
        QCOMPARE(e.kind, QStringLiteral("save"));
        QCOMPARE(e.when.left(10), QDate::currentDate().toString("yyyy/MM/dd"));
        // The whole time, to the second, as the clerk reads it.
        const QDateTime when = QDateTime::fromString(e.when, "yyyy/MM/dd HH:mm:ss");
        QVERIFY2(when.isValid(), qPrintable(e.when));
        QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(e.when));
        QCOMPARE(e.changeText(), QStringLiteral("促銷售價 77 → 66"));
        // Narrowed by product and by day.
        QVERIFY(HistoryReader::read(q, kBill, "9999").empty());
        QVERIFY(HistoryReader::read(
            q, kBill, {}, QDate::currentDate().addDays(1).toString("yyyy/MM/dd"))
                    .empty());
        QVERIFY(!HistoryReader::read(q, kBill, {}, QDate::currentDate().toString("yyyy/MM/dd"))
                     .empty());
        // A page: at most first entries after the skip newest, in the same order.
        const std::vector<HistoryEntry> all = HistoryReader::read(q, kBill);
        QVERIFY(all.size() >= 3);
        const std::vector<HistoryEntry> page = HistoryReader::read(q, kBill, {}, {}, 2, 1);
        QCOMPARE(page.size(), size_t(2));
        for (size_t i = 0; i < page.size(); ++i)
            QCOMPARE(page[i].changeText() + page[i].product,
                all[i + 1].changeText() + all[i + 1].product);
        QVERIFY(HistoryReader::read(q, kBill, {}, {}, 5, int(all.size())).empty());
        // The rest: every entry after the skip newest.
        const std::vector<HistoryEntry> rest = HistoryReader::read(q, kBill, {}, {}, 0, 1);
        QCOMPARE(rest.size(), all.size() - 1);
        QCOMPARE(rest.back().changeText(), all.back().changeText());
    }

    // All or nothing: a save the database refuses leaves neither the change nor history.
    void refusedSaveLeavesNoHistory()
    {
        m_db->exec("CREATE EXCEPTION TP_TEST_REFUSED 'refused'");
        m_db->exec("CREATE TRIGGER TP_TEST_REFUSE FOR PSALE_SUB BEFORE INSERT AS BEGIN "
                   "IF (NEW.PSALE_PRICE = 13) THEN EXCEPTION TP_TEST_REFUSED; END");
        const int before = changes();
        const QString rows = m_db->scalar("SELECT LIST(PSALE_PRICE) FROM PSALE_SUB");
        PromotionItem item = baseItem();
        item.promotionPrice = 66;
        item.buyN[0].promotionPrice = 13;
        QVERIFY_THROWS_EXCEPTION(DbError, save(item));
        QCOMPARE(changes(), before);
        QCOMPARE(m_db->scalar("SELECT LIST(PSALE_PRICE) FROM PSALE_SUB"), rows);
        m_db->exec("DROP TRIGGER TP_TEST_REFUSE");
        m_db->exec("DROP EXCEPTION TP_TEST_REFUSED");
    }
};

QTEST_GUILESS_MAIN(TestItemHistory)
#include "tst_itemhistory.moc"
