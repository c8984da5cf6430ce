// Taking a change back on the 1,000,000-product database: a 500-item import into a bill
// of its own (each item its single row, two selling units and a buy-N pack), then its
// undo. Every figure is the median of several runs, next to a reference measured in the
// same run:
// - undo preview (planUndo), next to reading the bill's rows alone;
// - undo preview + apply (applyUndo plans again under the lock and writes), next to
//   the preview + writing the same items through the item store;
// - undo apply, next to writing the same 500 items through the item store in one
//   transaction under the bill's lock (runOnLockedBill, replaceItemRows) with history.
// The bench's bill, its rows and their history are removed after each run.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "item/DatabaseCapabilities.h"
#include "changes/ChangeUndo.h"
#include "batch/ItemBatch.h"
#include "store/ChangeStamp.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/ProductCatalogue.h"
#include "schema/SchemaUpgrade.h"
#include "item/StoredItem.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kItems = 500;
constexpr int kRuns = 5;
const QString kBill = QStringLiteral("PMBENCHUNDO0001");
const QString kStart = QStringLiteral("2032/06/01");
const QString kEnd = QStringLiteral("2032/06/30");

void check(bool ok, const QString &what)
{
    if (!ok)
        throw DbError(QStringLiteral("bench: ") + what);
}

// kItems products with two selling units: each with both units and one buy-N pack.
std::vector<PromotionItem> benchItems(SqlConnection &c)
{
    std::vector<PromotionItem> items;
    for (int offset = 0; int(items.size()) < kItems && offset < 50; ++offset) {
        QStringList numbers;
        for (int i = 0; i < 2000; ++i)
            numbers << QString::number(1000 + 7 + offset + qint64(i) * 487);
        ProductCatalogue catalogue;
        SqlQuery q(&c);
        catalogue.read(q, numbers);
        for (const QString &n : numbers) {
            const ProductFacts *p = catalogue.product(n);
            if (!p || p->packs.size() != 2 || int(items.size()) >= kItems)
                continue;
            PromotionItem item;
            item.billId = kBill;
            item.periodStart = kStart;
            item.periodEnd = kEnd;
            item.productNumber = p->number;
            item.productBarcode = p->barcode;
            item.productName = p->name;
            item.storePrice = p->storePrice;
            item.memberPrice = p->memberPrice;
            item.promotionPrice = std::max(1.0, std::round(p->storePrice * 0.9));
            item.memberPromotion = std::max(1.0, std::round(p->storePrice * 0.85));
            item.promotionCost = p->standardCost;
            item.extraDiscount = QStringLiteral("N");
            item.itemStart = QStringLiteral("    /  /  ");
            item.itemEnd = QStringLiteral("    /  /  ");
            for (const RegularPack &pack : p->packs)
                item.units.push_back({ pack.name, pack.quantity, pack.price,
                    std::max(1.0, std::round(pack.price * 0.9)),
                    std::max(1.0, std::round(pack.memberPrice * 0.9)),
                    p->standardCost * pack.quantity, pack.sellingCode, pack.memberPrice });
            item.buyN.push_back({ p->name, 11, p->storePrice * 11,
                std::max(1.0, std::round(p->storePrice * 11 * 0.8)), 0, p->standardCost * 11, {},
                0 });
            items.push_back(item);
        }
    }
    check(int(items.size()) == kItems, QStringLiteral("only %1 products").arg(items.size()));
    return items;
}

// The reference write: the items' rows through the item store under the bill's lock,
// with history, in one transaction.
void storeWrite(SqlConnection &c, const std::vector<PromotionItem> &items)
{
    SqlQuery lock(&c), del(&c), ins(&c), hist(&c);
    runOnLockedBill(lock, kBill, [&] {
        const ChangeStamp stamp = ChangeStamp::take(hist);
        for (const PromotionItem &item : items) {
            ItemRowsWrite how;
            how.historyKind = QStringLiteral("save");
            how.stamp = &stamp;
            replaceItemRows(del, ins, hist, kBill, item.productNumber,
                itemRows(item, &QDateTime::currentDateTime, true), how);
        }
        return int(items.size());
    });
}

qint64 newestChange(SqlConnection &c)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY WHERE MASTERBILLID = ")
        + sqlQuote(kBill));
    q.open();
    const qint64 id = q.asInteger(0);
    q.close();
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString db = millionProductDatabase();
    if (db.isEmpty())
        return 0;
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    try {
        c.open();
        const SchemaStatus schema = readSchemaStatus(c);
        if (!schema.recordsHistory() || !schema.changeIndex) {
            std::printf("skipped: the database is not upgraded (tarn-promo upgrade)\n");
            return 0;
        }
        const std::vector<PromotionItem> items = benchItems(c);
        BatchOptions options;
        options.historyKind = QStringLiteral("import");
        options.withRowMark = true;
        BatchTarget target;
        target.billId = kBill;
        Samples preview, readRef, whole, apply, applyRef;
        QElapsedTimer t;
        const DatabaseCapabilities can = DatabaseCapabilities::of(c);
        for (int r = 0; r <= kRuns; ++r) {
            BenchBill bill(c, kBill, kStart, kEnd);
            check(writeItemBatch(c, target, items, options).written == kItems,
                QStringLiteral("import not written"));
            const qint64 change = newestChange(c);
            t.restart();
            const UndoPlan plan = planUndo(c, can, change, false);
            const double previewMs = elapsedMs(t);
            check(plan.problem.isEmpty() && plan.count(UndoFate::Removed) == kItems,
                QStringLiteral("preview: ") + plan.problem);
            t.restart();
            SqlQuery q(&c);
            q.setText(billRowsSelect(kBill, true));
            const int rows = fetchAll(q);
            const double readMs = elapsedMs(t);
            t.restart();
            const UndoPlan done = applyUndo(c, can, change, false);
            const double applyMs = elapsedMs(t);
            check(done.undoChange > 0 && done.count(UndoFate::Removed) == kItems,
                QStringLiteral("apply: ") + done.problem);
            // The same items written through the item store (the bill empty again).
            t.restart();
            storeWrite(c, items);
            const double refMs = elapsedMs(t);
            if (r == 0)
                std::printf("undo of an import: %d items, %d rows\n", kItems, rows);
            else { // the first run warms the cache
                preview.add(previewMs);
                readRef.add(readMs);
                whole.add(previewMs + applyMs);
                apply.add(applyMs);
                applyRef.add(refMs);
            }
        }
        benchReport("undo 500 items: preview (< 300 ms)", preview.median(), "ms", readRef.median(),
            "bill rows read");
        benchReport("undo 500 items: preview+apply (< 1500 ms)", whole.median(), "ms",
            preview.median() + applyRef.median(), "preview+item store");
        benchReport("undo 500 items: apply (< 1.2x)", apply.median(), "ms", applyRef.median(),
            "item store");
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
