// The checks of a promotion item and of a whole bill: each code's rule as a table of
// cases on a typed item, and the overlaps with other bills on an embedded database.

#include "TestDatabase.h"

#include "item/BillCheck.h"
#include "item/ItemChecks.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Period 2031/08/01..31; 100 / 95 regular, 80 / 75 promotion, cost 50; a pack of six
// (550 / 520 regular, 450 / 440 promotion, cost 300) and a buy-3 pack at 240 / 230.
PromotionItem cleanItem(
    const QString &bill = QStringLiteral("B0"), const QString &product = QStringLiteral("1001"))
{
    PromotionItem item;
    item.billId = bill;
    item.periodStart = QStringLiteral("2031/08/01");
    item.periodEnd = QStringLiteral("2031/08/31");
    item.productNumber = product;
    item.productBarcode = QStringLiteral("4710001");
    item.productName = QStringLiteral("烏龍茶");
    item.storePrice = 100;
    item.memberPrice = 95;
    item.promotionPrice = 80;
    item.memberPromotion = 75;
    item.promotionCost = 50;
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = QStringLiteral("    /  /  ");
    item.itemEnd = QStringLiteral("    /  /  ");
    PromotionPack six;
    six.name = QStringLiteral("六入");
    six.sellingCode = QStringLiteral("4710001-6");
    six.quantity = 6;
    six.regularPrice = 550;
    six.regularMember = 520;
    six.promotionPrice = 450;
    six.memberPromotion = 440;
    six.promotionCost = 300;
    item.units = { six };
    PromotionPack three;
    three.quantity = 3;
    three.promotionPrice = 240;
    three.memberPromotion = 230;
    three.promotionCost = 150;
    item.buyN = { three };
    return item;
}

using Change = std::function<void(PromotionItem &)>;

QStringList codes(const std::vector<Finding> &findings)
{
    QStringList out;
    for (const Finding &f : findings)
        out << (f.pack.isEmpty() ? f.code : f.code + "@" + f.pack);
    return out;
}

void addBill(TestDatabase &db, const QString &bill, const QString &start, const QString &end,
    const QString &kind = QStringLiteral("B"))
{
    db.exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                           "VALUES ('%1', '%2', '%3', '%4')")
                .arg(bill, start, end, kind));
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestItemChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // Builds the item's rows with itemRows, stamped from the current time, and writes them with
    // writeItem under the item's own bill and product. Several tests call it, and the rows it
    // saves stay in the shared database for every later test.
    void save(const PromotionItem &item)
    {
        SqlQuery d(&m_db->connection()), i(&m_db->connection());
        writeItem(d, i, item.billId, item.productNumber,
            itemRows(item, &QDateTime::currentDateTime, true));
    }
    // An item of product 1001 in bill, its own dates start..end (empty: the period's).
    void saveOther(
        const QString &bill, double price, const QString &start = {}, const QString &end = {})
    {
        // Each other bill's copy differs from cleanItem only in its bill, its promotion price and
        // optionally its own dates. That makes the price, 71 to 77, identify the bill, as overlaps
        // checks with 72 for B2.
        PromotionItem item = cleanItem(bill);
        item.promotionPrice = price;
        // Both own dates are set together. Giving only a start would leave the end as the blank
        // mask.
        if (!start.isEmpty()) {
            item.itemStart = start;
            item.itemEnd = end;
        }
        save(item);
    }

