// The shelf's work of a day on embedded databases: what is due (新上, 變價, 撤下) across
// bills and dates after stops, resumes, undos, changes and overlaps, the states of a tag
// printed and hung, the walk's order, and marking by code (two workstations at once).

#include "TagFixture.h"
#include "TestDatabase.h"

#include "changes/ChangeUndo.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfMark.h"
#include "shelf/ShelfRecord.h"
#include "item/DatabaseCapabilities.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QTest>
#include <QThread>

#include <atomic>

#include <functional>
#include <memory>

namespace {

const QString kNext = QStringLiteral("PM203108150001"); // 2031/08/15 .. 2031/08/28
const QString kOverlap = QStringLiteral("PM203108100001"); // 2031/08/10 .. 2031/08/20

// "T001 new unprinted; T003 down to-take-down", in the list's order.
QString lines(const ShelfDay &day)
{
    // The list's own order is kept, so each expected string also checks the walk's order: placed
    // products first, then the rest.
    QStringList out;
    for (const ShelfLine &l : day.lines)
        out << QStringLiteral("%1 %2 %3")
                   .arg(l.product, actionKey(l.due.action), stateKey(l.due.state));
    // An empty day gives an empty string, and that is what the cases with nothing due expect.
    return out.join(QStringLiteral("; "));
}

// The new bill is only a master row, with a fixed bill date and kind 'B'. Its items come
// separately through saveIn, whose dates here repeat the bill's own.
void openBill(TestDatabase &db, const QString &bill, const QString &start, const QString &end)
{
    db.exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, "
                           "BILL_KIND) VALUES ('%1', '2031/07/20', '%2', '%3', 'B')")
                .arg(bill, start, end));
}

// The fixture's item of product in another bill, at price.
void saveIn(TestDatabase &db, const QString &bill, const QString &start, const QString &end,
    const QString &product, double price)
{
    // The item starts from the fixture's own item for the product, so the member price, deals and
    // limit stay as loaded. Only the bill, the period and the promotion price differ.
    PromotionItem item = TagFixture::item(product);
    item.billId = bill;
    item.periodStart = start;
    item.periodEnd = end;
    item.promotionPrice = price;
    TagFixture::save(db.connection(), item);
}

void savePrice(TestDatabase &db, const QString &product, double price)
{
    // The fixture item's bill and dates are kept, so this changes the price within the fixture's
    // own bill. For example, saving T001 at 25 and then 29 ends at the 29 that T001's tag text
    // shows.
    PromotionItem item = TagFixture::item(product);
    item.promotionPrice = price;
    TagFixture::save(db.connection(), item);
}

// Prints the day's unprinted tags (on record, as a print does).
void print(SqlConnection &c, const QString &day)
{
    // Only Unprinted lines are collected. Printing the same day a second time therefore passes an
    // empty list, because those lines are now unhung.
    std::vector<PrintedTag> tags;
    for (const ShelfLine &l : readShelfDay(c, day).lines)
        if (l.due.state == ShelfState::Unprinted)
            tags.push_back({ l.product, *l.must, day, actionKey(l.due.action) });
    // PRINTED_TO records this file name; markingByCode reads it back.
    recordPrintedTags(c, tags, QStringLiteral("test.pdf"));
}

// Prints the day's tags and marks every line done.
void walk(SqlConnection &c, const QString &day)
{
    // Printing must come first, because marking a line that was never printed gives NotPrinted
    // rather than done.
    print(c, day);
    // The day is read again after printing so every line can be marked. Any line that is not done
    // fails with its product number.
    for (const ShelfLine &l : readShelfDay(c, day).lines)
        QVERIFY2(markShelf(c, day, l.product).done(), qPrintable(l.product));
}

// Each case has a name shown on failure, an optional setup run on a fresh database, the day to
// read, and the expected lines() string.
struct DueCase
{
    const char *name;
    std::function<void(TestDatabase &)> before;
    const char *day;
    const char *expected;
};

} // namespace

class TestShelfDay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // The connection belongs to the database made in init, so it can be used only between init and
    // cleanup.
    SqlConnection &c() { return m_db->connection(); }

