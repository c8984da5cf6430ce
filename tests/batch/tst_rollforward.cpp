// Rolling a bill forward: each code as a table of changes made to the catalogue after the
// source bill was written, the item dates in the new period, the round trip, and a plan
// that writes nothing.

#include "PromotionCatalogue.h"
#include "SheetRows.h"
#include "TestDatabase.h"

#include "batch/ImportPlan.h"
#include "batch/RollForward.h"
#include "item/StoredItem.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

namespace {

// Every test rolls from this bill, which fresh() fills; the period in the trailing comment is the
// one itemDates passes as the old period.
const QString kSource = QStringLiteral("PM202612150001"); // 2026/12/15..31

// The history kind "roll" is what forwardAndBack counts in TP_ITEM_HISTORY; fresh() switches it to
// "import" so that writing the source adds no "roll" rows.
BatchOptions options()
{
    BatchOptions o;
    o.today = QStringLiteral("2026/12/13");
    o.billPrefix = QStringLiteral("PM");
    o.historyKind = QStringLiteral("roll");
    return o;
}

// Row marks are on, as in fresh(); replace and includeStopped keep their defaults unless a test
// sets them.
RollRequest roll(const QString &from, const QString &start, const QString &end)
{
    RollRequest r;
    r.fromBill = from;
    r.periodStart = start;
    r.periodEnd = end;
    r.withRowMark = true;
    return r;
}

// "product status:code,code" of each item, notes left out.
QStringList fates(const RollPlan &plan)
{
    QStringList out;
    // One entry per plan item, in the plan's own order; an item with no codes ends in a bare
    // colon, as in "1003 accepted:".
    for (const BatchRowResult &r : plan.items) {
        QStringList codes;
        // Notes are left out so that expected lists name only the codes that decide an item's
        // fate.
        for (const Finding &f : r.reasons)
            if (f.severity != FindingSeverity::Note)
                codes << f.code;
        out << r.product + ' ' + batchStatusName(r.status) + ':' + codes.join(',');
    }
    return out;
}

} // namespace

// Each test that needs data calls fresh() for a new database, so no test sees another's changes;
// itemDates needs no database at all.
class TestRollForward : public QObject
{
    Q_OBJECT

private slots:
    void codes_data();
    void codes();
    void itemDates_data();
    void itemDates();
    void forwardAndBack();
    void planWritesNothing();

private:
    // The source bill: 1001 (cost at its standard cost, its pack of six at 50, a buy-2
    // deal, own dates 12/20..12/25), 3001 and 1003 at their standard costs.
    void fresh()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        // Fields split on '|' line up with the header; empty fields carry no value, and only the
        // first 1001 row has its own dates.
        const std::vector<SheetRow> rows
            = sheetOf({ "品號", "銷售編號", "買N數量", "促銷售價", "會員促銷", "促銷進價",
                          "開始日期", "結束日期", "備註" },
                { "1001|||8|7|2.5|2026/12/20|2026/12/25|週末", "1001|4710001-6||50|48|15",
                    "1001||2|17|16|5", "3001|||25|24|7", "1003|||12|11|0.1" });
        ImportRequest into;
        into.billId = kSource;
        into.withRowMark = true;
        ImportPlan plan = planImport(m_db->connection(), rows, into);
        // All five rows are accepted here, so any finding in codes() comes from that row's changes
        // and not from the source.
        QCOMPARE(plan.count(BatchStatus::Accepted), 5);
        BatchOptions o = options();
        o.historyKind = QStringLiteral("import");
        // The source is written with kind "import", so its rows never count among the roll's
        // history.
        applyImport(m_db->connection(), &plan, into, o);
    }
    // Each fresh() assigns a new database, and the unique_ptr releases the one before it.
    std::unique_ptr<TestDatabase> m_db;
};

