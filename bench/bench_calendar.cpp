// Benchmark of the promotion calendar on the million-product catalogue with ten years of
// weekly bills: a quarter's and a year's calendar, each against its statements alone; a
// product's ten-year timeline and what is in effect for it on a day, against the
// timeline's statements alone; and a year's calendar drawn to PNG against the year's
// calendar read alone.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "charts/CalendarChart.h"
#include "charts/ChartFile.h"

#include "schedule/PricesInEffect.h"
#include "item/ProductFacts.h"
#include "item/ProductSearch.h"
#include "schedule/ProductTimeline.h"
#include "schedule/PromotionCalendar.h"
#include "schema/SchemaUpgrade.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace {

// Passed to every medianPairMs call below as its run count, so each figure and its reference are
// measured the same number of times.
constexpr int kRuns = 15;

// The calendar's statements alone, as readPromotionCalendar runs them.
qint64 calendarStatements(
    SqlConnection &c, const QString &from, const QString &to, const SchemaStatus &schema)
{
    // The first statement lists the bills in the range. The smallest column-1 value and the
    // largest column-2 value are compared as text, so they are only the earliest and latest when
    // the values sort as text, as "2026/07/01" < "2026/09/30" does.
    SqlQuery q(&c);
    q.setStatement(calendarBillsSelect(from, to));
    QString first, last;
    for (q.open(); !q.eof(); q.next()) {
        if (first.isEmpty() || q.asString(1) < first)
            first = q.asString(1);
        if (last.isEmpty() || q.asString(2) > last)
            last = q.asString(2);
    }
    q.close();
    // If no bill matched, first stays empty and 0 is returned without running the rows statement.
    // Otherwise the rows are read over first..last, which may reach outside from..to.
    return first.isEmpty() ? 0 : readEveryValue(c, calendarRowsSelect(first, last, schema));
}

// The timeline's statements alone: the product by its code, its rows.
qint64 timelineStatements(SqlConnection &c, const QString &product, bool mark)
{
    // The two reads are summed: the product's facts looked up with its code bound to CODE, then
    // its timeline rows. mark is schema.itemRowColumn as taken in main.
    return readEveryValue(c,
               SqlStatement(productByCodeLines(productFactsColumns()))
                   .bind(QStringLiteral("CODE"), product))
        + readEveryValue(c, timelineRowsSelect(product, mark));
}

} // namespace

