// Importing a buyer's sheet: each row's fate and reasons as a table of small files, the
// items an accepted file makes, and writing them all or nothing into a bill or a new
// period.

#include "PromotionCatalogue.h"
#include "SheetRows.h"
#include "TestDatabase.h"

#include "item/DatabaseCapabilities.h"
#include "batch/BillExport.h"
#include "batch/ImportPlan.h"
#include "batch/ImportValues.h"
#include "item/Period.h"
#include "item/StoredItem.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

namespace {

// Tests the planning and writing of a promotion-sheet import against a test database that is
// freshly loaded with the promotion catalogue for each test. Row texts separate their cells with
// '|' and fill the kHeader columns in order, so "1001|||8|7|3" puts 8 under the fourth header.
// planImport reads the sheet and returns one status with reasons for each row, the items assembled
// from accepted rows, and any problem with the file as a whole, all without writing. applyImport
// then writes a plan into an existing bill or a newly numbered period, and the tests check through
// SQL that a failure leaves no rows, bill numbers, history or open transaction. The small helpers
// turn plans into comparable strings and fix the request and option values, so expectations stay
// short.
const QStringList kHeader { "品號", "銷售編號", "買N數量", "促銷售價", "會員促銷", "促銷進價",
    "促銷限購", "會員續折", "開始日期", "結束日期", "備註" };

// Wraps sheetOf with the standard eleven-column header, so a test only lists its data rows.
std::vector<SheetRow> sheet(const QStringList &rows)
{
    return sheetOf(kHeader, rows);
}

// "status:code,code" for each row; notes left out unless asked.
QStringList fates(const ImportPlan &plan, bool withNotes = false)
{
    QStringList out;
    for (const BatchRowResult &r : plan.rows) {
        QStringList codes;
        // Notes are dropped by default, because harmless readings such as a thousands separator
        // would otherwise clutter every expectation. completeItems asks for them to see
        // "number-read".
        for (const Finding &f : r.reasons)
            if (withNotes || f.severity != FindingSeverity::Note)
                codes << f.code;
        out << batchStatusName(r.status) + ':' + codes.join(',');
    }
    return out;
}

// Builds a request that targets an existing bill. When replace is true, products already in the
// bill are accepted and rewritten rather than rejected as in-bill.
ImportRequest intoBill(const QString &bill, bool replace = false)
{
    ImportRequest r;
    r.billId = bill;
    r.replace = replace;
    r.withRowMark = true;
    return r;
}

// Builds a request for a new period with no bill. The bill number is assigned only by applyImport,
// which is why plan.billId stays empty.
ImportRequest intoPeriod(const QString &start, const QString &end)
{
    ImportRequest r;
    r.periodStart = start;
    r.periodEnd = end;
    r.withRowMark = true;
    return r;
}

// Fixes today's date and the prefix, so a new bill's number is predictable: prefix "PM" plus the
// date's digits plus a sequence gives the expected PM202612130001. historyKind is the value that
// applyIntoNewPeriod finds as the change kind in TP_ITEM_HISTORY.
BatchOptions options()
{
    BatchOptions o;
    o.today = QStringLiteral("2026/12/13");
    o.billPrefix = QStringLiteral("PM");
    o.historyKind = QStringLiteral("import");
    return o;
}

} // namespace

// Each slot with a _data partner is run once per row of that table. Slots that touch the database
// call fresh() first, so no test sees another test's writes.
class TestImportPlan : public QObject
{
    Q_OBJECT

private slots:
    void cellValues_data();
    void cellValues();
    void rowFates_data();
    void rowFates();
    void completeItems();
    void priceAloneIsTheMembers_data();
    void priceAloneIsTheMembers();
    void periodRefusedWhole_data();
    void periodRefusedWhole();
    void fileProblems();
    void applyIntoNewPeriod();
    void applyAllOrNothing_data();
    void applyAllOrNothing();
    void replacingTwiceIsImportingOnce();
    void hostileTexts();
    void exportImportsBack();
    void billChangedSinceThePreview();

private:
    void fresh()
    {
        // Replaces any earlier database, so each call starts from the same catalogue. The QVERIFY2
        // returns from fresh() on failure, which leaves the catalogue unloaded and lets the slot
        // fail at its first use.
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
    }
    std::unique_ptr<TestDatabase> m_db;
};