void TestRollForward::codes_data()
{
    QTest::addColumn<QStringList>("changes"); // statements run after the source is written
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("includeStopped");
    QTest::addColumn<QStringList>("expected");
    // Trailing colons match fates() for items accepted with no codes.
    const QString tea = "1001 accepted:", black = "3001 accepted:", barley = "1003 accepted:";
    QTest::newRow("nothing changed")
        << QStringList {} << false << false << QStringList { barley, tea, black };
    // Only 1001's regular price moves, so only 1001 gets price-changed.
    QTest::newRow("store price") << QStringList {
        "UPDATE PRODUCT SET PSALE_PRICE = 11 WHERE PROD_ID = '1001'"
    } << false << false << QStringList { barley, "1001 findings:price-changed", black };
    QTest::newRow("pack price") << QStringList {
        "UPDATE PROD_SALE SET SAL_PRICE = 60 WHERE SAL_BARCODE = '4710001-6'"
    } << false << false << QStringList { barley, "1001 findings:price-changed", black };
    QTest::newRow("cost") << QStringList {
        "UPDATE PRODUCT SET STD_COST = 7.5 WHERE PROD_ID = '3001'"
    } << false << false << QStringList { barley, tea, "3001 findings:cost-changed" };
    QTest::newRow("product deleted")
        << QStringList { "DELETE FROM PRODUCT WHERE PROD_ID = '1003'" } << false << false
        << QStringList { "1003 rejected:product-gone", tea, black };
    // 3001 loses its 12-pack and gains a 6-pack in the catalogue, so both codes appear, pack-new
    // first.
    QTest::newRow("pack deleted and one added")
        << QStringList { "DELETE FROM PROD_SALE WHERE SAL_BARCODE = '4710003-12'",
               "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_PRICE, "
               "VIP_PRICE) VALUES ('3001', '4710003-6', '半打', 6, 160, 150)" }
        << false << false << QStringList { barley, tea, "3001 findings:pack-new,pack-gone" };
    // The target has the same 2027/01/01..17 period that codes() rolls into, and held puts 1003 in
    // it; without replace 1003 is rejected as in-bill, with replace it is accepted.
    const QString target = "INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                           "VALUES ('PM202701010001', '2027/01/01', '2027/01/17', 'B')";
    const QString held = "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PACK_QTY, PSALE_PRICE, "
                         "STOP_SALE, BILL_KIND) VALUES ('PM202701010001', '1003', 1, 9, 'N', 'B')";
    QTest::newRow("already in the target") << QStringList { target, held } << false << false
                                           << QStringList { "1003 rejected:in-bill", tea, black };
    QTest::newRow("already in the target, replacing")
        << QStringList { target, held } << true << false << QStringList { barley, tea, black };
    // Raising the member price of 3001's row 0 to 26, above its promotion price of 25, gives
    // member-above-price.
    QTest::newRow("members charged more in the source")
        << QStringList { "UPDATE PSALE_SUB SET VIP_PRICE = 26 WHERE PROD_ID = '3001' AND "
                         "TP_ITEM_ROW = 0" }
        << false << false << QStringList { barley, tea, "3001 findings:member-above-price" };
    // Stopped items are rejected unless includeStopped is set; codes() then checks that the
    // written copy has STOP_SALE 'N'.
    const QString stop = "UPDATE PSALE_SUB SET STOP_SALE = 'Y' WHERE PROD_ID = '3001'";
    QTest::newRow("stopped") << QStringList { stop } << false << false
                             << QStringList { barley, tea, "3001 rejected:stopped" };
    QTest::newRow("stopped, included")
        << QStringList { stop } << false << true << QStringList { barley, tea, black };
    // PX1 runs 2027/01/10..20, inside the target period, and holds 3001, so 3001 gets an overlap
    // finding.
    QTest::newRow("overlapping another bill")
        << QStringList { "INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, BILL_KIND) "
                         "VALUES ('PX1', '2027/01/10', '2027/01/20', 'B')",
               "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PACK_QTY, PSALE_PRICE, STOP_SALE, "
               "BILL_KIND, TP_ITEM_ROW) VALUES ('PX1', '3001', 1, 20, 'N', 'B', 0)" }
        << false << false << QStringList { barley, tea, "3001 findings:overlap" };
}