private slots:
    // Each row is a change applied to a fresh cleanItem and the codes expected from
    // checkItemValues, in order. Order and duplicates count, since codes() keeps both.
    void values_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        const auto row
            = [](const char *name, Change c, QStringList e) { QTest::newRow(name) << c << e; };
        // The baseline passes every rule: 80 is above cost 50 and at most 100, 75 is at most 80
        // and 95, and the pack of six and the buy-3 pack pass the same way.
        row("clean", [](PromotionItem &) {}, {});
        // Lowering 促銷售價 alone below 會員促銷 (75) also charges members more.
        row("price at cost", [](PromotionItem &i) { i.promotionPrice = 50; },
            { "below-cost", "member-above-price" });
        row("price below cost", [](PromotionItem &i) { i.promotionPrice = 40; },
            { "below-cost", "member-above-price" });
        // 49 is below cost 50, but 49 is still not above the promotion price 80, so no member
        // warning.
        row("member promotion below cost", [](PromotionItem &i) { i.memberPromotion = 49; },
            { "below-cost" });
        row("a cent above cost", [](PromotionItem &i) { i.promotionPrice = 50.01; },
            { "member-above-price" });
        // A selling unit is compared with its own pack cost 300, not six times the item's cost.
        // Its member promotion 440 is then above the new 300.
        row("selling unit at its pack cost",
            [](PromotionItem &i) { i.units[0].promotionPrice = 300; },
            { "below-cost@4710001-6", "member-above-price@4710001-6" });
        row("selling unit's member price below",
            [](PromotionItem &i) { i.units[0].memberPromotion = 1; }, { "below-cost@4710001-6" });
        // The buy-N pack's price 150 equals 3 x the item's cost 50, which is reported as below
        // cost. The member promotion 230 is above 150.
        row("buy-N at N x cost", [](PromotionItem &i) { i.buyN[0].promotionPrice = 150; },
            { "below-cost@3", "member-above-price@3" });
        row("buy-N above N x cost", [](PromotionItem &i) { i.buyN[0].promotionPrice = 151; },
            { "member-above-price@3" });
        // With cost 81 the item's 80 and 75 both fall below it. The buy-N pack is compared with 3
        // x 81 = 243, so 240 and 230 both fall below it too. The pack of six keeps its own cost
        // 300, so it is not reported.
        row("cost raised above the prices", [](PromotionItem &i) { i.promotionCost = 81; },
            { "below-cost", "below-cost", "below-cost@3", "below-cost@3" });
        // 101 is above the store price 100. The next row shows that an equal price passes.
        row("price above the store price", [](PromotionItem &i) { i.promotionPrice = 101; },
            { "above-regular" });
        row("price at the store price", [](PromotionItem &i) { i.promotionPrice = 100; }, {});
        // 96 is above the member price 95 (above-regular) and above the promotion price 80
        // (member-above-price).
        row("member promotion above the member price",
            [](PromotionItem &i) { i.memberPromotion = 96; },
            { "above-regular", "member-above-price" });
        // A selling unit's limits are its own pack prices, here 550 and 520.
        row("selling unit above its pack price",
            [](PromotionItem &i) { i.units[0].promotionPrice = 551; },
            { "above-regular@4710001-6" });
        row("selling unit above its pack member price",
            [](PromotionItem &i) { i.units[0].memberPromotion = 521; },
            { "above-regular@4710001-6", "member-above-price@4710001-6" });
        // The buy-N limit is 3 x the store price 100 = 300, so 301 is reported.
        row("buy-N above N x the store price",
            [](PromotionItem &i) { i.buyN[0].promotionPrice = 301; }, { "above-regular@3" });
        // A store price of 0 turns the comparison off: 120 is not reported. Member promotion 75 is
        // still below 120.
        row("no regular price to compare with",
            [](PromotionItem &i) {
                i.storePrice = 0;
                i.promotionPrice = 120;
            },
            {});
        // With no packs, only the item's own findings remain.
        row("product without packs",
            [](PromotionItem &i) {
                i.units.clear();
                i.buyN.clear();
                i.promotionPrice = 40;
            },
            { "below-cost", "member-above-price" });
        // Members charged more than guests: the item, a selling unit, a buy-N pack.
        row("member promotion at the price", [](PromotionItem &i) { i.memberPromotion = 80; }, {});
        row("member promotion a cent above the price",
            [](PromotionItem &i) { i.memberPromotion = 80.01; }, { "member-above-price" });
        row("selling unit's member promotion above its price",
            [](PromotionItem &i) { i.units[0].memberPromotion = 451; },
            { "member-above-price@4710001-6" });
        row("buy-N's member promotion above its price",
            [](PromotionItem &i) { i.buyN[0].memberPromotion = 241; }, { "member-above-price@3" });
        // Own dates may lie anywhere inside the period, ends included.
        row("own dates inside",
            [](PromotionItem &i) {
                i.itemStart = "2031/08/05";
                i.itemEnd = "2031/08/10";
            },
            {});
        row("own dates on the period's ends",
            [](PromotionItem &i) {
                i.itemStart = "2031/08/01";
                i.itemEnd = "2031/08/31";
            },
            {});
        // Own dates that reach outside the period give outside-period, a warning, not an error.
        row("own dates reach before",
            [](PromotionItem &i) {
                i.itemStart = "2031/07/31";
                i.itemEnd = "2031/08/10";
            },
            { "outside-period" });
        row("own dates reach after",
            [](PromotionItem &i) {
                i.itemStart = "2031/08/10";
                i.itemEnd = "2031/09/01";
            },
            { "outside-period" });
        // A half-typed own date gives bad-date alone, with no outside-period check on it.
        row("own date incomplete",
            [](PromotionItem &i) {
                i.itemStart = "2031/08/  ";
                i.itemEnd = "2031/08/10";
            },
            { "bad-date" });
        // The start stays the blank mask while the end is set, so own dates must be both given or
        // both blank.
        row("one own date empty", [](PromotionItem &i) { i.itemEnd = "2031/08/10"; },
            { "bad-date" });
        row("own start after end",
            [](PromotionItem &i) {
                i.itemStart = "2031/08/10";
                i.itemEnd = "2031/08/05";
            },
            { "bad-date" });
        // A day that does not exist in the calendar is bad-date even though the format matches.
        row("no such day",
            [](PromotionItem &i) {
                i.itemStart = "2031/02/30";
                i.itemEnd = "2031/08/05";
            },
            { "bad-date" });
        // The period's dates need two-digit month and day; "8/1" fails.
        row("period date incomplete", [](PromotionItem &i) { i.periodStart = "2031/8/1"; },
            { "bad-date" });
        row("period reversed",
            [](PromotionItem &i) {
                i.periodStart = "2031/09/01";
                i.periodEnd = "2031/08/01";
            },
            { "bad-date" });
    }
    // Besides the codes, each finding must carry text and the item's bill and product. Its
    // severity is Warning for above-regular, outside-period and member-above-price, and Error for
    // every other code here.
    void values()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        PromotionItem item = cleanItem();
        change(item);
        const std::vector<Finding> found = checkItemValues(item);
        QCOMPARE(codes(found), expected);
        for (const Finding &f : found) {
            QVERIFY(!f.text.isEmpty());
            QCOMPARE(f.billId, QStringLiteral("B0"));
            QCOMPARE(f.product, QStringLiteral("1001"));
            QCOMPARE(f.severity,
                f.code == "above-regular" || f.code == "outside-period"
                        || f.code == "member-above-price"
                    ? FindingSeverity::Warning
                    : FindingSeverity::Error);
        }
    }

    // What the notice says of members charged more, with the two prices.
    void memberAbovePriceTexts()
    {
        // The three member prices are raised just above their guest prices, so exactly three
        // member-above-price findings come out in order: the item, the selling unit named by its
        // selling code, then the buy-N pack named by its quantity. Each finding's value is the
        // member price and its limit the guest price.
        PromotionItem item = cleanItem();
        item.memberPromotion = 90;
        item.units[0].memberPromotion = 460;
        item.buyN[0].memberPromotion = 250;
        QStringList texts;
        for (const Finding &f : checkItemValues(item)) {
            QCOMPARE(f.code, QStringLiteral("member-above-price"));
            texts << f.text + QStringLiteral(" (%1 > %2)").arg(f.value).arg(f.limit);
        }
        QCOMPARE(texts,
            (QStringList { "會員促銷 90 高於促銷售價 80 (90 > 80)",
                "包裝 4710001-6 會員促銷 460 高於促銷價 450 (460 > 450)",
                "買3優惠 會員促銷 250 高於促銷價 240 (250 > 240)" }));
    }

    // One database serves every test in this class. The bills and rows set up here are what
    // overlaps and both whole-bill tests expect, so changing a bill's dates changes their expected
    // lists.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        addBill(*m_db, "B0", "2031/08/01", "2031/08/31");
        addBill(*m_db, "B1", "2031/08/31", "2031/09/30"); // touches the last day
        addBill(*m_db, "B2", "2031/08/10", "2031/08/12"); // inside
        addBill(*m_db, "B3", "2031/09/01", "2031/09/30"); // after
        addBill(*m_db, "B4", "2031/08/01", "2031/08/31"); // stopped below
        addBill(*m_db, "B5", "2031/08/01", "2031/08/31", "A"); // another kind
        addBill(*m_db, "B6", "2031/09/01", "2031/09/30"); // its item's own dates reach back
        addBill(*m_db, "B7", "2031/07/01", "2031/07/31"); // before
        // Every other bill gets product 1001 at its own price, with no own dates except B6.
        saveOther("B1", 71);
        saveOther("B2", 72);
        saveOther("B3", 73);
        saveOther("B4", 74);
        saveOther("B5", 75);
        saveOther("B6", 76, "2031/08/20", "2031/09/05");
        saveOther("B7", 77);
        // B4 has the same dates as B0, but its stopped item never appears in any expected overlap
        // list.
        SqlQuery stop(&m_db->connection());
        stopItem(stop, "B4", "1001");
        // Another product of this bill and of B2: no concern of 1001's.
        PromotionItem tea = cleanItem("B2", "2002");
        save(tea);
    }
    void cleanupTestCase() { m_db.reset(); }

    // The other bills are expected in bill order. Over the period 08/01..31: B1 shares the 31st,
    // B2 lies inside, and B6's own dates start 08/20. B3 starts 09/01, B4 is stopped, B5 is of
    // another kind and B7 ends 07/31. Own dates 08/01..09 end before B2's 10th; 08/13..20 meet B6
    // only on its own start 08/20, not its period.
    void overlaps_data()
    {
        QTest::addColumn<QString>("start"); // the item's own dates ("": the period's)
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("bills");
        QTest::newRow("the period") << ""
                                    << "" << QStringList { "B1", "B2", "B6" };
        QTest::newRow("own dates before the others") << "2031/08/01"
                                                     << "2031/08/09" << QStringList {};
        QTest::newRow("own dates on one day of B2") << "2031/08/12"
                                                    << "2031/08/12" << QStringList { "B2" };
        QTest::newRow("own dates reach B6's own") << "2031/08/13"
                                                  << "2031/08/20" << QStringList { "B6" };
    }
    void overlaps()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, bills);
        PromotionItem item = cleanItem();
        if (!start.isEmpty()) {
            item.itemStart = start;
            item.itemEnd = end;
        }
        SqlQuery q(&m_db->connection());
        // The item is built in memory, not saved; only the rows saved in initTestCase are
        // searched.
        const std::vector<Finding> found = findOverlaps(q, item, true);
        QStringList others;
        for (const Finding &f : found) {
            QCOMPARE(f.code, QStringLiteral("overlap"));
            QCOMPARE(f.severity, FindingSeverity::Error);
            others << f.otherBill;
            QVERIFY(f.text.contains(f.otherBill));
            QVERIFY2(f.text.contains("重疊"), qPrintable(f.text));
        }
        QCOMPARE(others, bills);
        // Only the row with own dates on 08/12 lists B2 first. Its other price is the 72 given by
        // saveOther, and its start is B2's period start, since that item has no own dates.
        if (!found.empty() && found.front().otherBill == "B2") {
            QCOMPARE(found.front().otherPrice, 72.0);
            QCOMPARE(found.front().otherStart, QStringLiteral("2031/08/10"));
        }
        // Without the row mark the same rows give the same answer.
        QCOMPARE(codes(findOverlaps(q, item, false)), codes(found));
    }

    // The whole bill: every item checked against today's prices and the other bills.
    void wholeBill()
    {
        // Two items are saved into B0. Product 1001 is priced 40, below cost 50 and below the
        // member promotion 75. Product 2002's pack of six is priced 600, above 550.
        PromotionItem mine = cleanItem("B0");
        mine.promotionPrice = 40; // below cost
        save(mine);
        PromotionItem other = cleanItem("B0", "2002");
        other.units[0].promotionPrice = 600; // above its pack price
        save(other);
        const BillCheck check = checkBill(m_db->connection(), "B0", true);
        // Findings come product by product, each product's overlaps first, then its value
        // findings.
        QCOMPARE(check.items, 2);
        QCOMPARE(check.periodStart, QStringLiteral("2031/08/01"));
        QStringList found;
        for (const Finding &f : check.findings)
            found << f.product + ":"
                    + (f.otherBill.isEmpty() ? f.code : f.code + "@" + f.otherBill);
        // Product 1001 overlaps B1, B2 and B6; 2002 overlaps B2. The packs' regular prices
        // come from the catalogue, which this database does not have: the stored ones.
        QCOMPARE(found,
            (QStringList { "1001:overlap@B1", "1001:overlap@B2", "1001:overlap@B6",
                "1001:below-cost", "1001:member-above-price", "2002:overlap@B2",
                "2002:above-regular" }));
        // Stopped, 2002 overlaps nothing; its prices are still checked.
        SqlQuery stop(&m_db->connection());
        // Stopping 2002 in B0 removes its overlap with B2 but keeps its price finding. Product
        // 1001's three overlaps are unchanged.
        stopItem(stop, "B0", "2002");
        found.clear();
        for (const Finding &f : checkBill(m_db->connection(), "B0", true).findings)
            found << f.product + ":" + f.code;
        QCOMPARE(found,
            (QStringList { "1001:overlap", "1001:overlap", "1001:overlap", "1001:below-cost",
                "1001:member-above-price", "2002:above-regular" }));
        // An unknown bill throws DbError with the noSuchBillMessage text instead of returning an
        // empty check.
        try {
            checkBill(m_db->connection(), "NOPE", true);
            QFAIL("a bill that does not exist was checked");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), noSuchBillMessage("NOPE"));
        }
        // No transaction may stay open after the checks, the failing one included.
        QVERIFY(!m_db->connection().inTransaction());
    }

    // The other bills are read for the days the bill's items run on, not its period: an
    // item whose own dates lie before its period still meets B7, and nothing of September.
    void wholeBillReachesPastItsPeriod()
    {
        // B8's period is October, but its item's own dates 07/20..25 fall inside B7's July period.
        // B8 and its item remain in the database for any later test.
        addBill(*m_db, "B8", "2031/10/01", "2031/10/31");
        PromotionItem early = cleanItem("B8");
        early.itemStart = QStringLiteral("2031/07/20");
        early.itemEnd = QStringLiteral("2031/07/25");
        save(early);
        QStringList overlapping;
        for (const Finding &f : checkBill(m_db->connection(), "B8", true).findings)
            if (f.code == QLatin1String("overlap"))
                overlapping << f.otherBill;
        QCOMPARE(overlapping, QStringList { "B7" });
    }

    // severity is left at its default and is written as "warning". Unset fields are left empty in
    // the row, and 40 and 50 are written without decimals.
    void csvOfFindings()
    {
        Finding f;
        f.code = "below-cost";
        f.billId = "B0";
        f.product = "1001";
        f.value = 40;
        f.limit = 50;
        f.text = "促銷售價 40, \"很低\"";
        const QByteArray csv = findingsCsv({ f });
        // The output begins with three fixed bytes ahead of the header row.
        QVERIFY(csv.startsWith("\xEF\xBB\xBFseverity,code,bill,"));
        // The text holding a comma and quotes is wrapped in quotes with each inner quote doubled,
        // and the row ends in CR LF.
        QVERIFY(csv.contains(QStringLiteral(
            "warning,below-cost,B0,1001,,,,,,40,50,\"促銷售價 40, \"\"很低\"\"\"\r\n")
                                 .toUtf8()));
    }
};

// The test class is declared in this .cpp, so the moc file for its Q_OBJECT is included here. The
// test runs without a GUI application.
QTEST_GUILESS_MAIN(TestItemChecks)
#include "tst_itemchecks.moc"