void TestImportPlan::cellValues_data()
{
    // Chooses which reader the row is sent to: number, quantity, date and text each have their own
    // reader, and any other value goes to readFlag.
    QTest::addColumn<QString>("kind"); // number, quantity, date, flag, text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");
    // True when an accepted reading carries a note, as the thousands and full-width conversions
    // do.
    QTest::addColumn<bool>("noted");
    QTest::newRow("plain") << "number"
                           << "12.5" << true << "12.5" << false;
    QTest::newRow("thousands") << "number"
                               << "1,234" << true << "1234" << true;
    QTest::newRow("full-width") << "number"
                                << "１２３．５" << true << "123.5" << true;
    // "1,23" has a group of two digits after the comma, so it is refused instead of being read as
    // 123.
    QTest::newRow("bad grouping") << "number"
                                  << "1,23" << false << "" << false;
    QTest::newRow("word") << "number"
                          << "abc" << false << "" << false;
    QTest::newRow("negative") << "number"
                              << "-3" << false << "" << false;
    // Out of range for a double, so it is refused rather than read as infinity.
    QTest::newRow("huge") << "number"
                          << "1e400" << false << "" << false;
    QTest::newRow("percent") << "number"
                             << "10%" << false << "" << false;
    QTest::newRow("quantity") << "quantity"
                              << "3" << true << "3" << false;
    // A quantity must be a whole number above zero; both 2.5 and 0 are refused.
    QTest::newRow("fraction") << "quantity"
                              << "2.5" << false << "" << false;
    QTest::newRow("zero") << "quantity"
                          << "0" << false << "" << false;
    QTest::newRow("date") << "date"
                          << "2026/12/5" << true << "2026/12/05" << false;
    QTest::newRow("dashes") << "date"
                            << "2026-12-05" << true << "2026/12/05" << false;
    // A real calendar check: the next year is not a leap year, so February has no 29th.
    QTest::newRow("no such day") << "date"
                                 << "2027/02/29" << false << "" << false;
    QTest::newRow("not a date") << "date"
                                << "next week" << false << "" << false;
    QTest::newRow("yes") << "flag"
                         << "是" << true << "Y" << false;
    QTest::newRow("false") << "flag"
                           << "false" << true << "N" << false;
    QTest::newRow("maybe") << "flag"
                           << "maybe" << false << "" << false;
    // A text is read as it stands (a CSV export's guard is taken off by the reader).
    QTest::newRow("apostrophe of its own") << "text"
                                           << "'x" << true << "'x" << false;
    // Formula-looking text is kept as it stands; the reader does not evaluate it or strip it.
    QTest::newRow("formula") << "text"
                             << "=1+1" << true << "=1+1" << false;
}

void TestImportPlan::cellValues()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Every case uses a Text cell, so the conversion from the sheet's text is tested rather than a
    // typed number or date.
    SheetCell cell;
    cell.kind = SheetCell::Kind::Text;
    cell.text = text;
    const ReadValue v = kind == "number" ? readNumber(cell)
        : kind == "quantity"             ? readQuantity(cell)
        : kind == "date"                 ? readDate(cell)
        : kind == "text"                 ? readText(cell, 0)
                                         : readFlag(cell);
    QFETCH(bool, ok);
    QFETCH(QString, value);
    QFETCH(bool, noted);
    QCOMPARE(v.ok, ok);
    // A refused value must always explain itself, while an accepted one is compared on its
    // normalised text.
    if (v.ok) {
        QCOMPARE(v.text, value);
        QCOMPARE(!v.note.isEmpty(), noted);
    } else {
        QVERIFY(!v.problem.isEmpty());
    }
}

