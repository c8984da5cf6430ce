// Benchmark of the shelf's work of a day on the million-product catalogue with ten years
// of weekly bills: the day's list (readShelfDay) against its statements alone, with a
// shelf on record (the tags of the week before printed and hung); the morning digest
// against the day's list; and 500 due tags written to a PDF against the same pages
// holding only each tag's name.
//
// The shelf on record is written in the benchmark's own transaction and rolled back: the
// data file is left as it was.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "item/DatabaseCapabilities.h"
#include "shelf/MorningDigest.h"
#include "schema/SchemaUpgrade.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfRecord.h"
#include "shelf/TagBatch.h"

#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

constexpr int kRuns = 15;

// The day's statements alone, as readShelfDay runs them: the rows in effect, the tags on
// record, the products' facts.
qint64 dayStatements(SqlConnection &c, const QString &day, bool mark)
{
    const QList<SqlStatement> statements = shelfDayStatements(day, mark);
    QStringList products;
    qint64 rows = 0;
    for (const SqlStatement &s : statements) {
        int product = -1; // PROD_ID's place, found on the first row
        rows += readEveryValue(c, s, [&](const SqlQuery &q) {
            if (product < 0)
                product = q.fieldIndex(QStringLiteral("PROD_ID"));
            products << q.asString(product).trimmed();
        });
    }
    products.removeDuplicates();
    for (qsizetype at = 0; at < products.size(); at += kShelfProductsAtOnce)
        rows += readEveryValue(c, shelfProductsSelect(products.mid(at, kShelfProductsAtOnce)));
    return rows;
}

// The same pages as the tags' PDF, each label holding only the tag's name.
void namesPdf(const TagBatch &batch, const TagLayout &layout)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    TagPainter::prepare(pdf, layout);
    QPainter p(&pdf);
    QFont font;
    font.setFamilies(TagPainter::fontFamilies());
    font.setPointSizeF(layout.namePoints);
    p.setFont(font);
    const double dpi = pdf.logicalDpiX();
    int slot = 0;
    for (const ShelfTag &tag : batch.tags) {
        if (slot == layout.perPage()) {
            pdf.newPage();
            slot = 0;
        }
        const int column = slot % layout.columns, row = slot / layout.columns;
        p.drawText(QPointF((layout.left + column * layout.width + 3) * dpi / 25.4,
                       (layout.top + row * layout.height + 6) * dpi / 25.4),
            tag.name);
        ++slot;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString db = tenYearDatabase();
    if (db.isEmpty())
        return 0;
    try {
        SqlConnection c;
        c.setParams(ConnectionParams::embedded(db));
        c.open();
        const SchemaStatus schema = readSchemaStatus(c);
        if (!schema.shelfTagTable)
            upgradeSchema(c);
        const bool mark = readSchemaStatus(c).itemRowColumn;
        // The weekly bills end before 2026/12/01: a Monday of the last weeks, and the
        // Monday before, whose tags hang.
        const QString before = QStringLiteral("2026/11/09"), day = QStringLiteral("2026/11/16");

        c.startTransaction();
        std::vector<PrintedTag> printed;
        for (const ShelfLine &l : readShelfDay(c, before).lines)
            if (l.must)
                printed.push_back({ l.product, *l.must, before, actionKey(l.due.action) });
        recordPrintedTags(c, printed, QStringLiteral("bench"));
        SqlQuery hang(&c);
        hang.setText(QStringLiteral("UPDATE TP_SHELF_TAG SET HUNG_AT = CURRENT_TIMESTAMP"));
        hang.execute();

        // Read once, as the window's and tarn-promo's session reads them.
        const DatabaseCapabilities can = DatabaseCapabilities::of(c);
        const ShelfDay list = readShelfDay(c, can, day);
        const ShelfCounts counts = list.counts();
        std::printf("day %s: %zu lines (new %d, change %d, down %d), %zu tags on the shelf\n",
            qPrintable(day), list.lines.size(), counts.added, counts.changed, counts.down,
            printed.size());
        const auto [listMs, statementsMs] = medianPairMs(
            kRuns, [&] { (void)readShelfDay(c, can, day); },
            [&] { (void)dayStatements(c, day, mark); });
        benchReport("day list (1M products, 10 years)", listMs, "ms", statementsMs, "statements");
        const auto [digestMs, dayListMs] = medianPairMs(
            kRuns, [&] { (void)readMorningDigest(c, can, day, 7); },
            [&] { (void)readShelfDay(c, can, day); });
        benchReport("digest (7 days)", digestMs, "ms", dayListMs, "day-list");

        std::vector<ShelfTag> due;
        for (const ShelfLine &l : list.lines)
            if (l.tag)
                due.push_back(*l.tag);
        if (due.empty()) {
            std::printf("no tags due on %s: no PDF figure\n", qPrintable(day));
            c.rollback();
            return 1;
        }
        TagBatch batch;
        batch.billId = QStringLiteral("bench");
        while (batch.tags.size() < 500)
            batch.tags.push_back(due[batch.tags.size() % due.size()]);
        const TagLayout &layout = tagLayouts().front();
        const auto [pdfMs, namesMs] = medianPairMs(
            kRuns,
            [&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                (void)writeTagPdf(out, batch, layout, 0);
            },
            [&] { namesPdf(batch, layout); });
        benchReport("500 tags to a PDF", pdfMs, "ms", namesMs, "names-only");
        c.rollback();
    } catch (const DbError &e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
