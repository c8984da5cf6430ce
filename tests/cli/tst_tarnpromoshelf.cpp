// tarn-promo tags due, tags print and tags hung: the day's list as text, JSON and CSV,
// the tags printed to a PDF and on record, marking by code (given and from standard
// input, as a scanner on a terminal types them), and the exit statuses; run as the
// installed program runs (no display).

#include "TagFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "db/SqlConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDate>
#include <QTest>

#include <memory>

namespace {

using Run = TarnPromoRun;

// Runs pdftotext with -layout, writing the text to standard output. If the tool can't be started,
// the result is an empty string and the text checks then fail.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// init and cleanup give each test function a fresh database loaded with the tag fixture and its
// connection file in the shared site folder. Tests can then change rows without affecting one
// another.
class TestTarnPromoShelf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Shared by every test function; files written here stay for later tests unless removed, as
    // siteStocks does with its stock file.
    QTemporaryDir m_site;

    // The test's own connection is closed while the program runs and reopened after. With no
    // input, the program is run through Run::ofProgram. With input, the installed binary next to
    // the test's folder is started, fed the bytes, and its standard input is closed so reading
    // ends at the end of the input.
    Run program(const QStringList &arguments, const QByteArray &input = {})
    {
        m_db->connection().close();
        Run r;
        if (input.isNull()) {
            r = Run::ofProgram(QStringList { "--site-dir", m_site.path() } + arguments);
        } else {
            QProcess p;
            p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarn-promo"),
                QStringList { "--site-dir", m_site.path() } + arguments);
            p.write(input);
            p.closeWriteChannel();
            // A run that doesn't finish within 60 seconds leaves the status as Run gives it by
            // default; the output read so far is still kept.
            if (p.waitForFinished(60000))
                r.status = p.exitCode();
            r.out = QString::fromUtf8(p.readAllStandardOutput());
            r.err = QString::fromUtf8(p.readAllStandardError());
        }
        m_db->connection().open();
        return r;
    }