void TestImportPlan::rowFates_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expected");
    const QString empty = QStringLiteral("PM202612150001"); // 2026/12/15..31, no items
    const QString held = QStringLiteral("PM202612010001"); // holds 1004 (stopped)
    // Fields are product, selling code, buy-N quantity, price, member price and cost. An empty
    // bill means only the product check can reject the row.
    QTest::newRow("accepted") << empty << false << QStringList { "1001||||8|7|3" }
                              << QStringList { "accepted:" };
    // Products are found by barcode as well as by a second code. Both rows resolve and are
    // accepted.
    QTest::newRow("by barcode, then second code")
        << empty << false << QStringList { "4710003|||25|24|7.5", "S1001|||8|7|3" }
        << QStringList { "accepted:", "accepted:" };
    QTest::newRow("unknown product") << empty << false << QStringList { "9999|||8" }
                                     << QStringList { "rejected:unknown-product" };
    QTest::newRow("bad number") << empty << false << QStringList { "1001|||八元" }
                                << QStringList { "rejected:bad-number" };
    QTest::newRow("bad date") << empty << false
                              << QStringList { "1001|||8|7|3|||2026/12/40|2026/12/31" }
                              << QStringList { "rejected:bad-date" };
    // Both dates parse, but the start is after the end. The same bad-date code is given as for an
    // impossible day.
    QTest::newRow("dates the checks refuse")
        << empty << false << QStringList { "1001|||8|7|3|||2026/12/30|2026/12/20" }
        << QStringList { "rejected:bad-date" };
    QTest::newRow("bad flag") << empty << false << QStringList { "1001|||8|7|3||maybe" }
                              << QStringList { "rejected:bad-value" };
    // The note column holds 201 characters, one more than the 200 that hostileTexts writes
    // successfully.
    QTest::newRow("too long") << empty << false
                              << QStringList { "1001|||8|7|3|||||" + QString(201, QChar(0x8336)) }
                              << QStringList { "rejected:too-long" };
    // Both copies of 1001 are rejected, not only the second, while 1003 in between is still
    // accepted.
    QTest::newRow("duplicate rows, both")
        << empty << false << QStringList { "1001|||8", "1003|||12|11|1", "1001|||9" }
        << QStringList { "rejected:duplicate-row", "accepted:", "rejected:duplicate-row" };
    QTest::newRow("in the bill") << held << false << QStringList { "1004|||20|19|8" }
                                 << QStringList { "rejected:in-bill" };
    QTest::newRow("in the bill, replacing")
        << held << true << QStringList { "1004|||20|19|8" } << QStringList { "accepted:" };
    // One bad row of a product rejects the product's other rows too: the valid first row becomes
    // item-rejected.
    QTest::newRow("unknown selling code rejects its item")
        << empty << false << QStringList { "1001|||8|7|3", "1001|XYZ||50" }
        << QStringList { "rejected:item-rejected", "rejected:unknown-pack" };
    // The buy-N quantity of six is the pack size of the selling unit 4710001-6, and that is
    // refused as unknown-pack.
    QTest::newRow("a buy-N quantity that is a selling unit")
        << empty << false << QStringList { "1001||6|50" }
        << QStringList { "rejected:unknown-pack" };
    QTest::newRow("selling code and buy-N on one row")
        << empty << false << QStringList { "1001|4710001-6|3|50" }
        << QStringList { "rejected:bad-row" };
    // The below-cost findings sit on the pack's row, while the item's own row stays clean.
    QTest::newRow("below cost, on its pack's row")
        << empty << false << QStringList { "1001|||8|7|3", "1001|4710001-6||15|14" }
        << QStringList { "accepted:", "findings:below-cost,below-cost" };
    // The promotion price of 11 is above the regular price of 10 that completeItems shows for
    // 1001. This gives a finding, not a rejection.
    QTest::newRow("above regular") << empty << false << QStringList { "1001|||11|7|3" }
                                   << QStringList { "findings:above-regular" };
    // The check is made separately on the item row, the selling-unit row and the buy-N row, and
    // each row gets its own finding.
    QTest::newRow("members charged more, on each row")
        << empty << false
        << QStringList { "1001|||8|8.5|3", "1001|4710001-6||50|51", "1001||2|17|18" }
        << QStringList { "findings:member-above-price", "findings:member-above-price",
               "findings:member-above-price" };
    QTest::newRow("buy-N deal") << empty << false << QStringList { "1001|||8|7|3", "1001||2|17|16" }
                                << QStringList { "accepted:", "accepted:" };
    // An item end past the bill's period is only a finding; the row is still accepted.
    QTest::newRow("outside the period")
        << empty << false << QStringList { "1001|||8|7|3|||2026/12/20|2027/01/05" }
        << QStringList { "findings:outside-period" };
    QTest::newRow("no product code")
        << empty << false << QStringList { "|||8" } << QStringList { "rejected:unknown-product" };
}

void TestImportPlan::rowFates()
{
    fresh();
    QFETCH(QString, bill);
    QFETCH(QStringList, rows);
    QFETCH(bool, replace);
    QFETCH(QStringList, expected);
    // The bill's existing contents come from the catalogue, so each data row gets a fresh
    // database.
    const ImportPlan plan = planImport(m_db->connection(), sheet(rows), intoBill(bill, replace));
    QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
    QCOMPARE(fates(plan), expected);
    // Row numbers are the file's: the header is row 1.
    QCOMPARE(plan.rows.front().row, qint64(2));
    // Every finding must carry readable text, because the row codes alone are not shown to the
    // user.
    for (const BatchRowResult &r : plan.rows)
        for (const Finding &f : r.reasons)
            QVERIFY2(!f.text.isEmpty(), qPrintable(f.code));
    // The items are exactly those of products without a rejected row.
    QSet<QString> written, rejected;
    for (const PromotionItem &item : plan.items)
        written.insert(item.productNumber);
    for (const BatchRowResult &r : plan.rows)
        if (r.status == BatchStatus::Rejected)
            rejected.insert(r.product);
    QVERIFY(!written.intersects(rejected));
}

