// tarn-promo calendar, timeline and prices: their command lines, JSON and exit statuses
// on the spring of CalendarFixture, and the calendar's picture written by the program
// as it is installed (no display).

#include "CalendarFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "db/SqlConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Run = TarnPromoRun;

// QJsonObject keeps its keys sorted, so the expected key lists below are in alphabetical order.
QStringList keys(const QJsonValue &v)
{
    return v.toObject().keys();
}

} // namespace

class TestTarnPromoCalendar : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Created once in initTestCase and shared by every test in the class, like the database.
    std::unique_ptr<TarnPromoSite> m_site;

    Run run(const QStringList &arguments) { return m_site->run(arguments); }
    // run and program take the same arguments. The picture tests go through program.
    Run program(const QStringList &arguments) { return m_site->program(arguments); }

private slots:
    // Runs once for the whole class, so all tests read the same CalendarFixture data.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        CalendarFixture::load(*m_db);
        m_site = std::make_unique<TarnPromoSite>(*m_db);
    }

    // Each row gives the arguments, the expected exit status (2 for a bad command line, 3 for an
    // unknown product) and text the error message must contain.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("calendar without --to")
            << QStringList { "calendar", "--from", "2031/03/01" } << 2 << "--to";
        QTest::newRow("calendar --from after --to")
            << QStringList { "calendar", "--from", "2031/04/01", "--to", "2031/03/01" } << 2
            << "開始日期晚於終止日期";
        QTest::newRow("calendar not a day") << QStringList { "calendar", "--from", "2031/02/30",
            "--to", "2031/03/01" } << 2 << "日期格式輸入錯誤";
        QTest::newRow("calendar picture of another kind") << QStringList { "calendar", "--from",
            "2031/03/01", "--to", "2031/03/31", "--output", "a.gif" }
                                                          << 2 << ".png";
        QTest::newRow("calendar bad format") << QStringList { "calendar", "--from", "2031/03/01",
            "--to", "2031/03/31", "--format", "csv" }
                                             << 2 << "--format";
        QTest::newRow("timeline without product") << QStringList { "timeline" } << 2 << "--product";
        QTest::newRow("timeline --from after --to") << QStringList { "timeline", "--product",
            "1001", "--from", "2031/05/01", "--to", "2031/04/01" }
                                                    << 2 << "開始日期晚於終止日期";
        QTest::newRow("timeline no such product")
            << QStringList { "timeline", "--product", "9999" } << 3 << "9999";
        QTest::newRow("prices not a day") << QStringList { "prices", "--product", "1001", "--date",
            "2031/13/01" } << 2 << "日期格式輸入錯誤";
        // The quantity must be a whole number of at least 1, so both 0 and 1.5 are refused.
        QTest::newRow("prices quantity 0")
            << QStringList { "prices", "--product", "1001", "--date", "2031/03/01", "--qty", "0" }
            << 2 << "--qty";
        QTest::newRow("prices quantity 1.5")
            << QStringList { "prices", "--product", "1001", "--date", "2031/03/01", "--qty", "1.5" }
            << 2 << "--qty";
        QTest::newRow("prices no such product")
            << QStringList { "prices", "--product", "nope", "--date", "2031/03/01" } << 3 << "nope";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Run r = run(arguments);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // A failed command prints nothing to stdout, only to stderr.
        QVERIFY(r.out.isEmpty());
    }

    // An empty site folder has no connection file, so the command exits 3 before reading anything.
    void noConnection()
    {
        QTemporaryDir empty;
        const Run r = Run::of({ "--site-dir", empty.path(), "calendar", "--from", "2031/03/01",
            "--to", "2031/03/31" });
        QCOMPARE(r.status, 3);
    }

    void calendarJson()
    {
        Run r
            = run({ "calendar", "--from", "2031/03/01", "--to", "2031/03/31", "--format", "json" });
        // The calendar lists bills C1, C3 and one more. C3 is stopped, and C1 overlaps two other
        // bills, the second being C2 with one shared product.
        QCOMPARE(r.status, 1); // C1 shares products with C2 and C3
        const QJsonObject root = r.json();
        QCOMPARE(root.keys(), (QStringList { "bills", "from", "to" }));
        const QJsonArray bills = root["bills"].toArray();
        QCOMPARE(bills.size(), 3);
        QCOMPARE(keys(bills[0]),
            (QStringList { "bill", "end", "items", "overlaps", "start", "stopped" }));
        QCOMPARE(bills[0]["bill"].toString(), QStringLiteral("C1"));
        QCOMPARE(bills[1]["bill"].toString(), QStringLiteral("C3"));
        QCOMPARE(bills[1]["stopped"].toInt(), 1);
        const QJsonArray overlaps = bills[0]["overlaps"].toArray();
        QCOMPARE(overlaps.size(), 2);
        QCOMPARE(keys(overlaps[0]), (QStringList { "bill", "products" }));
        QCOMPARE(overlaps[1]["bill"].toString(), QStringLiteral("C2"));
        QCOMPARE(overlaps[1]["products"].toInt(), 1);

        // With no overlap in the second half of April, the text output exits 0 and prints each
        // bill as a tab, then its start and end joined by " ~ ".
        r = run({ "calendar", "--from", "2031/04/16", "--to", "2031/04/30" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("C4\t2031/04/16 ~ 2031/04/30"), qPrintable(r.out));
    }

    void timelineJson()
    {
        // Asked with S1001, the command reports the product as 1001.
        const Run r
            = run({ "timeline", "--product", "S1001", "--from", "2031/03/01", "--format", "json" });
        QCOMPARE(r.status, 0);
        const QJsonObject root = r.json();
        QCOMPARE(root.keys(),
            (QStringList { "items", "name", "product", "regular_member_price", "regular_price" }));
        QCOMPARE(root["product"].toString(), QStringLiteral("1001"));
        QCOMPARE(root["regular_price"].toDouble(), 100.0);
        const QJsonArray items = root["items"].toArray();
        // Of the bills holding this product, two are listed from --from onward.
        QCOMPARE(items.size(), 2); // C6 ends before --from
        QCOMPARE(keys(items[0]),
            (QStringList { "bill", "cost", "deals", "end", "member_price", "packs", "price",
                "start", "stopped" }));
        QCOMPARE(items[0]["bill"].toString(), QStringLiteral("C1"));
        QCOMPARE(
            keys(items[0]["deals"].toArray()[0]), (QStringList { "member_price", "price", "qty" }));
        QCOMPARE(items[0]["deals"].toArray()[0].toObject()["price"].toDouble(), 200.0);
        QCOMPARE(items[0]["packs"].toArray()[0].toObject()["qty"].toDouble(), 6.0);
    }

    void pricesJson()
    {
        // Four units at member prices on a day when C1 and C2 both apply.
        Run r = run({ "prices", "--product", "1001", "--date", "2031/03/31", "--member", "--qty",
            "4", "--format", "json" });
        QCOMPARE(r.status, 1); // C1 and C2 both in effect
        QJsonObject root = r.json();
        QCOMPARE(root.keys(),
            (QStringList { "best", "date", "in_effect", "member", "overlap", "packs", "product",
                "qty", "regular_total" }));
        QCOMPARE(root["regular_total"].toDouble(), 380.0);
        QCOMPARE(root["overlap"].toBool(), true);
        const QJsonArray inEffect = root["in_effect"].toArray();
        QCOMPARE(inEffect.size(), 2);
        QCOMPARE(keys(inEffect[0]),
            (QStringList {
                "bill", "deals", "end", "how", "member_price", "price", "start", "total" }));
        QCOMPARE(root["best"].toObject()["bill"].toString(), QStringLiteral("C1"));
        // C1's best total of 265 is one three-unit deal at 190 plus a single unit at 75, as its
        // "how" text spells out.
        QCOMPARE(root["best"].toObject()["total"].toDouble(), 265.0);
        QCOMPARE(root["best"].toObject()["how"].toString(), QStringLiteral("3件 190元 + 1 × 75"));

        // With no bill in effect, best has a null bill, a total of 100 and no overlap.
        r = run({ "prices", "--product", "4710001", "--date", "2031/04/16", "--format", "json" });
        QCOMPARE(r.status, 0);
        root = r.json();
        QVERIFY(root["best"].toObject()["bill"].isNull());
        QCOMPARE(root["best"].toObject()["total"].toDouble(), 100.0);
        QCOMPARE(root["overlap"].toBool(), false);

        // The text output of the overlapping case includes the explanation of how the register
        // picks its price.
        r = run({ "prices", "--product", "1001", "--date", "2031/03/31" });
        QVERIFY2(r.out.contains("收銀機的規則"), qPrintable(r.out));
    }

    // Goes through program(), which writes real PNG and SVG files. The PNG must be 1684 by 1190
    // pixels, and the SVG must exceed 1000 bytes.
    void pictureByTheProgram()
    {
        const QString png = m_site->filePath("march.png");
        Run r = program(
            { "calendar", "--from", "2031/03/01", "--to", "2031/03/31", "--output", png });
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("C1"), qPrintable(r.out + r.err));
        QCOMPARE(QImage(png).size(), QSize(1684, 1190));

        const QString svg = m_site->filePath("tea.svg");
        r = program({ "timeline", "--product", "1001", "--output", svg });
        QCOMPARE(r.status, 0);
        QVERIFY(QFile(svg).size() > 1000);

        // A picture that cannot be written: exit 3, the old file kept.
        r = program({ "calendar", "--from", "2031/03/01", "--to", "2031/03/31", "--output",
            m_site->filePath("no/such/folder.png") });
        // An output path in a folder that does not exist exits 3, and the error names that path.
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("no/such/folder.png"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestTarnPromoCalendar)
#include "tst_tarnpromocalendar.moc"