private slots:
    void init()
    {
        // Each slot gets a fresh database loaded with the fixture, so one test never sees
        // another's prints or marks.
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
    }
    void cleanup() { m_db.reset(); }

    // Each case on a database of its own: what happened before, the day, its list.
    void dueCases()
    {
        // walked(day) builds a setup that walks one day. It captures a pointer to a string
        // literal, so the pointer outlives the table.
        const auto walked = [](const char *day) {
            return [day](TestDatabase &db) { walk(db.connection(), QLatin1String(day)); };
        };
        // T002 runs from its own 08/05 to 08/10 inside the bill's 08/01 to 08/14, which is why it
        // is missing from the first day's list.
        const std::vector<DueCase> cases {
            { "an empty shelf on the bill's first day (T002 runs from its own 08/05)", {},
                "2031/08/01", "T001 new unprinted; T003 new unprinted; T004 new unprinted" },
            { "the day before the bill", {}, "2031/07/31", "" },
            { "an item's own first day", walked("2031/08/01"), "2031/08/05", "T002 new unprinted" },
            { "the day after an item's own last day",
                [](TestDatabase &db) {
                    // Walking both 08/01 and 08/05 hangs all four tags. On 08/11 only T002 is past
                    // its own 08/10 end, so only T002 is due to come down.
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    walk(db.connection(), QStringLiteral("2031/08/05"));
                },
                "2031/08/11", "T002 down to-take-down" },
            { "the bill's last day, all hung", walked("2031/08/01"), "2031/08/14", "" },
            { "the day after the bill's last day", walked("2031/08/01"), "2031/08/15",
                "T001 down to-take-down; T003 down to-take-down; T004 down to-take-down" },
            { "the next bill starts the day after",
                [](TestDatabase &db) {
                    // The next bill takes over on 08/15. T001 is due for a change at its new price
                    // 25. T003 keeps 199 yet is still due for a change, because the tag's dates
                    // and bill differ. T004 is not in the next bill, so it comes down.
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    openBill(db, kNext, "2031/08/15", "2031/08/28");
                    saveIn(db, kNext, "2031/08/15", "2031/08/28", "T001", 25);
                    saveIn(db, kNext, "2031/08/15", "2031/08/28", "T003", 199);
                },
                "2031/08/15",
                "T001 change unprinted; T003 change unprinted; T004 down to-take-down" },
            { "an item stopped",
                [](TestDatabase &db) {
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    // The stop comes after T003 was hung, so on the next day the tag is due to
                    // come down.
                    TagFixture::stop(db.connection(), "T003");
                },
                "2031/08/02", "T003 down to-take-down" },
            { "an item stopped and resumed",
                [](TestDatabase &db) {
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    TagFixture::stop(db.connection(), "T003");
                    // After the resume, the hung tag is right again, so nothing is due.
                    TagFixture::resume(db.connection(), "T003");
                },
                "2031/08/02", "" },
            { "a stop undone",
                [](TestDatabase &db) {
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    TagFixture::stop(db.connection(), "T003");
                    // The stop is the newest entry in TP_ITEM_HISTORY, so MAX(CHANGE_ID) picks it.
                    // Undoing it must leave nothing due, just as a resume does.
                    const qint64 change
                        = db.scalar("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY").toLongLong();
                    QVERIFY(applyUndo(
                        db.connection(), DatabaseCapabilities::of(db.connection()), change, false)
                                .problem.isEmpty());
                },
                "2031/08/02", "" },
            { "a price changed",
                [](TestDatabase &db) {
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    // 25 differs from the 29 on the hung tag, so T001 is due for a change.
                    savePrice(db, "T001", 25);
                },
                "2031/08/02", "T001 change unprinted" },
            { "a change and back, and a save of the same values",
                [](TestDatabase &db) {
                    // T001 goes to 25 and back to 29, and T003 is saved at its own 199. Both end
                    // where the hung tags already are, so the test expects nothing due.
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    savePrice(db, "T001", 25);
                    savePrice(db, "T001", 29);
                    savePrice(db, "T003", 199);
                },
                "2031/08/02", "" },
            { "two bills at once: the lower price",
                [](TestDatabase &db) {
                    // Only 08/01 is walked, so T002, which starts on 08/05, is still new on 08/10.
                    // T003 at 189 in the overlapping bill is below 199, so it is due for a change.
                    // T004 at 19 brings no change.
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    openBill(db, kOverlap, "2031/08/10", "2031/08/20");
                    saveIn(db, kOverlap, "2031/08/10", "2031/08/20", "T003", 189);
                    saveIn(db, kOverlap, "2031/08/10", "2031/08/20", "T004", 19);
                },
                "2031/08/10", "T002 new unprinted; T003 change unprinted" },
            { "places first in their order, then the products without one",
                [](TestDatabase &db) {
                    // Place A01 sorts before B02, so T004 comes before T003. T001 has no place and
                    // comes last.
                    db.exec("UPDATE PRODUCT SET PUT_IT = 'B02' WHERE PROD_ID = 'T003'");
                    db.exec("UPDATE PRODUCT SET PUT_IT = 'A01' WHERE PROD_ID = 'T004'");
                },
                "2031/08/01", "T004 new unprinted; T003 new unprinted; T001 new unprinted" },
            { "printed, never hung",
                [](TestDatabase &db) { print(db.connection(), QStringLiteral("2031/08/01")); },
                "2031/08/03", "T001 new unhung; T003 new unhung; T004 new unhung" },
            { "printed, then changed before it was hung",
                [](TestDatabase &db) {
                    // T001 changes after its tag was printed. The printed tag no longer matches,
                    // so T001 is Unprinted again; it stays "new" because it was never hung.
                    print(db.connection(), QStringLiteral("2031/08/01"));
                    savePrice(db, "T001", 25);
                },
                "2031/08/01", "T001 new unprinted; T003 new unhung; T004 new unhung" },
            { "printed for a later day: not on an earlier day's list",
                [](TestDatabase &db) { print(db.connection(), QStringLiteral("2031/08/05")); },
                "2031/07/31", "" },
            { "hung for the day: the lines stay, done", walked("2031/08/01"), "2031/08/01",
                "T001 new hung; T003 new hung; T004 new hung" },
            { "taken down for the day: the lines stay, done",
                [](TestDatabase &db) {
                    // Walking 08/15 takes all three tags down. They stay on that day's list in the
                    // taken-down state.
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    walk(db.connection(), QStringLiteral("2031/08/15"));
                },
                "2031/08/15", "T001 down taken-down; T003 down taken-down; T004 down taken-down" },
            { "a product gone from the catalogue while its tag hangs",
                [](TestDatabase &db) {
                    walk(db.connection(), QStringLiteral("2031/08/01"));
                    // The product row is deleted while its tag hangs, and the tag is still due to
                    // come down.
                    db.exec("DELETE FROM PRODUCT WHERE PROD_ID = 'T004'");
                },
                "2031/08/02", "T004 down to-take-down" },
        };
        // Each case gets its own TestDatabase rather than m_db, so no case carries over another's
        // prints or marks.
        for (const DueCase &dc : cases) {
            TestDatabase db;
            QVERIFY2(db.isValid(), qPrintable(db.error()));
            TagFixture::load(db);
            if (dc.before)
                dc.before(db);
            const ShelfDay day = readShelfDay(db.connection(), QLatin1String(dc.day));
            // On failure, the message gives the case name and the list actually read.
            QVERIFY2(lines(day) == QLatin1String(dc.expected),
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(dc.name), lines(day))));
        }
    }

    // What a line shows: the shelf's face and the one due, the bills of an overlap.
    void whatALineShows()
    {
        // Everything is hung on 08/01. On 08/10, T003 is in both the fixture's bill at 199 and the
        // overlap at 189.
        walk(c(), QStringLiteral("2031/08/01"));
        openBill(*m_db, kOverlap, "2031/08/10", "2031/08/20");
        saveIn(*m_db, kOverlap, "2031/08/10", "2031/08/20", "T003", 189);
        const ShelfDay day = readShelfDay(c(), QStringLiteral("2031/08/10"));
        const ShelfLine *l = day.line(QStringLiteral("T003"));
        QVERIFY(l);
        QCOMPARE(l->bills, QStringList({ TagFixture::kBill, kOverlap }));
        QVERIFY(l->overlap());
        // The line must show the overlap's 189, the lower price. The shelf still shows the hung
        // 199 from the fixture's bill.
        QCOMPARE(l->must->bill, kOverlap);
        QCOMPARE(l->must->price, "189");
        QCOMPARE(l->shows()->price, "199");
        QCOMPARE(l->shows()->bill, TagFixture::kBill);
        // The due values and the hung tag differ in price, member price, dates and bill.
        QCOMPARE(
            l->must->differences(*l->shows()), QStringList({ "price", "member", "dates", "bill" }));
        QCOMPARE(l->shows()->text(),
            QStringLiteral("199 會員價 189 2031/08/01 ~ 2031/08/14 原價 249 (%1)")
                .arg(TagFixture::kBill));
        // On 08/10 there is one new line (T002) and one change (T003). Both are unprinted, and
        // none is printed and waiting to be hung.
        QCOMPARE(day.summary(QStringLiteral("明日")),
            "明日 2031/08/10: 新上 1 變價 1 撤下 0, 未列印 2, 待上架 0");

        // T001's tag: member price, deal, limit.
        const ShelfDay first = readShelfDay(c(), QStringLiteral("2031/08/01"));
        // T001's tag text carries a member price of 27, a deal of 3 items for 79, and a limit of 2
        // per person.
        const ShelfLine *oolong = first.line(QStringLiteral("T001"));
        QVERIFY(oolong);
        QCOMPARE(oolong->shows()->text(),
            QStringLiteral("29 會員價 27 3件 79元 每人限購 2 2031/08/01 ~ 2031/08/14 原價 35 (%1)")
                .arg(TagFixture::kBill));
    }

    // By number, barcode or second code; what each code did; printed tags only.
    void markingByCode()
    {
        // Giving T001 a second code lets 'OOLONG' find it later in this test.
        m_db->exec("UPDATE PRODUCT SET PROD_ID2 = 'OOLONG' WHERE PROD_ID = 'T001'");
        const QString day = QStringLiteral("2031/08/01");
        ShelfMark m = markShelf(c(), day, QStringLiteral("T003"));
        // T003 is on the list but not yet printed, so marking it gives NotPrinted.
        QCOMPARE(m.outcome, ShelfMarkOutcome::NotPrinted);
        print(c(), day);
        // 4710088430014 is T001's barcode, so marking by barcode hangs T001.
        m = markShelf(c(), day, QStringLiteral("4710088430014"));
        QCOMPARE(m.product, "T001");
        QCOMPARE(m.outcome, ShelfMarkOutcome::Hung);
        QCOMPARE(m.text(), "T001 新上 已上架 (hung)");
        QCOMPARE(
            markShelf(c(), day, QStringLiteral("OOLONG")).outcome, ShelfMarkOutcome::AlreadyDone);
        // T002 starts on 08/05, so it is not on 08/01's list.
        QCOMPARE(markShelf(c(), day, QStringLiteral("T002")).outcome, ShelfMarkOutcome::NotOnList);
        QCOMPARE(
            markShelf(c(), day, QStringLiteral("NOSUCH")).outcome, ShelfMarkOutcome::NoSuchProduct);
        // A 30-digit code matches no product.
        QCOMPARE(markShelf(c(), day, QString(30, QLatin1Char('9'))).outcome,
            ShelfMarkOutcome::NoSuchProduct);
        // The quotes are matched as part of a literal code rather than run as SQL, so no product
        // is found.
        QCOMPARE(markShelf(c(), day, QStringLiteral("x' OR '1'='1")).outcome,
            ShelfMarkOutcome::NoSuchProduct);
        // Marking records who hung the tag.
        QCOMPARE(m_db->scalar("SELECT HUNG_BY FROM TP_SHELF_TAG WHERE PROD_ID = 'T001'").isEmpty(),
            false);
        QCOMPARE(
            m_db->scalar("SELECT PRINTED_TO FROM TP_SHELF_TAG WHERE PROD_ID = 'T001'"), "test.pdf");

        // A change hung replaces the old tag: taken down, the new one up.
        savePrice(*m_db, QStringLiteral("T001"), 25);
        const QString next = QStringLiteral("2031/08/02");
        print(c(), next);
        // T001 is hung again at 25 on 08/02. Exactly one of T001's tag rows stays hung and not
        // down: the old tag was taken down and the new one put up.
        QCOMPARE(markShelf(c(), next, QStringLiteral("T001")).outcome, ShelfMarkOutcome::Hung);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE PROD_ID = 'T001' AND "
                              "DOWN_AT IS NULL AND HUNG_AT IS NOT NULL"),
            "1");
        QCOMPARE(
            lines(readShelfDay(c(), next)), "T001 change hung; T003 new unhung; T004 new unhung");
    }

    // Workstations mark the same tags at once: each tag is hung once, the others find it
    // done, and nobody gets an error.
    void workstationsAtOnce()
    {
        const QString day = QStringLiteral("2031/08/01");
        // The tags must be printed first, or every mark would give NotPrinted.
        print(c(), day);
        constexpr int kWorkers = 3;
        std::atomic<int> hung { 0 }, already { 0 };
        QString errors[kWorkers];
        std::unique_ptr<QThread> workers[kWorkers];
        for (int i = 0; i < kWorkers; ++i) {
            // Each thread opens its own SqlConnection from m_db's parameters and writes only its
            // own errors slot. The counters are atomic.
            workers[i].reset(QThread::create([&, i] {
                try {
                    SqlConnection connection;
                    connection.setParams(m_db->params());
                    connection.open();
                    for (const char *code : { "T001", "T003", "T004" }) {
                        const ShelfMark m = markShelf(connection, day, QLatin1String(code));
                        (m.outcome == ShelfMarkOutcome::Hung ? hung : already) += 1;
                        if (!m.done())
                            errors[i] += m.text();
                    }
                } catch (const DbError &e) {
                    errors[i] = e.message();
                }
            }));
            workers[i]->start();
        }
        for (auto &w : workers)
            QVERIFY(w->wait(60000));
        for (const QString &e : errors)
            QCOMPARE(e, QString());
        QCOMPARE(hung.load(), 3);
        // Three tags are each hung once. With 3 workers, the other 2 find each tag done, so
        // already counts 3 × 2 = 6.
        QCOMPARE(already.load(), 3 * (kWorkers - 1));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE HUNG_AT IS NOT NULL"), "3");
        QCOMPARE(lines(readShelfDay(c(), day)), "T001 new hung; T003 new hung; T004 new hung");
    }
};

QTEST_GUILESS_MAIN(TestShelfDay)
#include "tst_shelfday.moc"