void TestImportPlan::completeItems()
{
    fresh();
    // 1001 by its barcode, a price read from "1,234"-style text, its pack of six priced
    // by the file, the bottle at its regular prices, a buy-2 deal; 1003 with nothing but
    // a price (no packs): the product's regular values fill the rest.
    const ImportPlan plan = planImport(m_db->connection(),
        sheet({ "4710001|||８|7|3|2|Y||2026/12/28|週末", "1001|4710001-6||50|48|20", "1001||2|17",
            "1003|||12" }),
        intoPeriod("2026/12/20", "2026/12/31"));
    // Only the first row has a note, from reading the full-width digit ８; the other rows have no
    // findings at all.
    QCOMPARE(fates(plan, true),
        QStringList({ "accepted:number-read", "accepted:", "accepted:", "accepted:" }));
    QCOMPARE(plan.billId, QString()); // the period has no bill yet
    // Four rows give two items, because the pack row and the buy-N row attach to 1001's item.
    QCOMPARE(plan.items.size(), size_t(2));
    const PromotionItem &tea = plan.items[0];
    QCOMPARE(tea.productNumber, QString("1001"));
    QCOMPARE(tea.productName, QString("烏龍茶"));
    QCOMPARE(tea.storePrice, 10.0);
    QCOMPARE(tea.promotionPrice, 8.0);
    QCOMPARE(tea.limitQty, 2.0);
    QCOMPARE(tea.extraDiscount, QString("Y"));
    // The start cell was empty, so the item takes the period's start, while its own end cell is
    // kept.
    QCOMPARE(tea.itemStart, QString("2026/12/20")); // empty: the period's
    QCOMPARE(tea.itemEnd, QString("2026/12/28"));
    QCOMPARE(tea.note, QString("週末"));
    QCOMPARE(tea.units.size(), size_t(2));
    QCOMPARE(tea.units[0].sellingCode, QString("4710001"));
    // This unit had no row in the file, so it keeps the regular price. Its cost is the item's cost
    // of 3 times a pack of 1.
    QCOMPARE(tea.units[0].promotionPrice, 10.0); // regular price
    QCOMPARE(tea.units[0].promotionCost, 3.0); // the item's cost x 1
    QCOMPARE(tea.units[1].sellingCode, QString("4710001-6"));
    QCOMPARE(tea.units[1].promotionPrice, 50.0);
    QCOMPARE(tea.units[1].memberPromotion, 48.0);
    QCOMPARE(tea.units[1].promotionCost, 20.0);
    QCOMPARE(tea.buyN.size(), size_t(1));
    QCOMPARE(tea.buyN[0].quantity, 2.0);
    QCOMPARE(tea.buyN[0].promotionPrice, 17.0);
    QCOMPARE(tea.buyN[0].promotionCost, 6.0); // 2 x 3
    QCOMPARE(tea.buyN[0].memberPromotion, 17.0); // the row's price alone: the members' too
    const PromotionItem &barley = plan.items[1];
    QCOMPARE(barley.promotionPrice, 12.0);
    QCOMPARE(barley.memberPromotion, 12.0); // the price given alone
    QCOMPARE(barley.promotionCost, 0.1); // the standard cost
    // The product's own row has no flag, so the default N is used.
    QCOMPARE(barley.extraDiscount, QString("N"));
    QVERIFY(barley.units.empty());
}

void TestImportPlan::priceAloneIsTheMembers_data()
{
    // Each case brings its own header, so the absence of the member column can be tested.
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("rows");
    // 促銷售價 / 會員促銷 of the item, then of each selling unit and buy-N pack.
    QTest::addColumn<QStringList>("prices");
    // 3001: 28 / 27 regular; its case of twelve 300 / 290.
    const QStringList all = kHeader;
    // With only two columns, 1001's pack values 58/54 and regular 10/9, and 3001's regular unit
    // values, show the packs the file did not mention.
    QTest::newRow("no 會員促銷 column")
        << QStringList { "品號", "促銷售價" } << QStringList { "1001|100", "3001|25" }
        << QStringList { "100/100 10/9 58/54", "25/25 28/27 300/290" };
    // An empty member cell behaves like a missing column: the member price becomes the price.
    QTest::newRow("an empty 會員促銷 cell")
        << all << QStringList { "3001|||25||7" } << QStringList { "25/25 28/27 300/290" };
    QTest::newRow("a selling unit's price alone")
        << all << QStringList { "3001|4710003-12||250" } << QStringList { "28/27 28/27 250/250" };
    QTest::newRow("a buy-N price alone") << all << QStringList { "3001|||25|24|7", "3001||2|50" }
                                         << QStringList { "25/24 28/27 300/290 50/50" };
    QTest::newRow("both given") << all << QStringList { "3001|||25|24", "3001|4710003-12||250|245" }
                                << QStringList { "25/24 28/27 250/245" };
    // Only cost and limit are given, so every price stays at the product's regular value.
    QTest::newRow("neither given: the regular prices")
        << all << QStringList { "3001|||||7|2" } << QStringList { "28/27 28/27 300/290" };
}

