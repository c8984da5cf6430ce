// tarn-promo tags: the shelf tags' PDF without a window, its command line, and the print
// queue it keeps with --changed-only, run as the installed program runs (no display).

#include "TagFixture.h"
#include "TestDatabase.h"

#include "TarnPromoRun.h"

#include "cli/TarnPromoCommand.h"

#include "item/DatabaseCapabilities.h"
#include "shelf/TagBatch.h"

#include "db/SqlConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

namespace {

using Run = TarnPromoRun;

// Runs the command inside this process through TarnPromoRun::of; callers add --site-dir
// themselves, as usage() does.
Run inProcess(const QStringList &arguments)
{
    return TarnPromoRun::of(arguments);
}

// pdftotext writes to standard output because "-" is given as its output. It gets up to 30
// seconds, and a missing tool or a failed run gives an empty string, so the contains checks fail.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", { pdf, "-" });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestTarnPromoTags : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // The site directory: it holds the connection file written in initTestCase and every PDF the
    // tests write, and it is removed together with the test object.
    QTemporaryDir m_site;

    // The built program, as another workstation: the test's connection is closed while
    // it runs, and no display is named.
    Run program(const QStringList &arguments)
    {
        // The test's connection is closed while the program runs and opened again afterwards, so
        // waiting() and the TagFixture calls that follow can use it.
        m_db->connection().close();
        // --site-dir comes first, so the program reads the connection file that initTestCase
        // wrote.
        const Run r = Run::ofProgram(QStringList { "--site-dir", m_site.path() } + arguments);
        m_db->connection().open();
        return r;
    }
    // Counts the tags of TagFixture::kBill still waiting to be printed; a --changed-only run
    // should bring it down, and a plain or failed run should leave it as it is.
    int waiting()
    {
        return readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()),
            TagFixture::kBill, TagChoice::All)
            .waiting;
    }

private slots:
    void initTestCase()
    {
        // The database must be valid before the fixture loads and the connection file is written;
        // both kinds of run reach the same database through that file.
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        m_db->writeConnectionFile(m_site.path());
    }

    void usage_data()
    {
        // Each row gives the arguments, the expected exit status (0 for help, 2 for a usage error)
        // and text expected in stdout or stderr.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QStringList bill { "tags", "--bill", TagFixture::kBill };
        QTest::newRow("help") << QStringList { "--help" } << 0 << "tags (--bill ID";
        QTest::newRow("no output") << bill << 2 << "--output";
        QTest::newRow("no bill") << QStringList { "tags", "--output", "a.pdf" } << 2 << "--bill";
        QTest::newRow("bill and period")
            << bill + QStringList { "--period", "2031/08/01", "2031/08/14", "--output", "a.pdf" }
            << 2 << "--period";
        // A day and month written without leading zeros are refused with the program's own
        // message.
        QTest::newRow("bad date") << QStringList { "tags", "--period", "2031/8/1", "2031/08/14",
            "--output", "a.pdf" } << 2
                                  << "日期格式輸入錯誤";
        QTest::newRow("unknown layout")
            << bill + QStringList { "--output", "a.pdf", "--layout", "a5" } << 2
            << "a4-3x8, a4-2x4";
        // Without --layout the offset range is 0 to 23; with a4-2x4 it is 0 to 7, eight places (2
        // × 4).
        QTest::newRow("offset past the sheet")
            << bill + QStringList { "--output", "a.pdf", "--offset", "24" } << 2 << "0 to 23";
        QTest::newRow("offset of the larger signs")
            << bill + QStringList { "--output", "a.pdf", "--layout", "a4-2x4", "--offset", "8" }
            << 2 << "0 to 7";
        QTest::newRow("offset not a number")
            << bill + QStringList { "--output", "a.pdf", "--offset", "x" } << 2 << "--offset";
        // --changed-only belongs to tags, so check refuses it with status 2.
        QTest::newRow("flag of another command")
            << QStringList { "check", "--bill", "B", "--changed-only" } << 2 << "--changed-only";
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Run r = inProcess(QStringList { "--site-dir", m_site.path() } + arguments);
        QCOMPARE(r.status, status);
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        // No refused run may leave a.pdf in the working directory.
        QVERIFY(!QFile::exists("a.pdf"));
    }

    // The steps depend on the queue each one leaves, so they cannot be reordered.
    void printAndQueue()
    {
        const QString all = m_site.filePath("all.pdf");
        Run r = program({ "tags", "--period", "2031/08/01", "2031/08/14", "--output", all });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("標籤 (tags) 4"), qPrintable(r.out + r.err));
        QString text = pdfText(all);
        QVERIFY2(text.contains("特級烏龍茶") && text.contains("每人限購 2")
                && text.contains("2件 160元"),
            qPrintable(text));
        // Without --changed-only nothing is marked.
        QCOMPARE(waiting(), 4);

        const QString changed = m_site.filePath("changed.pdf");
        // The run with --changed-only prints the 4 waiting tags and marks them, bringing the queue
        // to 0.
        r = program({ "tags", "--bill", TagFixture::kBill, "--output", changed, "--changed-only" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("marked as printed): 4"), qPrintable(r.out + r.err));
        QCOMPARE(waiting(), 0);

        // Nothing waits: no file.
        QVERIFY(QFile::remove(changed));
        r = program({ "tags", "--bill", TagFixture::kBill, "--output", changed, "--changed-only" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("no tags to print"), qPrintable(r.out));
        QVERIFY(!QFile::exists(changed));

        // A price saved and an item stopped: one tag and one to take down.
        PromotionItem oolong = TagFixture::item("T001");
        // A saved price and a stopped item queue two changes, one for T001 and one for T004.
        oolong.promotionPrice = 27;
        TagFixture::save(m_db->connection(), oolong);
        TagFixture::stop(m_db->connection(), "T004");
        QCOMPARE(waiting(), 2);
        // Offset 7 is the last place allowed on an a4-2x4 sheet.
        r = program({ "tags", "--bill", TagFixture::kBill, "--output", changed, "--changed-only",
            "--layout", "a4-2x4", "--offset", "7" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("標籤 (tags) 1, 應撤下 (to take down) 1"), qPrintable(r.out));
        text = pdfText(changed);
        // The PDF holds only the changes: the new price $27, no tag for the other fixture item
        // named here, and a take-down notice for the stopped one.
        QVERIFY2(text.contains("$27") && !text.contains("鮮奶"), qPrintable(text));
        QVERIFY2(text.contains("應撤下") && text.contains("礦泉水"), qPrintable(text));
        QCOMPARE(waiting(), 0);
    }

    void failures()
    {
        // No such bill; a file that cannot be written: exit 3, nothing marked.
        Run r
            = program({ "tags", "--bill", "PM209901010001", "--output", m_site.filePath("x.pdf") });
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("PM209901010001"), qPrintable(r.err));
        PromotionItem oolong = TagFixture::item("T001");
        // Saving a price puts T001 in the queue, which before > 0 confirms, so the failed run
        // below has something it could mark.
        oolong.promotionPrice = 26;
        TagFixture::save(m_db->connection(), oolong);
        const int before = waiting();
        QVERIFY(before > 0);
        // Even with --changed-only, a file that cannot be written leaves the queue as it was.
        r = program({ "tags", "--bill", TagFixture::kBill, "--output", "/nonexistent/x.pdf",
            "--changed-only" });
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("/nonexistent/x.pdf"), qPrintable(r.err));
        QCOMPARE(waiting(), before);
    }
};

QTEST_MAIN(TestTarnPromoTags)
#include "tst_tarnpromotags.moc"
