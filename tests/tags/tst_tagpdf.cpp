// The shelf tags' PDF as a shop prints it, read back with the tools a person would use:
// the text of each label with pdftotext, every barcode scanned with zbarimg from the
// pages rendered by pdftoppm, the fonts with pdffonts.

#include "TagFixture.h"
#include "TestDatabase.h"

#include "item/DatabaseCapabilities.h"
#include "shelf/TagBatch.h"

#include "tags/BarcodeSymbol.h"
#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Runs a tool of poppler-utils or zbar-tools and returns its standard output; a tool
// that cannot run, or crashes, fails the test.
QString tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        QTest::qFail(qPrintable(program + QStringLiteral(" did not run: ") + p.errorString()),
            __FILE__, __LINE__);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString mmToPoints(double mm)
{
    return QString::number(qRound(mm * 72 / 25.4));
}

// The text of one label (slot on page, 1-based) of the layout, with every run of blanks
// made one blank.
QString labelText(const QString &pdf, const TagLayout &l, int page, int slot)
{
    // A roll's labels are pages of their own.
    page += slot / l.perPage();
    slot %= l.perPage();
    const int column = slot % l.columns;
    const int row = slot / l.columns;
    const QString text = tool(QStringLiteral("pdftotext"),
        { "-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-x",
            mmToPoints(l.left + column * (l.width + l.gapX)), "-y",
            mmToPoints(l.top + row * (l.height + l.gapY)), "-W", mmToPoints(l.width), "-H",
            mmToPoints(l.height), pdf, "-" });
    return text.simplified();
}