void TestImportPlan::priceAloneIsTheMembers()
{
    fresh();
    QFETCH(QStringList, header);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, prices);
    const ImportPlan plan = planImport(
        m_db->connection(), sheetOf(header, rows), intoPeriod("2027/01/01", "2027/01/15"));
    QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
    QStringList found;
    for (const PromotionItem &item : plan.items) {
        // Numbers are formatted with QString::arg, so 25.0 prints as "25" and matches the expected
        // strings.
        QStringList texts { QString("%1/%2").arg(item.promotionPrice).arg(item.memberPromotion) };
        // The units are listed before the buy-N packs, which is the order in which the expected
        // strings list them.
        for (const auto *packs : { &item.units, &item.buyN })
            for (const PromotionPack &p : *packs)
                texts << QString("%1/%2").arg(p.promotionPrice).arg(p.memberPromotion);
        found << texts.join(' ');
    }
    QCOMPARE(found, prices);
    // Nobody is charged more as a member than as a guest.
    for (const BatchRowResult &r : plan.rows)
        for (const Finding &f : r.reasons)
            QVERIFY2(f.code != "member-above-price", qPrintable(f.text));
}

void TestImportPlan::periodRefusedWhole_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("problem");
    // Only the reversed case gets the extra explanation; all other period faults share the short
    // message.
    QTest::newRow("reversed") << "2027/01/15"
                              << "2027/01/01"
                              << "日期格式輸入錯誤..! (開始日期晚於終止日期)";
    QTest::newRow("incomplete") << "2027/01/01"
                                << "2027/01/  "
                                << "日期格式輸入錯誤..!";
    QTest::newRow("no such day") << "2027/02/29"
                                 << "2027/03/01"
                                 << "日期格式輸入錯誤..!";
    QTest::newRow("none") << ""
                          << ""
                          << "日期格式輸入錯誤..!";
}

void TestImportPlan::periodRefusedWhole()
{
    fresh();
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, problem);
    // One message for the whole file, not a bad-date on every row.
    const ImportPlan plan = planImport(
        m_db->connection(), sheet({ "1001|||8|7|3", "3001|||25|24|7.5" }), intoPeriod(start, end));
    QCOMPARE(plan.problem, problem);
    QVERIFY(plan.rows.empty());
    QVERIFY(plan.items.empty());
    // planImport reports the same text as periodProblem, so the two can be used interchangeably to
    // validate a period.
    QCOMPARE(plan.problem, periodProblem(start, end).value_or(QString()));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), QString("0"));
}

void TestImportPlan::fileProblems()
{
    fresh();
    // Every case targets the empty bill and keeps only the file problem text.
    const auto problem = [&](const std::vector<SheetRow> &rows) {
        return planImport(m_db->connection(), rows, intoBill("PM202612150001")).problem;
    };
    // In order: no rows, blank rows only, a header with no data, and a header without any known
    // column names.
    QVERIFY(!problem({}).isEmpty());
    QVERIFY(!problem({ SheetRow {}, SheetRow {} }).isEmpty());
    QVERIFY(!problem({ textRow(kHeader) }).isEmpty()); // a header alone
    QVERIFY(!problem({ textRow({ "名稱", "價格" }), textRow({ "1001", "8" }) }).isEmpty());
    // The header need not be on the first row, nor the columns in any order; English
    // headers are read too.
    const ImportPlan plan = planImport(m_db->connection(),
        { SheetRow {}, textRow({ "Price", "", "Product" }), textRow({ "8", "", "1001" }) },
        intoBill("PM202612150001"));
    QCOMPARE(plan.problem, QString());
    QCOMPARE(plan.rows.size(), size_t(1));
    QCOMPARE(plan.rows[0].row, qint64(3));
    QCOMPARE(plan.items.at(0).promotionPrice, 8.0);
    // A mapping chosen by hand wins over the header.
    ImportMapping m;
    // Maps the "Price" column, column 0, as the member price. The promotion price then falls back
    // to the regular 10 and the member price becomes 8.
    m.setColumn(ImportField::Product, 2);
    m.setColumn(ImportField::MemberPromotion, 0);
    // The mapping's text form must round-trip exactly, so it can be saved and restored.
    QCOMPARE(ImportMapping::fromText(m.toText()), m);
    const ImportPlan chosen = planImport(m_db->connection(),
        { textRow({ "Price", "", "Product" }), textRow({ "8", "", "1001" }) },
        intoBill("PM202612150001"), m);
    QCOMPARE(chosen.items.at(0).memberPromotion, 8.0);
    QCOMPARE(chosen.items.at(0).promotionPrice, 10.0);
    // A bill that does not exist.
    QVERIFY_THROWS_EXCEPTION(
        DbError, planImport(m_db->connection(), sheet({ "1001|||8" }), intoBill("PM209901010001")));
}