private slots:
    // Runs before every test function, so each starts from the fixture's rows.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        m_db->writeConnectionFile(m_site.path());
    }
    void cleanup() { m_db.reset(); }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("bad date") << QStringList { "tags", "due", "--date", "2031/8/1" }
                                  << "日期格式輸入錯誤";
        QTest::newRow("bad format")
            << QStringList { "tags", "due", "--format", "xml" } << "--format";
        QTest::newRow("hung without codes") << QStringList { "tags", "hung" } << "--product";
        QTest::newRow("hung with both")
            << QStringList { "tags", "hung", "--product", "T001", "-" } << "--product";
        QTest::newRow("print without output") << QStringList { "tags", "print" } << "--printer";
        QTest::newRow("unknown stock")
            << QStringList { "tags", "print", "--output", "a.pdf", "--stock", "a5" } << "a4-3x8";
        QTest::newRow("only what")
            << QStringList { "tags", "print", "--output", "a.pdf", "--only", "old" } << "--only";
        QTest::newRow("offset past the sheet")
            << QStringList { "tags", "print", "--output", "a.pdf", "--offset", "24" } << "0 to 23";
        QTest::newRow("digest days") << QStringList { "digest", "--days", "x" } << "--days";
        QTest::newRow("mail without recipients")
            << QStringList { "digest", "--format", "mail" } << "--to";
        QTest::newRow("a header in a recipient")
            << QStringList { "digest", "--format", "mail", "--to", "a@b.example\nBcc: c@d.example" }
            << "not an address";
        QTest::newRow("shift not a shift")
            << QStringList { "tags", "print", "--output", "a.pdf", "--offset-mm", "1;2" } << "X,Y";
        QTest::newRow("shift off the page") << QStringList { "tags", "print", "--output", "a.pdf",
            "--stock", "roll-50x30", "--offset-mm", "0,-4" }
                                            << "pushes the tags off";
        QTest::newRow("calibrate without stock")
            << QStringList { "tags", "calibrate", "--output", "a.pdf" } << "--stock";
        QTest::newRow("due takes no output")
            << QStringList { "tags", "due", "--output", "a.pdf" } << "--output";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        // Usage is checked in-process; the message may be on either stream.
        const Run r = Run::of(QStringList { "--site-dir", m_site.path() } + arguments);
        QCOMPARE(r.status, 2);
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        // A refused print must not leave "a.pdf" in the working folder.
        QVERIFY(!QFile::exists("a.pdf"));
    }

    // A day from the list to the shelf: due, printed, hung; then the bill's end.
    void dayToShelf()
    {
        Run r = program({ "tags", "due", "--date", "2031/08/01", "--format", "json" });
        // Status 1 means work is left for the day: three new tags, none printed yet.
        QCOMPARE(r.status, 1);
        QJsonObject json = r.json();
        QCOMPARE(json["date"].toString(), "2031/08/01");
        QCOMPARE(json["counts"].toObject(),
            QJsonObject({ { "new", 3 }, { "change", 0 }, { "down", 0 }, { "unprinted", 3 },
                { "unhung", 0 } }));
        QJsonArray tags = json["tags"].toArray();
        QCOMPARE(tags.size(), 3);
        QJsonObject first = tags[0].toObject();
        // QJsonObject keeps keys sorted, so this checks the exact set of fields of a tag.
        QCOMPARE(first.keys(),
            QStringList(
                { "action", "bills", "due", "name", "place", "product", "shelf", "state" }));
        QCOMPARE(first["product"].toString(), "T001");
        QCOMPARE(first["action"].toString(), "new");
        QCOMPARE(first["state"].toString(), "unprinted");
        QVERIFY(first["shelf"].isNull());
        QCOMPARE(first["due"].toObject()["price"].toString(), "29");
        QCOMPARE(first["due"].toObject()["deals"].toString(), "3件 79元");
        QCOMPARE(first["bills"].toArray(), QJsonArray({ TagFixture::kBill }));

        const QString pdf = m_site.filePath("day.pdf");
        r = program({ "tags", "print", "--date", "2031/08/01", "--output", pdf });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("標籤 (tags) 3"), qPrintable(r.out + r.err));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("特級烏龍茶") && text.contains("洗衣精") && !text.contains("鮮奶"),
            qPrintable(text));
        // Printing puts the three new tags on record for the day, with PRINTED_TO holding the
        // PDF's path.
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE FOR_DATE = '2031/08/01' "
                              "AND TAG_ACTION = 'new' AND PRINTED_TO = '"
                     + pdf + "'"),
            "3");
        // Printed: nothing more to print.
        QVERIFY(QFile::remove(pdf));
        // Once printed, a second print finds nothing, says so and writes no PDF.
        r = program({ "tags", "print", "--date", "2031/08/01", "--output", pdf });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("no tags to print"), qPrintable(r.out));
        QVERIFY(!QFile::exists(pdf));

        r = program({ "tags", "due", "--date", "2031/08/01" });
        QCOMPARE(r.status, 1);
        // The text summary now shows 0 unprinted and 3 waiting to be hung, and the status is still
        // 1.
        QVERIFY2(r.out.startsWith("2031/08/01: 新上 3 變價 0 撤下 0, 未列印 0, 待上架 3\n"),
            qPrintable(r.out));
        QVERIFY2(
            r.out.contains("T001\t特級烏龍茶\t新上\t待上架\t- -> 29 會員價 27"), qPrintable(r.out));

        // A barcode is taken as well as a product code and is reported under T001. One code is
        // reported as not on the day's list, and work remains, so the status is 1. Hanging T004
        // next leaves nothing to do and gives 0.
        r = program({ "tags", "hung", "--date", "2031/08/01", "--product", "4710088430014",
            "--product", "T002", "--product", "T003" });
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("hung\tT001 新上 已上架") && r.out.contains("不在本日清單")
                && r.out.contains("hung\tT003"),
            qPrintable(r.out + r.err));
        r = program({ "tags", "hung", "--date", "2031/08/01", "--product", "T004" });
        QCOMPARE(r.status, 0);
        r = program({ "tags", "due", "--date", "2031/08/01", "--format", "csv" });
        QCOMPARE(r.status, 0);
        // The CSV header row comes first with CRLF line ends; T001 is now "hung".
        QVERIFY2(r.out.startsWith("product,name,place,action,state,shelf,due,bills\r\n"
                                  "T001,特級烏龍茶,,new,hung,"),
            qPrintable(r.out));

        // After the bill: three to take down, on the last page; scanned from standard input.
        r = program({ "tags", "print", "--date", "2031/08/15", "--output", pdf });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("應撤下 (to take down) 3"), qPrintable(r.out + r.err));
        QVERIFY2(pdfText(pdf).contains("標籤工作 2031/08/15"), qPrintable(pdfText(pdf)));
        // Five lines arrive on standard input: four codes and one blank. Three tags are reported
        // taken down and one as already done, and the status is 0.
        r = program({ "tags", "hung", "--date", "2031/08/15", "-" },
            "4710088430014\n\nT003\n4901234567894\nT004\n");
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.count("taken-down\t"), 3);
        QCOMPARE(r.out.count("already\t"), 1);
        r = program({ "tags", "due", "--date", "2031/08/15", "--format", "json" });
        QCOMPARE(r.status, 0);
        QCOMPARE(r.json()["counts"].toObject()["down"].toInt(), 3);
    }

    // The bill's tags printed with --changed-only go on the same record, waiting to be
    // hung.
    void billPrintOnRecord()
    {
        const QString pdf = m_site.filePath("bill.pdf");
        // Four tags printed from the bill with --changed-only are recorded without a date.
        Run r = program({ "tags", "--bill", TagFixture::kBill, "--output", pdf, "--changed-only" });
        QCOMPARE(r.status, 0);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE FOR_DATE = '' OR "
                              "FOR_DATE IS NULL"),
            "4");
        // Those undated records count as waiting to be hung on a day in the bill's run.
        r = program({ "tags", "due", "--date", "2031/08/05", "--format", "json" });
        QCOMPARE(r.json()["counts"].toObject()["unhung"].toInt(), 4);
    }

    // The morning list: text, JSON, one HTML page, and a message a mail library reads.
    void digest()
    {
        Run r = program({ "digest", "--date", "2031/07/20" });
        QCOMPARE(r.status, 0); // the bill starts in 12 days: nothing within 7
        QVERIFY2(r.out.contains("開始的促銷單:\n結束的促銷單:\n"), qPrintable(r.out));

        r = program({ "digest", "--date", "2031/07/28", "--format", "json" });
        QCOMPARE(r.status, 0); // a bill starting is not work left
        QJsonObject json = r.json();
        QCOMPARE(json.keys(),
            QStringList(
                { "changes", "date", "days", "ending", "errors", "starting", "tags", "unhung" }));
        QCOMPARE(json["starting"].toArray().size(), 1);
        QCOMPARE(json["starting"].toArray()[0].toObject()["items"].toInt(), 4);
        QCOMPARE(json["tags"].toObject()["pending"].toArray().size(), 0);
        QCOMPARE(json["changes"].toArray().size(), 0);
        // Today's: the fixture's four saves by this process's user.
        json = program({ "digest", "--format", "json" }).json();
        QCOMPARE(json["changes"].toArray().size(), 1);
        QCOMPARE(json["changes"].toArray()[0].toObject()["changes"].toInt(), 4);
        // A past day's list counts that day's and the day before's, not today's.
        json = program({ "digest", "--date",
                           QDate::currentDate().addDays(-3).toString(QStringLiteral("yyyy/MM/dd")),
                           "--format", "json" })
                   .json();
        QCOMPARE(json["changes"].toArray().size(), 0);

        r = program({ "digest", "--date", "2031/08/01", "--format", "html" });
        // Work is left on that day, so the status is 1.
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.startsWith("<!DOCTYPE html>"));
        QVERIFY2(r.out.contains("2031/08/01: 新上 3 變價 0 撤下 0, 未列印 3, 待上架 0")
                && r.out.contains("<td>特級烏龍茶</td>"),
            qPrintable(r.out));

        // Two --to options put both addresses on one To header.
        r = program({ "digest", "--date", "2031/08/01", "--format", "mail", "--to",
            "clerk@shop.example", "--to", "buyer@shop.example" });
        QCOMPARE(r.status, 1);
        QProcess python;
        // Python's email parser reads the To and Subject headers, the first line of the plain part
        // and whether the HTML part holds an <h1>. This shows the output is one well-formed
        // message with both parts.
        python.start("python3",
            { "-c",
                "import sys, email, email.policy\n"
                "m = email.message_from_bytes(sys.stdin.buffer.read(), "
                "policy=email.policy.default)\n"
                "print(m['To']); print(m['Subject'])\n"
                "print(m.get_body(('plain',)).get_content().splitlines()[0])\n"
                "print('html' if '<h1>' in m.get_body(('html',)).get_content() else '-')\n" });
        python.write(r.out.toUtf8());
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()),
            "clerk@shop.example, buyer@shop.example\n促銷晨報 2031/08/01 (待辦)\n"
            "促銷晨報 2031/08/01 (之後 7 日)\nhtml\n");
    }

    // The calibration page: outlines and rulers, the shift said on it.
    void calibrationPage()
    {
        const QString pdf = m_site.filePath("calibrate.pdf");
        // The calibration page names the stock and the shift in millimetres.
        const Run r = program({ "tags", "calibrate", "--stock", "a4-2x4", "--output", pdf,
            "--offset-mm", "1.5,-0.5" });
        QCOMPARE(r.status, 0);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("a4-2x4") && text.contains("1.5,-0.5 mm") && text.contains("200"),
            qPrintable(text));
    }

    // A shop's own stock beside Vantor.dat; lines that cannot be one are said and ignored.
    void siteStocks()
    {
        const QString file = m_site.filePath("LabelStocks.dat");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# name, caption, paper, columns, rows, left, top, width, height, gaps\n"
                "shop-2x5, 店用 2 x 5, A4, 2, 5, 5, 10, 100, 55, 0, 0\n"
                "too-wide, 太寬, A4, 3, 8, 0, 0, 80, 37, 0, 0\n"
                "bad, 缺欄, A4, 2\n"
                "a4-3x8, 重名, A4, 1, 1, 0, 0, 70, 37, 0, 0\n"
                "label-80x50, 標籤捲, 80x50, 1, 1, 0, 0, 80, 50, 0, 0\n");
        f.close();
        // Removed on leaving the test, so no later test reads these stocks from the shared site
        // folder.
        const auto cleanUp = qScopeGuard([&] { QFile::remove(file); });
        const QString pdf = m_site.filePath("shop.pdf");
        Run r = program(
            { "tags", "print", "--date", "2031/08/01", "--stock", "shop-2x5", "--output", pdf });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("LabelStocks.dat 第 3 行 (line 3)") && r.err.contains("line 4")
                && r.err.contains("line 5") && !r.err.contains("line 2")
                && !r.err.contains("line 6"),
            qPrintable(r.err));
        const QString text = pdfText(pdf);
        // The tags printed on the shop's stock carry the bill's dates.
        QVERIFY2(text.contains("特級烏龍茶") && text.contains("2031/08/01 ~ 2031/08/14"),
            qPrintable(text));
        // The label stock: a page of its own per tag.
        r = program({ "tags", "--bill", TagFixture::kBill, "--layout", "label-80x50", "--output",
            m_site.filePath("roll.pdf") });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("頁 (pages) 4"), qPrintable(r.out + r.err));
    }

    void beforeTheUpgrade()
    {
        // Without the shelf-tag table, the program must refuse with status 3 and point to
        // "tarn-promo upgrade".
        m_db->exec("DROP TABLE TP_SHELF_TAG");
        const Run r = program({ "tags", "due" });
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("tarn-promo upgrade"), qPrintable(r.err));
    }
};

QTEST_MAIN(TestTarnPromoShelf)
#include "tst_tarnpromoshelf.moc"
