// Benchmark of the shelf tags: the PDF of a bill of 500 items (each with a barcode, two
// thirds with buy-N deals, a third with a purchase limit) on a database the benchmark
// makes for itself, against the same number of pages with text alone (each page the
// labels' names at their places) drawn by the same PDF writer in the same run. The
// figure to keep: the whole PDF (the bill read, the tags drawn) under 3 s.

#include "bench/BenchReport.h"

#include "item/DatabaseCapabilities.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PromotionItem.h"
#include "shelf/TagBatch.h"

#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "tools/DemoData.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Fixed bill id for the benchmark's bill; the database is created fresh in a temporary directory,
// so nothing else holds this id. makeBill writes the bill under it and readTagBatch reads it back.
const QString kBill = QStringLiteral("PMBENCHTAGS0001");
// The catalogue is filled with kItems + 100 products, so the SELECT FIRST 500 in makeBill finds a
// full 500 rows.
constexpr int kItems = 500;
constexpr int kRuns = 5;

// The bill's items, saved as the window saves them, from the catalogue's first products.
void makeBill(SqlConnection &c)
{
    // The bill's master row is inserted first; the items written below refer to it through kBill
    // and its period of 2031/08/01 to 2031/08/14.
    SqlQuery q(&c);
    q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                             "BILL_KIND) VALUES ('%1', '2031/08/01', '2031/08/14', 'B')")
                  .arg(kBill));
    q.execute();
    // Ordered by PROD_ID, so the bill holds the same 500 products on every run of the program.
    q.setText(QStringLiteral("SELECT FIRST %1 PROD_ID, PROD_BARCODE, PROD_NAME, PSALE_PRICE "
                             "FROM PRODUCT ORDER BY PROD_ID")
                  .arg(kItems));
    std::vector<PromotionItem> items;
    for (q.open(); !q.eof(); q.next()) {
        PromotionItem item;
        item.billId = kBill;
        item.periodStart = QStringLiteral("2031/08/01");
        item.periodEnd = QStringLiteral("2031/08/14");
        item.productNumber = q.asString(0);
        item.productBarcode = q.asString(1);
        item.productName = q.asString(2);
        item.storePrice = q.asNumber(3);
        // The promotion price is 85% of the store price, rounded, and the member price is one
        // less: a store price of 100 gives 85 and 84.
        item.promotionPrice = std::round(item.storePrice * 0.85);
        item.memberPromotion = item.promotionPrice - 1;
        item.promotionCost = 1;
        item.extraDiscount = QStringLiteral("N");
        item.itemStart = QStringLiteral("    /  /  ");
        item.itemEnd = item.itemStart;
        // n is the item's index before it is pushed. n % 3 == 0 gives a limit of 2 (items 0, 3,
        // 6…, a third). n % 3 != 1 gives a buy-N deal (items 0, 2, 3, 5…, two thirds). Item 0 gets
        // both, item 1 neither, item 2 only the deal.
        const int n = int(items.size());
        if (n % 3 == 0)
            item.limitQty = 2;
        if (n % 3 != 1)
            item.buyN = { { QString(), 3, item.storePrice * 3, item.promotionPrice * 2.7,
                item.promotionPrice * 2.7, 3 } };
        items.push_back(item);
    }
    q.close();
    // The two queries are shared by every writeItem call. Each item is written with the "save"
    // history kind and stamped with the current time.
    SqlQuery d(&c), i(&c);
    for (const PromotionItem &item : items)
        writeItem(d, i, kBill, item.productNumber,
            itemRows(item, &QDateTime::currentDateTime, true), {}, QStringLiteral("save"));
}