void TestImportPlan::applyIntoNewPeriod()
{
    fresh();
    // The same product promoted by another bill at the same time: a finding, written.
    m_db->exec("UPDATE PSALE_SUB SET STOP_SALE = 'N' WHERE PROD_ID = '1004'");
    const ImportRequest request = intoPeriod("2026/12/10", "2026/12/20");
    ImportPlan plan = planImport(
        m_db->connection(), sheet({ "1001|||8|7|3", "1004|||20|19|8", "9999|||1" }), request);
    QCOMPARE(
        fates(plan), QStringList({ "accepted:", "findings:overlap", "rejected:unknown-product" }));
    QCOMPARE(
        m_db->scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), QString("0")); // planning writes nothing
    // The plan is passed by pointer, which lets applyImport replace it with a new plan, as
    // billChangedSinceThePreview shows.
    const BatchResult result = applyImport(m_db->connection(), &plan, request, options());
    QVERIFY(result.billCreated);
    QCOMPARE(result.billId, QString("PM202612130001"));
    // Counts items, not rows: 1001 and 1004 are written, and the unknown 9999 is not.
    QCOMPARE(result.written, 2);
    // The new master row takes the request's period as its dates.
    QCOMPARE(m_db->scalar("SELECT INI_DATE || '..' || END_DATE FROM PSALE_MASTER WHERE "
                          "MASTERBILLID = 'PM202612130001'"),
        QString("2026/12/10..2026/12/20"));
    SqlQuery q(&m_db->connection());
    const StoredItem tea = loadStoredItem(q, result.billId, "1001", true);
    QCOMPARE(tea.rows().size(), size_t(3)); // the item and its two selling units
    QCOMPARE(tea.single()->number("PSALE_PRICE"), 8.0);
    // The item's start date is stored from the period.
    QCOMPARE(tea.single()->text("PINI_DATE"), QString("2026/12/10"));
    // One change for the whole import, of kind "import".
    QCOMPARE(m_db->scalar("SELECT COUNT(DISTINCT CHANGE_ID) || ' ' || MIN(CHANGE_KIND) || ' ' || "
                          "COUNT(DISTINCT PROD_ID) FROM TP_ITEM_HISTORY"),
        QString("1 import 2"));
}

void TestImportPlan::applyAllOrNothing_data()
{
    QTest::addColumn<QString>("bill"); // "" a new period
    QTest::addColumn<QString>("refusal"); // "trigger" or "stop"
    // Each way of failing is run both into an existing bill and into a new period, whose bill
    // number must not be used up.
    QTest::newRow("existing bill, trigger") << "PM202612150001"
                                            << "trigger";
    QTest::newRow("existing bill, stopped midway") << "PM202612150001"
                                                   << "stop";
    QTest::newRow("new period, trigger") << ""
                                         << "trigger";
    QTest::newRow("new period, stopped midway") << ""
                                                << "stop";
}

void TestImportPlan::applyAllOrNothing()
{
    fresh();
    QFETCH(QString, bill);
    QFETCH(QString, refusal);
    if (refusal == "trigger") {
        // The trigger refuses the insert of 3001's sub row, which is the second item of the sheet.
        // The insert for 1001 comes before it in the same apply.
        m_db->exec("CREATE EXCEPTION REFUSED_ROW 'refused'");
        m_db->exec("CREATE TRIGGER REFUSE_3001 FOR PSALE_SUB BEFORE INSERT AS BEGIN "
                   "IF (NEW.PROD_ID = '3001') THEN EXCEPTION REFUSED_ROW; END");
    }
    const ImportRequest request
        = bill.isEmpty() ? intoPeriod("2027/01/01", "2027/01/15") : intoBill(bill);
    ImportPlan plan = planImport(
        m_db->connection(), sheet({ "1001|||8|7|3", "3001|||25|24|7.5", "1003|||12" }), request);
    QCOMPARE(plan.items.size(), size_t(3));
    BatchOptions o = options();
    if (refusal == "stop")
        o.afterItem = [](int item) {
            if (item == 1)
                throw DbError(QStringLiteral("stopped"));
        };
    const QString rowsBefore = m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB");
    QVERIFY_THROWS_EXCEPTION(DbError, applyImport(m_db->connection(), &plan, request, o));
    // No item rows remain, even those written before the failure, so the whole apply ran in one
    // transaction that was rolled back.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB"), rowsBefore);
    // The catalogue's two bills are still the only ones; a failed new-period import leaves no
    // master row.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_MASTER"), QString("2"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TEMP_PSALEID"), QString("0")); // no number taken
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_ITEM_HISTORY"), QString("0"));
    // The rollback also closes the transaction, so the connection can be used again.
    QVERIFY(!m_db->connection().inTransaction());
}

