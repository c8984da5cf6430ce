// The calendar of bills, a product's timeline and the prices in effect on a day, as
// tables of cases on the small spring of CalendarFixture.

#include "CalendarFixture.h"
#include "TestDatabase.h"

#include "schedule/PricesInEffect.h"
#include "schedule/ProductTimeline.h"
#include "schedule/PromotionCalendar.h"
#include "schema/SchemaUpgrade.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// "C1 4/0 lane 0 [C3:1 C2:1]" for each bill.
QStringList described(const PromotionCalendar &calendar)
{
    // Each bill becomes one line holding its id, items/stopped counts, lane and the bills it
    // overlaps with their shared-product counts, so a whole calendar compares as a single
    // QStringList and a failure shows every field.
    QStringList out;
    for (const CalendarBill &b : calendar.bills) {
        QStringList overlaps;
        // Overlaps are printed in the order the calendar holds them, so the expected strings also
        // pin that order, for example C3 before C2 under C1.
        for (const CalendarOverlap &o : b.overlaps)
            overlaps << QStringLiteral("%1:%2").arg(o.billId).arg(o.products);
        out << QStringLiteral("%1 %2/%3 lane %4 [%5]")
                   .arg(b.billId)
                   .arg(b.items)
                   .arg(b.stopped)
                   .arg(b.lane)
                   .arg(overlaps.join(QLatin1Char(' ')));
    }
    return out;
}

// The ways the calendar reads a bill's rows: by the single-row index, by the row mark
// without it, every row (a database without the row mark).
std::vector<std::pair<const char *, SchemaStatus>> readingWays()
{
    // "all" leaves itemRowColumn and singleRowIndex at their defaults, "marked" sets only the
    // column and "indexed" sets both, giving the three reading ways.
    SchemaStatus all, marked, indexed;
    marked.itemRowColumn = indexed.itemRowColumn = true;
    indexed.singleRowIndex = true;
    // The index way comes first; overlapsByAudience takes front() and so reads only by the index.
    return { { "index", indexed }, { "row mark", marked }, { "every row", all } };
}

} // namespace