void TestRollForward::codes()
{
    fresh();
    QFETCH(QStringList, changes);
    QFETCH(bool, replace);
    QFETCH(bool, includeStopped);
    QFETCH(QStringList, expected);
    // Changes run after the source is written and before planning, so the plan sees the catalogue
    // as it stands now.
    for (const QString &sql : changes)
        m_db->exec(sql);
    RollRequest request = roll(kSource, "2027/01/01", "2027/01/17");
    request.replace = replace;
    request.includeStopped = includeStopped;
    RollPlan plan = planRoll(m_db->connection(), request);
    // An empty problem means the roll as a whole was not refused; fates are then judged item by
    // item.
    QCOMPARE(plan.problem, QString());
    // Only expected is sorted, so the plan must list items in product order: 1001, 1003, 3001.
    expected.sort();
    QCOMPARE(fates(plan), expected);
    // Every finding must carry a message as well as a code.
    for (const BatchRowResult &r : plan.items)
        for (const Finding &f : r.reasons)
            QVERIFY2(!f.text.isEmpty(), qPrintable(f.code));
    // Written: exactly the items not rejected, with today's regular prices.
    const BatchResult result = applyRoll(m_db->connection(), &plan, request, options());
    // Rejected items are never written; accepted items and items with findings are.
    QCOMPARE(result.written, plan.count(BatchStatus::Accepted) + plan.count(BatchStatus::Findings));
    SqlQuery q(&m_db->connection());
    for (const BatchRowResult &r : plan.items) {
        const StoredItem item = loadStoredItem(q, result.billId, r.product, true);
        if (r.status == BatchStatus::Rejected) {
            // An in-bill item already has its held row in the target, so only other rejections
            // must leave nothing there.
            if (!r.reasons.empty() && r.reasons.front().code != "in-bill")
                QVERIFY2(item.isEmpty(), qPrintable(r.product));
            continue;
        }
        QCOMPARE(item.single()->text("STOP_SALE"), QString("N"));
        // The regular price written is the catalogue's current one; in the "store price" row that
        // is 11.
        QCOMPARE(item.single()->number("OLD_PRICE"),
            m_db->scalar("SELECT PSALE_PRICE FROM PRODUCT WHERE PROD_ID = '" + r.product + "'")
                .toDouble());
        // Units follow the catalogue without barcodes starting with 'M'; in "pack deleted and one
        // added" 3001 gets the new 6-pack and not the 12-pack.
        QCOMPARE(item.units().size(),
            size_t(m_db->scalar("SELECT COUNT(*) FROM PROD_SALE WHERE PROD_ID = '" + r.product
                           + "' AND LEFT(SAL_BARCODE, 1) <> 'M'")
                       .toInt()));
        for (const StoredRow *unit : item.units())
            QCOMPARE(unit->number("OLD_PRICE"),
                m_db->scalar("SELECT SAL_PRICE FROM PROD_SALE WHERE PROD_ID = '" + r.product
                        + "' AND PACK_QTY = " + unit->text("PACK_QTY"))
                    .toDouble());
    }
    // The pack price that changed keeps the promotion price of the source.
    if (QByteArray(QTest::currentDataTag()) == "pack price") {
        const StoredItem tea = loadStoredItem(q, result.billId, "1001", true);
        QCOMPARE(tea.ofQuantity(6, false)->number("PSALE_PRICE"), 50.0);
        QCOMPARE(tea.ofQuantity(6, false)->number("OLD_PRICE"), 60.0);
    }
}

void TestRollForward::itemDates_data()
{
    QTest::addColumn<QString>("itemStart");
    QTest::addColumn<QString>("itemEnd");
    QTest::addColumn<QString>("expected");
    // From 2026/12/15..31 to 2027/01/05..20 (21 days later, 16 days long).
    QTest::newRow("the period") << "2026/12/15"
                                << "2026/12/31"
                                << "2027/01/05..2027/01/20";
    // Blank dates mean the item runs over the whole new period.
    QTest::newRow("none") << "    /  /  "
                          << "    /  /  "
                          << "2027/01/05..2027/01/20";
    // The shift is 21 days: 12/16 becomes 01/06 and 12/20 becomes 01/10.
    QTest::newRow("inside") << "2026/12/16"
                            << "2026/12/20"
                            << "2027/01/06..2027/01/10";
    // 12/25 + 21 gives 01/15, but 12/31 + 21 gives 01/21, past the new end, so the end is cut to
    // 01/20.
    QTest::newRow("moved past the end") << "2026/12/25"
                                        << "2026/12/31"
                                        << "2027/01/15..2027/01/20";
    // Dates wholly outside the old period fall back to the whole new period.
    QTest::newRow("wholly outside") << "2027/02/01"
                                    << "2027/02/05"
                                    << "2027/01/05..2027/01/20";
}

void TestRollForward::itemDates()
{
    QFETCH(QString, itemStart);
    QFETCH(QString, itemEnd);
    QFETCH(QString, expected);
    // The arguments are the item's dates, the old period, then the new period.
    const MovedDates moved
        = moveItemDates(itemStart, itemEnd, "2026/12/15", "2026/12/31", "2027/01/05", "2027/01/20");
    QCOMPARE(moved.start + ".." + moved.end, expected);
}

