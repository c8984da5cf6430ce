// The calendar's and the timeline's pictures as outside readers see them: the PDF's text
// by pdftotext, the SVG parsed as XML, the PNG's size; and where the window's clicks land.

#include "CalendarFixture.h"
#include "TestDatabase.h"

#include "charts/CalendarChart.h"
#include "charts/ChartFile.h"
#include "charts/TimelineChart.h"

#include "schedule/ProductTimeline.h"
#include "schedule/PromotionCalendar.h"
#include "schema/SchemaUpgrade.h"

#include "db/Conversions.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Text in any other form than yyyy/MM/dd gives an invalid QDate, which the charts then receive as
// it is.
QDate day(const char *text)
{
    return QDate::fromString(QLatin1String(text), QStringLiteral("yyyy/MM/dd"));
}

QString pdfText(const QString &path)
{
    // With -layout the PDF's text keeps its columns on one line each, and "-" sends it to standard
    // output, so labels such as "C6 70" stay together for the contains checks.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    // A run past 30 seconds or a nonzero exit returns a message instead of text, so every later
    // contains check fails and prints it.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every text of the SVG's <text> elements run together (a label drawn in two fonts is
// two elements), and whether it parsed as XML.
QString svgText(const QString &path, bool *wellFormed)
{
    QFile f(path);
    // A file that cannot be opened counts as not well formed and yields no text.
    if (!f.open(QIODevice::ReadOnly)) {
        *wellFormed = false;
        return {};
    }
    QXmlStreamReader xml(&f);
    QString text;
    // This turns true once any svg element starts, so well-formed XML of another kind still
    // reports false.
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            root = root || xml.name() == QLatin1String("svg");
            // Child elements' text is included, and the pieces are joined with no separator.
            if (xml.name() == QLatin1String("text"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    *wellFormed = root && !xml.hasError();
    return text;
}

} // namespace

// The database, fixture and schema status are made once for all slots, and m_dir keeps every
// written file until the object goes.
class TestCharts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Read once and handed to each readPromotionCalendar call.
    SchemaStatus m_schema;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Every PDF check relies on pdftotext being on the PATH, so its absence stops the whole
        // run here.
        QVERIFY(!QStandardPaths::findExecutable("pdftotext").isEmpty());
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        CalendarFixture::load(*m_db);
        // Read after the fixture load, so it describes the schema as loaded.
        m_schema = readSchemaStatus(m_db->connection());
    }
    // Releases the database before the object's temporary directory is removed.
    void cleanupTestCase() { m_db.reset(); }

    void calendarFiles()
    {
        const PromotionCalendar c
            = readPromotionCalendar(m_db->connection(), "2031/03/01", "2031/04/30", m_schema);
        // The same 03/15 date is also given to the timeline below.
        const CalendarChart chart(c, day("2031/03/01"), day("2031/04/30"), day("2031/03/15"));
        // One closure serves the PDF, SVG and PNG, so all three files draw the same chart.
        const ChartPaint paint = [&](QPainter &p, const QRectF &a) { chart.paint(p, a); };

        const QString pdf = m_dir.filePath("calendar.pdf");
        // An empty string means the file was written; otherwise it holds the error.
        QCOMPARE(writeChart(pdf, "calendar", paint), QString());
        const QString text = pdfText(pdf);
        for (const char *expected :
            { "C1", "C2", "C3", "C4", "2031/03/01", "2031/04/30", "2031/03", "2031/04" })
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(expected + text));
        // Bills outside 03/01–04/30 are not drawn; C6, for one, runs 02/01–02/28 according to the
        // timeline steps below.
        QVERIFY2(!text.contains("C5") && !text.contains("C6"), qPrintable(text));

        bool wellFormed = false;
        const QString svg = m_dir.filePath("calendar.svg");
        QCOMPARE(writeChart(svg, "calendar", paint), QString());
        const QString svgTexts = svgText(svg, &wellFormed);
        QVERIFY(wellFormed);
        // C1's label with its count and overlap figure, whose pieces svgText joins together.
        QVERIFY2(svgTexts.contains("C1  4項  重疊 2"), qPrintable(svgTexts));
        QVERIFY2(svgTexts.contains("C4  0項"), qPrintable(svgTexts));

        // The upper-case suffix still gives a PNG, so writeChart chooses the format by the suffix
        // without regard to case.
        const QString png = m_dir.filePath("calendar.PNG");
        QCOMPARE(writeChart(png, "calendar", paint), QString());
        const QImage image(png, "PNG");
        QCOMPARE(image.size(), kChartSize);
        // The bars' fill and the red outline of the bills sharing products are drawn.
        int fill = 0, red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The alpha byte is masked off so that only the colour is compared.
                const QRgb c = image.pixel(x, y) & 0xffffff;
                fill += c == 0x9cc3e6;
                red += c == 0xd01010;
            }
        // Only pixels of exactly these colours count, so anti-aliased edges add nothing; the
        // figures are lower bounds.
        QVERIFY2(fill > 10000, qPrintable(QString::number(fill)));
        QVERIFY2(red > 1000, qPrintable(QString::number(red)));
    }

    void timelineFiles()
    {
        const ProductTimeline t = readProductTimeline(m_db->connection(), "1001", true);
        const TimelineChart chart(t, t.items, {}, {}, day("2031/03/15"));
        // C6 starts 02/01, and 02/01 − 7 days = 01/25.
        QCOMPARE(chart.from(), day("2031/01/25")); // a week before C6
        // Likewise C2 ends 04/15, and 04/15 + 7 days = 04/22.
        QCOMPARE(chart.to(), day("2031/04/22"));
        const QString pdf = m_dir.filePath("timeline.pdf");
        QCOMPARE(
            writeChart(pdf, "timeline", [&](QPainter &p, const QRectF &a) { chart.paint(p, a); }),
            QString());
        const QString text = pdfText(pdf);
        for (const char *expected : { "1001", "C6 70", "C1 80", "C2 85", "2031/01/25" })
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(expected + text));
        // C1 and C2 share 03/31: both red; C6 runs alone.
        QCOMPARE(chart.overlapping(0), false);
        QCOMPARE(chart.overlapping(1), true);
        QCOMPARE(chart.overlapping(2), true);

        // The price in effect as steps: regular, C6, C1 (the lower on 03/31), C2, regular.
        const auto stepText = [](const std::vector<PriceStep> &steps) {
            QStringList out;
            for (const PriceStep &s : steps)
                out << QStringLiteral("%1-%2 %3 %4")
                           .arg(s.from.toString("MM/dd"), s.to.toString("MM/dd"),
                               formatNumber(s.price), s.billId);
            return out.join(QStringLiteral("; "));
        };
        // Outside any bill the regular 100 holds, with an empty bill id, hence "100 ;". 03/31 goes
        // to C1 because 80 < 85.
        QCOMPARE(stepText(chart.steps(false)),
            "01/25-01/31 100 ; 02/01-02/28 70 C6; 03/01-03/31 80 C1; 04/01-04/15 85 C2; "
            "04/16-04/22 100 ");
        // With true, C1's step reads 75 instead of 80.
        QVERIFY2(stepText(chart.steps(true)).contains("03/01-03/31 75 C1"),
            qPrintable(stepText(chart.steps(true))));

        // As a picture: the promotion's steps blue, the regular ones green, over the bands.
        const QString png = m_dir.filePath("timeline.png");
        QCOMPARE(
            writeChart(png, "timeline", [&](QPainter &p, const QRectF &a) { chart.paint(p, a); }),
            QString());
        const QImage image(png, "PNG");
        const QRectF area(QPointF(0, 0), QSizeF(image.size()));
        const std::vector<QRectF> bands = chart.bands(area);
        // Down C6's band the blue step; a few days before it the green regular one, higher.
        const auto firstRow = [&](double x, QRgb colour) {
            for (int y = 0; y < image.height(); ++y)
                if ((image.pixel(int(x), y) & 0xffffff) == colour)
                    return y;
            return -1;
        };
        // Band 0 is C6's.
        const QRectF c6 = chart.bands(area)[0];
        // The scan runs from the top, so a smaller y means the line is drawn higher.
        const int promotion = firstRow(c6.center().x(), 0x2f5597);
        // A tenth of the band's width to the left of it falls in the regular step before 02/01.
        const int regular = firstRow(c6.left() - c6.width() / 10, 0x1e8449);
        // The regular 100 must lie above the promotion's 70.
        QVERIFY2(promotion > 0 && regular > 0 && regular < promotion,
            qPrintable(QStringLiteral("%1 %2").arg(regular).arg(promotion)));
    }

    void whereClicksLand()
    {
        const PromotionCalendar c
            = readPromotionCalendar(m_db->connection(), "2031/03/01", "2031/05/05", m_schema);
        // The range runs to 05/05 so that days with no bill are left over at the end.
        const CalendarChart chart(c, day("2031/03/01"), day("2031/05/05"), {});
        const QRectF area(0, 0, 1000, 600);
        const std::vector<QRectF> bars = chart.bars(area);
        // One bar per bill, in the order of c.bills, which the loop below relies on.
        QCOMPARE(bars.size(), c.bills.size());
        for (size_t i = 0; i < bars.size(); ++i)
            QCOMPARE(chart.billAt(area, bars[i].center()), c.bills[i].billId);
        // A point in the corner hits no bar and gives an empty id.
        QCOMPARE(chart.billAt(area, QPointF(1, 1)), QString());
        // C2 starts on C1's last day: the bars share that day's column on two lanes.
        QCOMPARE(bars[0].right(), bars[2].left() + (bars[0].width() / 31));
        const auto empty = chart.emptyDays();
        // Only 05/01–05/05 is without any bill, so there is one run, given as its first and last
        // day.
        QCOMPARE(empty.size(), size_t(1));
        QCOMPARE(empty[0].first, day("2031/05/01"));
        QCOMPARE(empty[0].second, day("2031/05/05"));

        const ProductTimeline t = readProductTimeline(m_db->connection(), "1001", true);
        const TimelineChart timeline(t, t.items, {}, {}, {});
        const std::vector<QRectF> steps = timeline.bands(area);
        for (size_t i = 0; i < steps.size(); ++i)
            QCOMPARE(timeline.itemAt(area, steps[i].center() + QPointF(1, 0)), int(i));
        // A miss gives -1.
        QCOMPARE(timeline.itemAt(area, QPointF(1, 1)), -1);
    }

    void fileErrorsKeepTheOldFile()
    {
        const QString old = m_dir.filePath("kept.png");
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // "old" marks the file so it can be recognised after the failed write.
            f.write("old");
        }
        const ChartPaint nothing = [](QPainter &, const QRectF &) {};
        // An unknown suffix is refused with chartKindMessage.
        QCOMPARE(writeChart(m_dir.filePath("picture.gif"), "x", nothing), chartKindMessage());
        QVERIFY(!writeChart(m_dir.filePath("no/such/folder.png"), "x", nothing).isEmpty());
        // Without write permission on the folder, nothing can be created beside kept.png.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        const QString error = writeChart(old, "x", nothing);
        // Write permission is restored before any check can fail, so the temporary directory can
        // still be removed.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root ignores the folder's permissions, so the write succeeds there and the case is
        // skipped.
        if (error.isEmpty())
            QSKIP("the folder stays writable (running as root)");
        QVERIFY(error.contains(old));
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The failed write left the old bytes as they were.
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
};

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