// Every barcode on the pages, as zbarimg names it ("EAN-13:4710088430014").
QStringList scannedBarcodes(const QString &pdf, const QString &dir)
{
    tool(QStringLiteral("pdftoppm"), { "-r", "300", "-gray", "-png", pdf, dir + "/page" });
    QStringList pages;
    for (const QString &f : QDir(dir).entryList({ "page*.png" }))
        pages << dir + "/" + f;
    QStringList codes = tool(QStringLiteral("zbarimg"), QStringList { "-q" } + pages)
                            .split('\n', Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

ShelfTag tag(const QString &product, const QString &barcode)
{
    ShelfTag t;
    t.productNumber = product;
    t.name = QStringLiteral("測試商品") + product;
    t.size = QStringLiteral("1kg");
    t.barcode = barcode;
    t.promotionPrice = 99;
    t.regularPrice = 120;
    t.start = QStringLiteral("2031/08/01");
    t.end = QStringLiteral("2031/08/14");
    return t;
}

} // namespace

class TestTagPdf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
    const QString bill = QLatin1String(TagFixture::kBill);

private slots:
    void initTestCase()
    {
        for (const char *program : { "pdftotext", "pdftoppm", "pdffonts", "zbarimg" })
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty(),
                qPrintable(QStringLiteral("%1 is missing: scripts/deps installs it").arg(program)));
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        TagFixture::stop(m_db->connection(), "T003");
    }

    void everyLayout_data()
    {
        QTest::addColumn<QString>("layout");
        for (const TagLayout &l : tagLayouts())
            QTest::newRow(l.name) << l.nameText();
    }
    // Each label shows its item's values; the stopped item has no label and is listed
    // to take down; every barcode scans as the product's code.
    void everyLayout()
    {
        QFETCH(QString, layout);
        const TagLayout &l = *tagLayout(layout);
        const TagBatch batch = readTagBatch(
            m_db->connection(), DatabaseCapabilities::of(m_db->connection()), bill, TagChoice::All);
        const QString pdf = m_dir.filePath(layout + ".pdf");
        QCOMPARE(writeTagPdf(pdf, batch, l, 0), QString());

        const QString oolong = labelText(pdf, l, 1, 0);
        for (const char *shown : { "特級烏龍茶 600ml", "$29", "原價 $35", "會員價 $27", "3件 79元",
                 "每人限購 2", "2031/08/01 ~ 2031/08/14", "4710088430014" })
            QVERIFY2(
                oolong.contains(QString::fromUtf8(shown)), qPrintable(shown + (" in " + oolong)));

        const QString milk = labelText(pdf, l, 1, 1);
        for (const char *shown : { "鮮奶 936ml", "$85", "原價 $95", "2件 160元", "4件 300元",
                 "2031/08/05 ~ 2031/08/10", "A-12345" })
            QVERIFY2(milk.contains(QString::fromUtf8(shown)), qPrintable(shown + (" in " + milk)));
        QVERIFY2(!milk.contains("會員價"), qPrintable(milk)); // the same as the promotion price
        QVERIFY2(!milk.contains("限購"), qPrintable(milk));

        // The stopped 洗衣精 has no label: the third label is the water's.
        const QString water = labelText(pdf, l, 1, 2);
        QVERIFY2(water.contains("礦泉水") && water.contains("$18"), qPrintable(water));
        const QString all = tool("pdftotext", { pdf, "-" });
        const QStringList pages = all.split('\f', Qt::SkipEmptyParts);
        if (l.roll()) {
            // One label a tag; the list to take down goes on sheets, not on labels.
            QCOMPARE(pages.size(), 3);
            QVERIFY2(!all.contains("應撤下"), qPrintable(all));
        } else {
            QVERIFY2(labelText(pdf, l, 1, 3).isEmpty(), qPrintable(labelText(pdf, l, 1, 3)));
            QCOMPARE(pages.size(), 2);
        }
        // The list to take down, on the last page.
        QVERIFY2(!pages[0].contains("洗衣精"), qPrintable(pages[0]));
        const QString &last = pages.last();
        QVERIFY2(l.roll()
                || (last.contains("應撤下") && last.contains("T003") && last.contains("洗衣精")
                    && last.contains("4901234567894")),
            qPrintable(last));

        QTemporaryDir images;
        QCOMPARE(scannedBarcodes(pdf, images.path()),
            QStringList({ "CODE-128:471234567890", "CODE-128:A-12345", "EAN-13:4710088430014" }));

        // The Ming font, embedded.
        const QString fonts = tool("pdffonts", { pdf });
        QVERIFY2(
            QRegularExpression("UMing\\S*\\s+CID TrueType\\s+\\S+\\s+yes").match(fonts).hasMatch(),
            qPrintable(fonts));
    }

    // Labels already used on the sheet are skipped; the tags run on onto a second sheet.
    void offsetAndPages()
    {
        const TagLayout &l = *tagLayout("a4-2x4");
        TagBatch batch;
        batch.billId = bill;
        for (int i = 0; i < 6; ++i)
            batch.tags.push_back(tag(QStringLiteral("P%1").arg(i), QStringLiteral("A%1").arg(i)));
        const QString pdf = m_dir.filePath("offset.pdf");
        QCOMPARE(writeTagPdf(pdf, batch, l, 5), QString());
        QCOMPARE(TagPainter(l).pageCount(batch, 5), 2);
        QCOMPARE(tool("pdftotext", { pdf, "-" }).count('\f'), 2);
        for (int slot = 0; slot < 5; ++slot)
            QVERIFY2(labelText(pdf, l, 1, slot).isEmpty(), qPrintable(labelText(pdf, l, 1, slot)));
        QVERIFY2(
            labelText(pdf, l, 1, 5).contains("測試商品P0"), qPrintable(labelText(pdf, l, 1, 5)));
        QVERIFY2(
            labelText(pdf, l, 1, 7).contains("測試商品P2"), qPrintable(labelText(pdf, l, 1, 7)));
        QVERIFY2(
            labelText(pdf, l, 2, 0).contains("測試商品P3"), qPrintable(labelText(pdf, l, 2, 0)));
        QVERIFY2(labelText(pdf, l, 2, 3).isEmpty(), qPrintable(labelText(pdf, l, 2, 3)));
    }

    // A crowded tag keeps every line (smaller); codes without a symbol print as text;
    // nothing is dropped and nothing crashes.
    void crowdedAndOddTags()
    {
        TagBatch batch;
        batch.billId = bill;
        ShelfTag many = tag("M1", "4710088430014");
        many.name = QString(60, QChar(0x9577)); // a name longer than the label
        many.memberPromotion = 95;
        many.limit = 12;
        for (int n = 2; n <= 7; ++n)
            many.deals.push_back({ double(n), 90.0 * n });
        batch.tags.push_back(many);
        batch.tags.push_back(tag("M2", QString::fromUtf8("條碼一二三"))); // not Code 128
        batch.tags.push_back(tag("M3", QString())); // no barcode
        batch.tags.push_back(tag("M4", "4710088430015")); // a bad check digit
        const TagLayout &l = tagLayouts().front();
        const QString pdf = m_dir.filePath("odd.pdf");
        QCOMPARE(writeTagPdf(pdf, batch, l, 0), QString());

        const QString crowded = labelText(pdf, l, 1, 0);
        for (int n = 2; n <= 7; ++n)
            QVERIFY2(crowded.contains(QStringLiteral("%1件 %2元").arg(n).arg(90 * n)),
                qPrintable(crowded));
        QVERIFY2(
            crowded.contains("每人限購 12") && crowded.contains("會員價 $95"), qPrintable(crowded));
        QVERIFY2(
            labelText(pdf, l, 1, 1).contains("條碼一二三"), qPrintable(labelText(pdf, l, 1, 1)));
        QVERIFY2(labelText(pdf, l, 1, 2).contains("M3"), qPrintable(labelText(pdf, l, 1, 2)));
        QVERIFY(!BarcodeSymbol(QString::fromUtf8("條碼一二三")).isValid());
        QVERIFY(BarcodeSymbol("4710088430015").isValid());
        QVERIFY(!BarcodeSymbol("4710088430015").isEan13());
        QTemporaryDir images;
        QCOMPARE(scannedBarcodes(pdf, images.path()),
            QStringList({ "CODE-128:4710088430015", "EAN-13:4710088430014" }));
    }

    void nothingWrittenOnFailure()
    {
        const TagLayout &l = tagLayouts().front();
        const QString pdf = m_dir.filePath("kept.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier file");
        }
        TagBatch empty;
        QVERIFY(writeTagPdf(pdf, empty, l, 0).contains("沒有要列印的標籤"));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("an earlier file"));

        TagBatch one;
        one.tags.push_back(tag("P1", "A1"));
        const QString error = writeTagPdf("/nonexistent/folder/t.pdf", one, l, 0);
        QVERIFY2(error.contains("/nonexistent/folder/t.pdf"), qPrintable(error));
    }
};

QTEST_MAIN(TestTagPdf)
#include "tst_tagpdf.moc"