void TestRollForward::forwardAndBack()
{
    fresh();
    // One text per bill, its rows ordered by product and row mark and joined by " / ", each row's
    // fields joined by ':' with a null note as empty; equal texts mean equal bill contents.
    const auto values = [&](const QString &bill) {
        return m_db->scalar("SELECT LIST(V, ' / ') FROM (SELECT PROD_ID || ':' || PACK_QTY || ':' "
                            "|| PSALE_PRICE || ':' || VIP_PRICE || ':' || NEW_COST || ':' || "
                            "VNEW_COST || ':' || PLIMIT_QTY || ':' || SEC_DIS || ':' || "
                            "COALESCE(NOTE, '') || ':' || PINI_DATE || ':' || PEND_DATE AS V "
                            "FROM PSALE_SUB WHERE MASTERBILLID = '"
            + bill + "' ORDER BY PROD_ID, TP_ITEM_ROW)");
    };
    const QString before = values(kSource);
    // 2027/01/15 is 31 days after 2026/12/15, which sets the shift for 1001's own dates.
    RollRequest forward = roll(kSource, "2027/01/15", "2027/01/31");
    RollPlan there = planRoll(m_db->connection(), forward);
    const BatchResult written = applyRoll(m_db->connection(), &there, forward, options());
    QVERIFY(written.billCreated);
    // Three items, one per product, although the source has five rows.
    QCOMPARE(written.written, 3);
    // The own dates 12/20..25 moved as far as the period's start (31 days).
    QVERIFY2(values(written.billId).startsWith("1001:1.000000000000000:8.000000000000000:7.0"),
        qPrintable(values(written.billId)));
    QVERIFY(values(written.billId).contains(":N:週末:2027/01/20:2027/01/25 / "));
    // Replace is needed because kSource still holds all three items, which would otherwise be
    // rejected as in-bill.
    RollRequest back = roll(written.billId, "2026/12/15", "2026/12/31");
    back.replace = true;
    RollPlan home = planRoll(m_db->connection(), back);
    // Planning finds the existing bill over the source period and targets it instead of opening a
    // new one.
    QCOMPARE(home.billId, kSource);
    applyRoll(m_db->connection(), &home, back, options());
    // The round trip must restore every field exactly, own dates and note included.
    QCOMPARE(values(kSource), before);
    // The roll forward is one change on record, of kind "roll", for its three items; the
    // roll back changed nothing, and recorded nothing.
    QCOMPARE(
        m_db->scalar("SELECT COUNT(DISTINCT CHANGE_ID) || ' ' || COUNT(DISTINCT PROD_ID) || ' ' "
                     "|| MIN(MASTERBILLID) FROM TP_ITEM_HISTORY WHERE CHANGE_KIND = 'roll'"),
        QString("1 3 ") + written.billId);
    // A new period that is none is refused as a whole, with the period bar's message.
    const RollPlan reversed
        = planRoll(m_db->connection(), roll(kSource, "2027/01/31", "2027/01/15"));
    QCOMPARE(reversed.problem, QString("日期格式輸入錯誤..! (開始日期晚於終止日期)"));
    QVERIFY(reversed.items.empty());
    QVERIFY(reversed.writes.empty());
    // A month without its leading zero is a format error, with the shorter message.
    QCOMPARE(planRoll(m_db->connection(), roll(kSource, "2027/1/15", "2027/01/31")).problem,
        QString("日期格式輸入錯誤..!"));
    // Rolling a bill onto its own period is refused.
    QVERIFY(
        !planRoll(m_db->connection(), roll(kSource, "2026/12/15", "2026/12/31")).problem.isEmpty());
    // An unknown source bill throws rather than returning a problem.
    QVERIFY_THROWS_EXCEPTION(
        DbError, planRoll(m_db->connection(), roll("PM209901010001", "2027/01/01", "2027/01/02")));
}

void TestRollForward::planWritesNothing()
{
    fresh();
    const auto state = [&] {
        // RDB$DATABASE has one row, so the query returns one text of four counts, TEMP_PSALEID
        // included, so that a bill number taken at planning would show.
        return m_db->scalar("SELECT (SELECT COUNT(*) FROM PSALE_MASTER) || ' ' || (SELECT COUNT(*) "
                            "FROM PSALE_SUB) || ' ' || (SELECT COUNT(*) FROM TEMP_PSALEID) || ' ' "
                            "|| (SELECT COUNT(*) FROM TP_ITEM_HISTORY) FROM RDB$DATABASE");
    };
    const QString before = state();
    const RollPlan plan = planRoll(m_db->connection(), roll(kSource, "2027/03/01", "2027/03/31"));
    // One write per product; no bill number is given until the apply.
    QCOMPARE(plan.writes.size(), size_t(3));
    QCOMPARE(plan.billId, QString());
    QCOMPARE(state(), before);
    // Planning must leave no transaction open.
    QVERIFY(!m_db->connection().inTransaction());
}

QTEST_GUILESS_MAIN(TestRollForward)
#include "tst_rollforward.moc"