// The same number of pages with text alone: each label's name at its place.
void textPages(QIODevice &device, const TagBatch &batch, const TagLayout &layout, int pages)
{
    // The writer is given the same TagPainter::prepare setup as the tag PDF, so both documents
    // start from the same page setup at 600 dpi.
    QPdfWriter writer(&device);
    writer.setResolution(600);
    TagPainter::prepare(writer, layout);
    QPainter p(&writer);
    QFont font;
    font.setFamilies(TagPainter::fontFamilies());
    font.setPointSizeF(layout.namePoints);
    p.setFont(font);
    // Device units per millimetre, used to turn the layout's values into positions: at 600 dpi
    // this is 600 / 25.4 ≈ 23.62.
    const double px = writer.logicalDpiX() / 25.4;
    // next walks batch.tags across all pages. When the tags run out before the last page, the
    // remaining slots and pages stay empty.
    size_t next = 0;
    for (int page = 0; page < pages; ++page) {
        // The writer opens with one page, so a new page is added only from the second page on.
        if (page)
            writer.newPage();
        // Slots fill row by row: with 3 columns, slot 4 is column 1, row 1.
        for (int slot = 0; slot < layout.perPage() && next < batch.tags.size(); ++slot, ++next) {
            const int column = slot % layout.columns;
            const int row = slot / layout.columns;
            // QPainter::drawText(QPointF, …) places the text's baseline at this point. The extra 4
            // mm pushes the baseline below the label's padded top edge, so the name sits inside
            // the label.
            p.drawText(QPointF((layout.left + column * layout.width + layout.padding) * px,
                           (layout.top + row * layout.height + layout.padding + 4) * px),
                batch.tags[next].name);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so the benchmark runs without a
    // display. The QGuiApplication is still needed for fonts and the PDF writer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The database file lives in this directory, which is removed when main returns.
    QTemporaryDir dir;
    const ConnectionParams params = ConnectionParams::embedded(dir.filePath("tags.fdb"));
    try {
        DemoData::createDatabase(params);
        SqlConnection c;
        c.setParams(params);
        c.open();
        DemoData::CatalogueOptions options;
        options.products = kItems + 100;
        options.bills = 0;
        // 600 products and no bills: the only bill in the database is the one makeBill writes.
        DemoData::fillCatalogue(c, options);
        makeBill(c);

        const TagLayout &layout = *tagLayout(QStringLiteral("a4-3x8"));
        Samples whole, drawing, text;
        int pages = 0;
        qint64 bytes = 0;
        size_t tags = 0;
        // Read once before the loop, so it is not part of any timing.
        const DatabaseCapabilities can = DatabaseCapabilities::of(c);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            // t covers both reading the bill and writing the tag PDF.
            const TagBatch batch = readTagBatch(c, can, kBill, TagChoice::All);
            // Kept so the drawing time is the whole time minus the read: a whole of 1200 ms with a
            // read of 300 ms gives a drawing time of 900 ms.
            const double read = elapsedMs(t);
            QBuffer pdf;
            pdf.open(QIODevice::WriteOnly);
            // A non-empty error string ends the benchmark with exit code 1.
            const QString error = writeTagPdf(pdf, batch, layout, 0);
            if (!error.isEmpty()) {
                std::printf("error: %s\n", qPrintable(error));
                return 1;
            }
            whole.add(elapsedMs(t));
            drawing.add(elapsedMs(t) - read);
            // Pages, bytes and tag count are taken after the timing stops and are overwritten each
            // run, so the last run's values are printed.
            pages = TagPainter(layout).pageCount(batch, 0);
            bytes = pdf.size();
            tags = batch.tags.size();

            QBuffer plain;
            plain.open(QIODevice::WriteOnly);
            // Restarted after the buffer is opened, so the text-only time covers textPages alone.
            t.restart();
            // The same page count as the tag PDF, so both documents have the same number of pages.
            textPages(plain, batch, layout, pages);
            text.add(elapsedMs(t));
        }
        std::printf("%zu tags, %d pages (a4-3x8), PDF of %lld bytes; median of %d runs\n", tags,
            pages, static_cast<long long>(bytes), kRuns);
        benchReport("tags: PDF of 500 tags (bill read + drawn)", whole.median(), "ms",
            text.median(), "text-only pages");
        benchReport(
            "tags: drawing the 500 tags", drawing.median(), "ms", text.median(), "text-only pages");
        // The whole-PDF median is reported against the fixed 3000 ms target.
        benchReport(
            "tags: PDF of 500 tags against the 3 s target", whole.median(), "ms", 3000, "target");
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