class TestPromotionCalendar : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        // One database loaded with the fixture serves every data-driven test here, which only read
        // it; unmarkedRows changes rows and builds its own.
        m_db = std::make_unique<TestDatabase>();
        // A failure in initTestCase skips the whole class, since no test can run without the
        // database.
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        CalendarFixture::load(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    void calendar_data()
    {
        // from and to are the inclusive range; bills are the expected described() lines; shared is
        // the expected hasSharedProducts().
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("bills");
        QTest::addColumn<bool>("shared");
        // C1 has 4 items and none stopped; C3 and C2 each share one product with C1 but list no
        // overlap with each other, so both can sit in lane 1 beside C1.
        QTest::newRow("March: C2 starts on its last day")
            << "2031/03/01"
            << "2031/03/31"
            << QStringList { "C1 4/0 lane 0 [C3:1 C2:1]", "C3 2/1 lane 1 [C1:1]",
                   "C2 1/0 lane 1 [C1:1]" }
            << true;
        // A bill that ends on the range's first day is still read, so the start of the range
        // counts as inside it.
        QTest::newRow("C6 ends on the first day")
            << "2031/02/28"
            << "2031/02/28" << QStringList { "C6 1/0 lane 0 []" } << false;
        // A single-day range still reports the overlap between C1 and C2 and sets shared, because
        // C2 starts on C1's last day.
        QTest::newRow("the day C1 and C2 share")
            << "2031/03/31"
            << "2031/03/31" << QStringList { "C1 4/0 lane 0 [C3:1 C2:1]", "C2 1/0 lane 1 [C1:1]" }
            << true;
        // "C4 0/0" shows that a bill with no items is still listed, and shared stays false when a
        // bill overlaps nothing.
        QTest::newRow("C4 alone, the day after C2")
            << "2031/04/16"
            << "2031/05/31" << QStringList { "C4 0/0 lane 0 []" } << false;
        // A range with no bills gives an empty list and hasSharedProducts() false.
        QTest::newRow("nothing in June") << "2031/06/01"
                                         << "2031/06/30" << QStringList {} << false;
    }
    void calendar()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, bills);
        QFETCH(bool, shared);
        // Every row is read each of the three ways and must give the same result; the way's name
        // is the failure message, so it tells which way differs.
        for (const auto &[way, schema] : readingWays()) {
            const PromotionCalendar c = readPromotionCalendar(m_db->connection(), from, to, schema);
            QVERIFY2(described(c) == bills, way);
            QCOMPARE(c.hasSharedProducts(), shared);
            // The calendar echoes the requested start date.
            QCOMPARE(c.from, from);
        }
    }

    // Rows written before the row mark, or by other programs, carry none: the index
    // reads them as it reads single-item rows, and the single-item row is told among
    // them: C1's items unmarked, its oolong with a selling unit and a buy-N row.
    void unmarkedRows()
    {
        // A private database, because the UPDATE below would otherwise change the shared one for
        // the tests that follow.
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        CalendarFixture::load(db);
        // Only C1's rows lose their mark; the expected lines match the March row of calendar(), so
        // unmarked rows must not change counts, lanes or overlaps under any way.
        db.exec("UPDATE PSALE_SUB SET TP_ITEM_ROW = NULL WHERE MASTERBILLID = 'C1'");
        for (const auto &[way, schema] : readingWays()) {
            const PromotionCalendar c
                = readPromotionCalendar(db.connection(), "2031/03/01", "2031/03/31", schema);
            QVERIFY2(described(c)
                    == QStringList({ "C1 4/0 lane 0 [C3:1 C2:1]", "C3 2/1 lane 1 [C1:1]",
                        "C2 1/0 lane 1 [C1:1]" }),
                qPrintable(QStringLiteral("%1: %2").arg(way, described(c).join(" | "))));
        }
    }

    // At head office two bills overlap only when their audiences share a store; a bill
    // not yet published may go anywhere and overlaps as in a single shop.
    void overlapsByAudience_data()
    {
        // Each entry is "bill:store,store"; a bill that has no entry gets no stores set and counts
        // as not published.
        QTest::addColumn<QStringList>("audiences"); // "bill:S01,S02" each
        QTest::addColumn<QStringList>("expected");
        // The dates are the same as the March calendar, so the lanes stay 0, 1, 1, but with no
        // store in common no overlap is reported: lanes follow dates, overlaps follow audiences.
        QTest::newRow("apart") << QStringList { "C1:S01", "C2:S02", "C3:S02" }
                               << QStringList { "C1 4/0 lane 0 []", "C3 2/1 lane 1 []",
                                      "C2 1/0 lane 1 []" };
        // C1 shares S02 with C2 and no store with C3, so only the pair C1–C2 overlaps.
        QTest::newRow("one store shared")
            << QStringList { "C1:S01,S02", "C2:S02", "C3:S03" }
            << QStringList { "C1 4/0 lane 0 [C2:1]", "C3 2/1 lane 1 []", "C2 1/0 lane 1 [C1:1]" };
        // C1 has no stores, so it overlaps as in a single shop and the result equals the March row
        // of calendar().
        QTest::newRow("not published") << QStringList { "C2:S02", "C3:S03" }
                                       << QStringList { "C1 4/0 lane 0 [C3:1 C2:1]",
                                              "C3 2/1 lane 1 [C1:1]", "C2 1/0 lane 1 [C1:1]" };
    }
    void overlapsByAudience()
    {
        QFETCH(QStringList, audiences);
        QFETCH(QStringList, expected);
        BillAudiences meeting;
        for (const QString &a : audiences) {
            // Every entry must contain a colon, since at(1) is read without a check.
            const QStringList billStores = a.split(QLatin1Char(':'));
            const QStringList codes = billStores.at(1).split(QLatin1Char(','));
            meeting.setStores(billStores.at(0), QSet<QString>(codes.begin(), codes.end()));
        }
        const PromotionCalendar c = readPromotionCalendar(
            m_db->connection(), "2031/03/01", "2031/03/31", readingWays().front().second, meeting);
        QVERIFY2(described(c) == expected, qPrintable(described(c).join(" | ")));
    }

    void lanes_data()
    {
        QTest::addColumn<QStringList>("periods"); // "start-end" of bills A, B, C...
        QTest::addColumn<QList<int>>("lanes");
        // B starts the day after A ends, so lane 0 is free again.
        QTest::newRow("one after another") << QStringList { "2031/01/01-2031/01/07",
            "2031/01/08-2031/01/14" } << QList<int> { 0, 0 };
        // Sharing the end day counts as overlapping, which pushes B into lane 1.
        QTest::newRow("a shared last day") << QStringList { "2031/01/01-2031/01/07",
            "2031/01/07-2031/01/14" } << QList<int> { 0, 1 };
        // A (1–31) takes lane 0, B (5–10) lane 1, C (8–20) meets both and takes lane 2, D (11–12)
        // meets A and C but B ended on the 10th, so it takes lane 1 again.
        QTest::newRow("three at once, the first lane free again")
            << QStringList { "2031/01/01-2031/01/31", "2031/01/05-2031/01/10",
                   "2031/01/08-2031/01/20", "2031/01/11-2031/01/12" }
            << QList<int> { 0, 1, 2, 1 };
    }
    void lanes()
    {
        QFETCH(QStringList, periods);
        QFETCH(QList<int>, lanes);
        std::vector<CalendarBill> bills;
        for (const QString &p : periods) {
            CalendarBill b;
            // Bills are named 'A', 'B', 'C'... by their position.
            b.billId = QString(QChar('A' + int(bills.size())));
            // section() splits on '-', which the '/' dates never contain, so the one dash
            // separates start from end.
            b.start = p.section('-', 0, 0);
            b.end = p.section('-', 1, 1);
            bills.push_back(b);
        }
        // assignLanes writes each bill's lane in place and returns the lane count, checked below
        // as highest lane + 1, which is 3 for the third row.
        const int count = assignLanes(bills);
        QList<int> got;
        for (const CalendarBill &b : bills)
            got << b.lane;
        QCOMPARE(got, lanes);
        QCOMPARE(count, *std::max_element(lanes.begin(), lanes.end()) + 1);
    }

    void timeline_data()
    {
        QTest::addColumn<QString>("code");
        // Items come in timeline order, and " stopped" is appended only for a stopped item.
        QTest::addColumn<QStringList>("items"); // "bill start~end price/member cost [stopped]"
        // The product is found by its barcode, and the timeline leaves out C5, which is of another
        // kind.
        QTest::newRow("1001 by its barcode: C5 of another kind left out")
            << "4710001"
            << QStringList { "C6 2031/02/01~2031/02/28 70/0 35",
                   "C1 2031/03/01~2031/03/31 80/75 50", "C2 2031/03/31~2031/04/15 85/0 42.5" };
        // C1's item runs 03/01~03/05 and C3's runs 03/10~03/20, and the timeline shows these item
        // dates rather than the bill's own period.
        QTest::newRow("1004: own dates narrower than the period")
            << "S1004"
            << QStringList { "C1 2031/03/01~2031/03/05 15/0 7.5",
                   "C3 2031/03/10~2031/03/20 16/0 8" };
        // A stopped item stays in the timeline, marked, unlike in pricesInEffect.
        QTest::newRow("1003: stopped in C3") << "1003"
                                             << QStringList { "C1 2031/03/01~2031/03/31 25/0 12.5",
                                                    "C3 2031/03/10~2031/03/20 24/0 12 stopped" };
        QTest::newRow("1009: never promoted") << "1009" << QStringList {};
    }
    void timeline()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, items);
        const ProductTimeline t = readProductTimeline(m_db->connection(), code, true);
        // found must hold for every row, even 1009 with no items; only unknown codes leave it
        // false.
        QVERIFY(t.found);
        QStringList got;
        for (const TimelineItem &i : t.items)
            got << QStringLiteral("%1 %2~%3 %4/%5 %6%7")
                       .arg(i.billId, i.start, i.end)
                       .arg(i.price)
                       .arg(i.memberPrice)
                       .arg(i.cost)
                       .arg(i.stopped ? " stopped" : "");
        QCOMPARE(got, items);
    }

    void timelineDetails()
    {
        const ProductTimeline t = readProductTimeline(m_db->connection(), "1001", false);
        QCOMPARE(t.product, QStringLiteral("1001"));
        QCOMPARE(t.name, QStringLiteral("烏龍茶"));
        QCOMPARE(t.regularPrice, 100.0);
        QCOMPARE(t.regularMemberPrice, 95.0);
        // Index 1 is C1, because C6 starts earlier and comes first in 1001's timeline.
        const TimelineItem &c1 = t.items.at(1);
        QCOMPARE(c1.deals.size(), size_t(1));
        // C1's deal is 3 for 200, or 190 for members; the inEffect rows "3件 200元" and "3件 190元"
        // come from it.
        QCOMPARE(c1.deals[0].qty, 3.0);
        QCOMPARE(c1.deals[0].price, 200.0);
        QCOMPARE(c1.deals[0].memberPrice, 190.0);
        QCOMPARE(c1.packs.size(), size_t(1));
        QCOMPARE(c1.packs[0].qty, 6.0);
        QCOMPARE(c1.packs[0].name, QStringLiteral("六入"));
        QCOMPARE(c1.packs[0].price, 450.0);
        // --from/--to keep the items meeting the range, both ends counted.
        QCOMPARE(t.between("2031/03/31", "").size(), size_t(2));
        // An empty start with an end of 02/28 keeps only C6, which ends on 02/28.
        QCOMPARE(t.between("", "2031/02/28").size(), size_t(1));
        QCOMPARE(t.between("2031/04/16", "2031/12/31").size(), size_t(0));

        // An unknown code, a 30-digit code and a blank code all report found as false.
        QVERIFY(!readProductTimeline(m_db->connection(), "NOPE", true).found);
        QVERIFY(!readProductTimeline(m_db->connection(), QString(30, '1'), true).found);
        QVERIFY(!readProductTimeline(m_db->connection(), "   ", true).found);
    }

    void inEffect_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("member");
        QTest::addColumn<int>("qty");
        QTest::addColumn<QStringList>("bills"); // "bill total how"
        // An empty bestBill is printed as "-"; regular is the whole quantity at the regular price,
        // or at the regular member price for a member.
        QTest::addColumn<QString>("best"); // "bill total how", bill "-" for the regular price
        QTest::addColumn<double>("regular");
        const auto row = [](const char *name, const char *date, bool member, int qty,
                             QStringList bills, const char *best, double regular) {
            QTest::newRow(name) << date << member << qty << bills << best << regular;
        };
        row("first day, 1", "2031/03/01", false, 1, { "C1 80 1 × 80" }, "C1 80 1 × 80", 100);
        row("first day, N", "2031/03/01", false, 3, { "C1 200 3件 200元" }, "C1 200 3件 200元",
            300);
        // 4 non-member units: one 3-for-200 deal plus 1 × 80 gives 280, against 4 × 100 = 400 at
        // the regular price.
        row("first day, N + 1", "2031/03/01", false, 4, { "C1 280 3件 200元 + 1 × 80" },
            "C1 280 3件 200元 + 1 × 80", 400);
        row("first day, 2N", "2031/03/01", false, 6, { "C1 400 2 × 3件 200元" },
            "C1 400 2 × 3件 200元", 600);
        row("member, 1", "2031/03/01", true, 1, { "C1 75 1 × 75" }, "C1 75 1 × 75", 95);
        row("member, N", "2031/03/01", true, 3, { "C1 190 3件 190元" }, "C1 190 3件 190元", 285);
        // A member pays the member price of 75 and the member deal price of 190: 190 + 75 = 265,
        // against 4 × 95 = 380.
        row("member, N + 1", "2031/03/01", true, 4, { "C1 265 3件 190元 + 1 × 75" },
            "C1 265 3件 190元 + 1 × 75", 380);
        row("member, 2N", "2031/03/01", true, 6, { "C1 380 2 × 3件 190元" }, "C1 380 2 × 3件 190元",
            570);
        // On 03/31 both C1 (80) and C2 (85) are in effect, and the lower total, C1, is best.
        row("two bills on C1's last day", "2031/03/31", false, 1,
            { "C1 80 1 × 80", "C2 85 1 × 85" }, "C1 80 1 × 80", 100);
        // C2 has no member price, so 3 units cost 3 × 85 = 255 there, while C1's member deal gives
        // 190.
        row("two bills, member: C2 has no member price", "2031/03/31", true, 3,
            { "C1 190 3件 190元", "C2 255 3 × 85" }, "C1 190 3件 190元", 285);
        row("C2's last day", "2031/04/15", true, 4, { "C2 340 4 × 85" }, "C2 340 4 × 85", 380);
        // With no bill in effect the best way is the regular one, 2 × 100 = 200, and bestBill is
        // empty.
        row("no promotion", "2031/04/16", false, 2, {}, "- 200 2 × 100", 200);
    }
    void inEffect()
    {
        QFETCH(QString, date);
        QFETCH(bool, member);
        QFETCH(int, qty);
        QFETCH(QStringList, bills);
        QFETCH(QString, best);
        QFETCH(double, regular);
        const ProductTimeline t = readProductTimeline(m_db->connection(), "1001", true);
        const PricesOnDay p = pricesInEffect(t, date, member, qty);
        QStringList got;
        for (const BillInEffect &b : p.inEffect)
            got << QStringLiteral("%1 %2 %3").arg(b.item.billId).arg(b.way.total).arg(b.way.how);
        QCOMPARE(got, bills);
        QCOMPARE(QStringLiteral("%1 %2 %3")
                     .arg(p.bestBill.isEmpty() ? QStringLiteral("-") : p.bestBill)
                     .arg(p.best.total)
                     .arg(p.best.how),
            best);
        QCOMPARE(p.regular.total, regular);
        // overlap() holds exactly when more than one bill is in effect, as in the two rows on
        // 03/31.
        QCOMPARE(p.overlap(), bills.size() > 1);
        // The six-pack is another product at the till: listed, never in a total.
        QCOMPARE(int(p.packs.size()), bills.filter(QRegularExpression("^C1 ")).size());
    }

    void stoppedItemNotInEffect()
    {
        // On 03/15 both C1 (03/01~03/31) and C3 (03/10~03/20) cover the date for 1003, but C3's
        // item is stopped and is left out.
        const ProductTimeline t = readProductTimeline(m_db->connection(), "1003", true);
        const PricesOnDay p = pricesInEffect(t, "2031/03/15", false, 1);
        QCOMPARE(p.inEffect.size(), size_t(1));
        QCOMPARE(p.inEffect[0].item.billId, QStringLiteral("C1"));
    }

    void cheapestWay_data()
    {
        QTest::addColumn<double>("unit");
        QTest::addColumn<int>("qty");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("how");
        // Deals: 3 for 200, 5 for 300.
        QTest::newRow("5 by the five") << 80.0 << 5 << 300.0 << "5件 300元";
        // Six units: 300 + 80 = 380 beats two threes at 400.
        QTest::newRow("6: five and one beat two threes")
            << 80.0 << 6 << 380.0 << "5件 300元 + 1 × 80";
        // Ten units: two fives at 600 beat three threes plus one unit at 680.
        QTest::newRow("10: two fives") << 80.0 << 10 << 600.0 << "2 × 5件 300元";
        // Eight units: 300 + 200 = 500 beats 300 + 3 × 80 = 540 and two threes plus two units at
        // 560.
        QTest::newRow("8: five and three") << 80.0 << 8 << 500.0 << "5件 300元 + 3件 200元";
        // At 50 a unit, 6 × 50 = 300 is below 300 + 50 and 2 × 200, so no deal is taken.
        QTest::newRow("a cheap unit: no deal") << 50.0 << 6 << 300.0 << "6 × 50";
        QTest::newRow("cents add up") << 0.1 << 3 << 0.3 << "3 × 0.1";
    }
    void cheapestWay()
    {
        QFETCH(double, unit);
        QFETCH(int, qty);
        QFETCH(double, total);
        QFETCH(QString, how);
        // The leading :: calls the free function, not this slot of the same name.
        const PriceWay w = ::cheapestWay(unit, { { 3, 200, 0 }, { 5, 300, 0 } }, false, qty);
        QCOMPARE(w.total, total);
        QCOMPARE(w.how, how);
    }
};

QTEST_GUILESS_MAIN(TestPromotionCalendar)
#include "tst_promotioncalendar.moc"