void TestImportPlan::replacingTwiceIsImportingOnce()
{
    fresh();
    const auto rows
        = sheet({ "1001|||8|7|3", "1001|4710001-6||50|48|20", "1001||2|17", "3001|||25" });
    // Lists every stored value that matters, in a fixed order, so two imports can be compared as
    // one string.
    const auto storedRows = [&] {
        return m_db->scalar("SELECT LIST(PROD_ID || ':' || PACK_QTY || ':' || PSALE_PRICE || ':' "
                            "|| VIP_PRICE || ':' || NEW_COST, ' ') FROM (SELECT * FROM PSALE_SUB "
                            "WHERE MASTERBILLID = 'PM202612150001' ORDER BY PROD_ID, TP_ITEM_ROW)");
    };
    const ImportRequest request = intoBill("PM202612150001", true);
    ImportPlan first = planImport(m_db->connection(), rows, request);
    // Written counts products: 1001 and 3001.
    QCOMPARE(applyImport(m_db->connection(), &first, request, options()).written, 2);
    const QString once = storedRows();
    ImportPlan second = planImport(m_db->connection(), rows, request);
    QCOMPARE(fates(second), QStringList({ "accepted:", "accepted:", "accepted:", "accepted:" }));
    QCOMPARE(applyImport(m_db->connection(), &second, request, options()).written, 2);
    // The second replace removes what the first wrote and writes the same rows again, so nothing
    // doubles and no value changes.
    QCOMPARE(storedRows(), once);
    // Seven rows: 1001's item row, its two selling units and its buy-2 row make four; 3001's item
    // row and two units make three.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001'"),
        QString("7"));
    // Without replacing, the same file now finds every product in the bill.
    ImportPlan third = planImport(m_db->connection(), rows, intoBill("PM202612150001"));
    // All four rows name products that are now in the bill, so each is rejected as in-bill and no
    // item is left.
    QCOMPARE(third.count(BatchStatus::Rejected), 4);
    QVERIFY(third.items.empty());
}

// Another workstation changed the bill between the preview and the write: planned again
// under the bill's lock; written when the plan comes out the same, else nothing written
// and the new plan shown.
void TestImportPlan::billChangedSinceThePreview()
{
    fresh();
    const QString bill = QStringLiteral("PM202612150001");
    const auto rows = sheet({ "1001|||8|7|3", "3001|||25" });
    const ImportRequest request = intoBill(bill);
    // counted is handed to applyImport as its way of replanning, so the test can count how often
    // the bill was planned again.
    const auto replanner = [&] { return planImport(m_db->connection(), rows, request); };
    int replans = 0;
    const auto counted = [&] {
        ++replans;
        return replanner();
    };
    // The bill unchanged: no second plan.
    ImportPlan plan = planImport(m_db->connection(), rows, request);
    // The plan records the bill's state, and applyImport compares it under the bill's lock to
    // decide whether to plan again.
    QVERIFY(!plan.billState.isEmpty());
    BatchResult result = applyImport(m_db->connection(), &plan, request, options(), counted);
    QCOMPARE(replans, 0);
    QCOMPARE(result.written, 2);
    // Empties the bill so the next case starts from the same contents.
    m_db->exec("DELETE FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001'");

    // Changed, but not for this file (another product stopped): planned again, the same.
    ImportPlan same = planImport(m_db->connection(), rows, request);
    storeItemOf1001(*m_db); // bill PM202612010001: the state of the target is unchanged
    // A stopped row for 1003 changes the target bill, but 1003 is not in the file, so replanning
    // gives the same plan.
    m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PACK_QTY, STOP_SALE) VALUES "
               "('PM202612150001', '1003', 1, 'Y')");
    result = applyImport(m_db->connection(), &same, request, options(), counted);
    QCOMPARE(replans, 1);
    QVERIFY(!result.planChanged);
    QCOMPARE(result.written, 2);
    m_db->exec("DELETE FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001'");

    // Changed for this file (1001 put into the bill meanwhile): nothing written, the new
    // plan rejects its row.
    ImportPlan outdated = planImport(m_db->connection(), rows, request);
    QCOMPARE(fates(outdated), QStringList({ "accepted:", "accepted:" }));
    m_db->exec("INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PACK_QTY, STOP_SALE) VALUES "
               "('PM202612150001', '1001', 1, 'N')");
    // 1001 is now active in the bill, so the replan rejects its row and the whole write is
    // refused.
    result = applyImport(m_db->connection(), &outdated, request, options(), counted);
    QCOMPARE(replans, 2);
    QVERIFY(result.planChanged);
    QCOMPARE(result.written, 0);
    // The caller's plan object now holds the new plan, ready to be shown in place of the outdated
    // preview.
    QCOMPARE(fates(outdated), QStringList({ "rejected:in-bill", "accepted:" }));
    // Only the row inserted above remains; 3001 was not written either, even though its row was
    // still accepted.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612150001'"),
        QString("1"));
    QVERIFY(!m_db->connection().inTransaction());
}