int main(int argc, char **argv)
{
    // Set only when the variable is unset, so the QGuiApplication that QPainter needs can start
    // without a display; a value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString db = tenYearDatabase();
    // With no database name, the run ends with success and measures nothing.
    if (db.isEmpty())
        return 0;
    try {
        SqlConnection c;
        c.setParams(ConnectionParams::embedded(db));
        c.open();
        const SchemaStatus schema = readSchemaStatus(c);
        const bool mark = schema.itemRowColumn;

        // The weekly bills end before 2026/12/01.
        const QString quarterFrom = QStringLiteral("2026/07/01"),
                      quarterTo = QStringLiteral("2026/09/30");
        // The year ends on the quarter's last day, so the quarter lies inside it.
        const QString yearFrom = QStringLiteral("2025/10/01"),
                      yearTo = QStringLiteral("2026/09/30");
        const PromotionCalendar quarter = readPromotionCalendar(c, quarterFrom, quarterTo, schema);
        const PromotionCalendar year = readPromotionCalendar(c, yearFrom, yearTo, schema);
        int items = 0;
        for (const CalendarBill &b : year.bills)
            items += b.items;
        std::printf("quarter: %zu bills; year: %zu bills, %d items, %d lanes\n",
            quarter.bills.size(), year.bills.size(), items, year.lanes);
        // A year of weekly bills holds about 52. Fewer than 50 stops the run with 1 before any
        // timing.
        if (year.bills.size() < 50) {
            std::printf(
                "FAILED: the year holds %zu bills, not the weekly ones\n", year.bills.size());
            return 1;
        }

        // Each figure and its reference run in turn, the median of each.
        const auto [quarterMs, quarterRef] = medianPairMs(
            kRuns, [&] { readPromotionCalendar(c, quarterFrom, quarterTo, schema); },
            [&] { calendarStatements(c, quarterFrom, quarterTo, schema); });
        benchReport("calendar of a quarter", quarterMs, "ms", quarterRef, "statements");
        // Kept as a closure because it is the reference for both drawing figures below.
        const auto readYear = [&] { readPromotionCalendar(c, yearFrom, yearTo, schema); };
        const auto [yearMs, yearRef] = medianPairMs(
            kRuns, readYear, [&] { calendarStatements(c, yearFrom, yearTo, schema); });
        benchReport("calendar of a year", yearMs, "ms", yearRef, "statements");

        // A product promoted most often in the ten years.
        SqlQuery pick(&c);
        // Counts the distinct bills starting with 'PH' per product. ORDER BY 2 DESC with FIRST 1
        // keeps the product on the most bills; on a tie, any of the tied products may come back.
        pick.setText(QStringLiteral("SELECT FIRST 1 PROD_ID, COUNT(DISTINCT MASTERBILLID) FROM "
                                    "PSALE_SUB WHERE MASTERBILLID STARTING WITH 'PH' GROUP BY "
                                    "PROD_ID ORDER BY 2 DESC"));
        pick.open();
        const QString product = pick.asString(0);
        pick.close();
        const ProductTimeline timeline = readProductTimeline(c, product, mark);
        std::printf("product %s: %zu items from %s to %s\n", qPrintable(product),
            timeline.items.size(),
            timeline.items.empty() ? "-" : qPrintable(timeline.items.front().start),
            timeline.items.empty() ? "-" : qPrintable(timeline.items.back().end));
        const auto timelineStatementsRun = [&] { timelineStatements(c, product, mark); };
        const auto [timelineMs, timelineRef] = medianPairMs(
            kRuns, [&] { readProductTimeline(c, product, mark); }, timelineStatementsRun);
        benchReport("ten-year timeline of a product", timelineMs, "ms", timelineRef, "statements");
        // The last item's start, or the year's end when the product has no items.
        const QString day = timeline.items.empty() ? yearTo : timeline.items.back().start;
        const auto [inEffectMs, inEffectRef] = medianPairMs(
            kRuns,
            [&] {
                // The timeline is read inside the timed closure, so the figure is read plus
                // pricesInEffect. Its reference is the same timeline statements used above. The
                // report's label reads the arguments true and 4 as member and 4 units.
                const ProductTimeline t = readProductTimeline(c, product, mark);
                pricesInEffect(t, day, true, 4);
            },
            timelineStatementsRun);
        benchReport(
            "in effect on a day (member, 4 units)", inEffectMs, "ms", inEffectRef, "statements");

        // Reads the year, draws it into an in-memory PNG and returns the PNG's size, printed once
        // below as a check that something was written.
        const auto drawYear = [&] {
            const PromotionCalendar cal = readPromotionCalendar(c, yearFrom, yearTo, schema);
            const CalendarChart chart(
                cal, QDate(2025, 10, 1), QDate(2026, 9, 30), QDate(2026, 3, 1));
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            writeChart(png, ChartKind::Png, QStringLiteral("year"),
                [&](QPainter &p, const QRectF &area) { chart.paint(p, area); });
            return png.size();
        };
        std::printf("a year's PNG: %lld bytes\n", static_cast<long long>(drawYear()));
        // Built once from the year read earlier, so the next figure times only the painting and
        // writing, against the read alone.
        const CalendarChart yearChart(
            year, QDate(2025, 10, 1), QDate(2026, 9, 30), QDate(2026, 3, 1));
        const auto [drawnMs, drawnRef] = medianPairMs(
            kRuns,
            [&] {
                QBuffer png;
                png.open(QIODevice::WriteOnly);
                writeChart(png, ChartKind::Png, QStringLiteral("year"),
                    [&](QPainter &p, const QRectF &area) { yearChart.paint(p, area); });
            },
            readYear);
        benchReport("a year's calendar read before, drawn to PNG", drawnMs, "ms", drawnRef,
            "calendar read");
        // Read plus draw against the read alone; the gap between the two medians is roughly the
        // cost of drawing.
        const auto [wholeMs, wholeRef] = medianPairMs(
            kRuns, [&] { drawYear(); }, readYear);
        benchReport("calendar of a year drawn to PNG", wholeMs, "ms", wholeRef, "calendar read");
    } catch (const DbError &e) {
        std::printf("FAILED: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