void TestImportPlan::hostileTexts()
{
    fresh();
    // The note holds a quote, an apostrophe, a percent sign, an underscore and a backslash, which
    // matter in SQL quoting and LIKE patterns. With 16 characters plus 184 it is exactly 200 long.
    const QString note = QStringLiteral("it's 100% \"_\\ 促銷") + QString(184, QChar(0x8336));
    QCOMPARE(note.size(), 200);
    const ImportRequest request = intoBill("PM202612150001");
    ImportPlan plan = planImport(m_db->connection(),
        sheet({ "1001|||8|7|3|||||" + note, "10'01|||8", "%|||8", "_|||8" }), request);
    QCOMPARE(fates(plan),
        QStringList({ "accepted:", "rejected:unknown-product", "rejected:unknown-product",
            "rejected:unknown-product" }));
    // Its result is not checked; the only check is that the note is stored and read back
    // unchanged.
    applyImport(m_db->connection(), &plan, request, options());
    SqlQuery q(&m_db->connection());
    QCOMPARE(loadStoredItem(q, "PM202612150001", "1001", true).single()->text("NOTE"), note);
    // The rejects: the header with a reason column, then the rejected rows as read.
    std::vector<SheetRow> rows = sheet({ "1001|||8", "10'01|||8" });
    const std::vector<SheetRow> rejects
        = importRejects(rows, planImport(m_db->connection(), rows, request));
    QCOMPARE(rejects.size(), size_t(3));
    QCOMPARE(rejects[0].back().text, QString("原因"));
    QCOMPARE(rejects[2][0].text, QString("10'01"));
    // The reason in the last column quotes the code as it was read.
    QVERIFY(rejects[2].back().text.contains("10'01"));
}

void TestImportPlan::exportImportsBack()
{
    fresh();
    const ImportRequest into = intoBill("PM202612150001");
    // Covers a note with quotes, a selling unit, a buy-2 pack, item dates of its own and a product
    // with no packs.
    ImportPlan plan = planImport(m_db->connection(),
        sheet({ "1001|||8.5|7|3|2|Y|||it's \"x\"", "1001|4710001-6||50|48|20", "1001||2|17|16|5",
            "3001|||25|24|7.5|||2026/12/16|2026/12/20", "1003|||12" }),
        into);
    applyImport(m_db->connection(), &plan, into, options());
    // The export writes its own column layout. The import finds columns by their header names, so
    // the export can be read back.
    const std::vector<SheetRow> sheetRows = billExportRows(
        m_db->connection(), DatabaseCapabilities::of(m_db->connection()), "PM202612150001");
    // Header, then 1001's own row, two selling units and a buy-2 row; 3001's row and two
    // units; 1003's row.
    QCOMPARE(sheetRows.size(), size_t(1 + 4 + 3 + 1));
    QCOMPARE(sheetRows[0][0].text, QString("品號"));
    QCOMPARE(sheetRows[3][3].text, QString("4710001-6"));
    // The price stays a number cell, while the product code stays a text cell even though it is
    // made of digits.
    QCOMPARE(sheetRows[3][5].kind, SheetCell::Kind::Number);
    QCOMPARE(sheetRows[1][0].kind, SheetCell::Kind::Text);

    // Into another period: the same items with the same promotion values; the dates that
    // were the period's become the new period's.
    const ImportRequest again = intoPeriod("2027/01/01", "2027/01/31");
    ImportPlan back = planImport(m_db->connection(), sheetRows, again);
    // The exported rows resolve again, and all three products are written into the new bill.
    QCOMPARE(back.count(BatchStatus::Rejected), 0);
    const BatchResult written = applyImport(m_db->connection(), &back, again, options());
    QCOMPARE(written.written, 3);
    const auto values = [&](const QString &bill) {
        return m_db->scalar(
            "SELECT LIST(V, ' / ') FROM (SELECT PROD_ID || ':' || PACK_QTY || ':' "
            "|| PSALE_PRICE || ':' || VIP_PRICE || ':' || NEW_COST || ':' || "
            "VNEW_COST || ':' || PLIMIT_QTY || ':' || SEC_DIS || ':' || "
            "COALESCE(NOTE, '') || ':' || TEMPPRODID || ':' || V_NAME || ':' || "
            "PSALE_FLAG || ':' || OLD_PRICE AS V FROM PSALE_SUB WHERE MASTERBILLID = '"
            + bill + "' ORDER BY PROD_ID, TP_ITEM_ROW)");
    };
    // Every stored value except the bill and its dates must match the original bill, row by row.
    QCOMPARE(values(written.billId), values("PM202612150001"));
    QCOMPARE(m_db->scalar("SELECT LIST(DISTINCT PINI_DATE || '..' || PEND_DATE) FROM PSALE_SUB "
                          "WHERE MASTERBILLID = '"
                 + written.billId + "' AND PROD_ID = '1001'"),
        QString("2027/01/01..2027/01/31"));
    // 3001's own dates are kept, unlike 1001's, which followed the period.
    QCOMPARE(m_db->scalar("SELECT LIST(DISTINCT PINI_DATE || '..' || PEND_DATE) FROM PSALE_SUB "
                          "WHERE MASTERBILLID = '"
                 + written.billId + "' AND PROD_ID = '3001'"),
        QString("2026/12/16..2026/12/20"));
}

QTEST_GUILESS_MAIN(TestImportPlan)
#include "tst_importplan.moc"
