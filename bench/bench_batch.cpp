// The bulk operations on the 1,000,000-product database: the preview and the apply of a
// buyer's sheet of 5,000 products, and the roll of a 500-item bill into a new period.
// Every figure is the median of several runs, next to a reference measured in the same
// run (the two in turn):
// - import preview: an XLSX file written by the bench (5,000 products of the catalogue:
//   their own rows, by number or barcode, selling-unit rows, buy-N rows and a few bad
//   rows) read and planned, next to reading the file alone and to the plan's catalogue
//   statements alone (the products of the file and their other bills);
// - import apply (into a new period, history recorded when the database has the table),
//   next to the same items' rows written through the item store in one transaction
//   under the bill's lock (runOnLockedBill, replaceItemRows), with the same history;
// - roll-forward: the preview and the apply together, and the apply next to the same
//   items written through the item store as above.
// Whatever a run writes (bills, rows, history, the counter of the bench's bill date) is
// deleted after it, so that the database is left as it was found. With --roll only the
// roll-forward's figures are measured.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "batch/ImportFile.h"
#include "batch/ImportPlan.h"
#include "store/ChangeStamp.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/ProductCatalogue.h"
#include "batch/RollForward.h"
#include "schema/SchemaUpgrade.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSheetProducts = 5000;
constexpr int kRollItems = 500;
constexpr int kRuns = 5;
// The bills the bench opens take their numbers on this day, whose counter row it
// removes again.
const QString kToday = QStringLiteral("2099/12/31");
const QString kImportStart = QStringLiteral("2032/02/01");
const QString kImportEnd = QStringLiteral("2032/02/07");
const QString kSource = QStringLiteral("PMBENCHROLL0001");
const QString kRollStart = QStringLiteral("2032/04/01");
const QString kRollEnd = QStringLiteral("2032/04/30");
const QString kReference = QStringLiteral("PMBENCHBATCH0001");

void exec(SqlConnection &c, const QString &sql)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.execute();
}

QString scalar(SqlConnection &c, const QString &sql)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.open();
    const QString value = q.eof() ? QString() : q.asString(0);
    q.close();
    return value;
}

void check(bool ok, const QString &what)
{
    if (!ok)
        throw DbError(QStringLiteral("bench: ") + what);
}

// Removes the bills of the bench's periods (left by an interrupted run as well) and the
// counter of its bill date.
void removePeriodBills(SqlConnection &c)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT MASTERBILLID FROM PSALE_MASTER WHERE (INI_DATE = %1 AND "
                             "END_DATE = %2) OR (INI_DATE = %3 AND END_DATE = %4)")
                  .arg(sqlQuote(kImportStart), sqlQuote(kImportEnd), sqlQuote(kRollStart),
                      sqlQuote(kRollEnd)));
    QStringList bills;
    for (q.open(); !q.eof(); q.next())
        bills << q.asString(0);
    q.close();
    for (const QString &bill : bills)
        BenchBill::remove(c, bill);
    exec(c, QStringLiteral("DELETE FROM TEMP_PSALEID WHERE BILL_DATE = ") + sqlQuote(kToday));
}

SheetCell text(const QString &t)
{
    return CellText::textCell(t);
}

SheetCell number(double v)
{
    return CellText::numberCell(v);
}

// Products spread over the catalogue, read with their packs.
ProductCatalogue spreadProducts(
    SqlConnection &c, int count, int step, int offset, QStringList *numbers)
{
    for (int i = 0; i < count; ++i)
        *numbers << QString::number(1000 + offset + qint64(i) * step);
    ProductCatalogue catalogue;
    SqlQuery q(&c);
    catalogue.read(q, *numbers);
    return catalogue;
}

// The buyer's sheet: each product's own row (every seventh by barcode, every fiftieth
// with a price that is no number), a selling-unit row for every fourth product that has
// one, a buy-N row for every fifth, and a row of an unknown product every hundredth.
std::vector<SheetRow> buyersSheet(const ProductCatalogue &catalogue, const QStringList &numbers)
{
    std::vector<SheetRow> rows { { text("品號"), text("銷售編號"), text("買N數量"),
        text("促銷售價"), text("會員促銷"), text("促銷進價"), text("備註") } };
    for (int i = 0; i < numbers.size(); ++i) {
        const ProductFacts *p = catalogue.product(numbers[i]);
        check(p, QStringLiteral("product %1 missing").arg(numbers[i]));
        const QString code = i % 7 == 3 && !p->barcode.isEmpty() ? p->barcode : p->number;
        const double promo = p->storePrice * 0.9;
        rows.push_back({ text(code), {}, {},
            i % 50 == 7 ? text(QStringLiteral("九十")) : number(std::max(1.0, std::round(promo))),
            number(std::max(1.0, std::round(promo * 0.95))), number(p->standardCost),
            text(QStringLiteral("週年慶")) });
        if (i % 4 == 1 && !p->packs.empty()) {
            const RegularPack &pack = p->packs.front();
            rows.push_back({ text(p->number), text(pack.sellingCode), {},
                number(std::max(1.0, std::round(pack.price * 0.9))), {}, {}, {} });
        }
        if (i % 5 == 2)
            rows.push_back({ text(p->number), {}, number(11),
                number(std::max(1.0, std::round(promo * 10))), {}, {}, {} });
        if (i % 100 == 42)
            rows.push_back({ text(QStringLiteral("NX%1").arg(i)), {}, {}, number(10), {}, {}, {} });
    }
    return rows;
}

// The roll's source: kRollItems products with exactly two selling units, each item with
// both units and one buy-N pack.
std::vector<PromotionItem> sourceItems(SqlConnection &c)
{
    std::vector<PromotionItem> items;
    for (int offset = 0; int(items.size()) < kRollItems && offset < 50; ++offset) {
        QStringList numbers;
        const ProductCatalogue catalogue = spreadProducts(c, 2000, 499, 3 + offset, &numbers);
        for (const QString &n : numbers) {
            const ProductFacts *p = catalogue.product(n);
            if (!p || p->packs.size() != 2 || int(items.size()) >= kRollItems)
                continue;
            PromotionItem item;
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
            item.providerId = p->providerId;
            for (const RegularPack &pack : p->packs)
                item.units.push_back({ pack.name, pack.quantity, pack.price,
                    std::max(1.0, std::round(pack.price * 0.9)),
                    std::max(1.0, std::round(pack.memberPrice * 0.9)),
                    p->standardCost * pack.quantity, pack.sellingCode, pack.memberPrice });
            const double n11 = p->packs[0].quantity == 11 || p->packs[1].quantity == 11 ? 13 : 11;
            item.buyN.push_back({ p->name, n11, p->storePrice * n11,
                std::max(1.0, std::round(p->storePrice * n11 * 0.8)), 0, p->standardCost * n11, {},
                0 });
            items.push_back(item);
        }
    }
    check(int(items.size()) == kRollItems,
        QStringLiteral("only %1 products with two selling units").arg(items.size()));
    return items;
}

// The reference write: the items' rows through the item store, in one transaction under
// the lock of bill (opened before), with the same history.
int storeWrite(SqlConnection &c, const QString &bill, const QString &start, const QString &end,
    const std::vector<PromotionItem> &items, const BatchOptions &o, bool withRowMark)
{
    SqlQuery lock(&c), del(&c), ins(&c), hist(&c);
    return runOnLockedBill(lock, bill, [&] {
        const bool record = !o.historyKind.isEmpty();
        const ChangeStamp stamp = record ? ChangeStamp::take(hist) : ChangeStamp();
        int written = 0;
        for (PromotionItem item : items) {
            item.billId = bill;
            item.periodStart = start;
            item.periodEnd = end;
            ItemRowsWrite how;
            how.mayExist = false; // a bill without items, as the period's new bill
            how.historyKind = o.historyKind;
            how.stamp = record ? &stamp : nullptr;
            replaceItemRows(del, ins, hist, bill, item.productNumber,
                itemRows(item, o.clock, withRowMark), how);
            ++written;
        }
        return written;
    });
}

// The import's figures: preview of the buyer's sheet and its apply, each with its
// references.
void importFigures(SqlConnection &c, const SchemaStatus &schema, const BatchOptions &options)
{
    const bool withRowMark = schema.itemRowColumn;
    QElapsedTimer t;
    // The sheet.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("buyer.xlsx"));
    QStringList numbers;
    const std::vector<SheetRow> sheet
        = buyersSheet(spreadProducts(c, kSheetProducts, 197, 11, &numbers), numbers);
    QString error;
    check(SheetWriter::write(file, sheet, &error), error);
    std::printf("sheet: %zu rows of %d products, %lld bytes\n", sheet.size() - 1, kSheetProducts,
        static_cast<long long>(QFileInfo(file).size()));

    // Import preview.
    ImportRequest request;
    request.periodStart = kImportStart;
    request.periodEnd = kImportEnd;
    request.withRowMark = withRowMark;
    Samples preview, readOnly, statements, productsMs, othersMs;
    ImportPlan plan;
    for (int r = 0; r <= kRuns; ++r) {
        std::vector<SheetRow> rows;
        t.restart();
        check(readImportRows(file, {}, &rows, &error), error);
        plan = planImport(c, rows, request);
        const double ms = elapsedMs(t);
        t.restart();
        std::vector<SheetRow> alone;
        check(readImportRows(file, {}, &alone, &error), error);
        const double readMs = elapsedMs(t);
        QStringList codes;
        for (size_t i = 1; i < alone.size(); ++i)
            codes << alone[i].front().text;
        codes.removeDuplicates();
        t.restart();
        ProductCatalogue catalogue;
        SqlQuery q(&c);
        catalogue.read(q, codes);
        const double readProductsMs = elapsedMs(t);
        catalogue.readOtherBills(q, numbers, QString(), withRowMark);
        const double statementsMs = elapsedMs(t);
        if (r) { // the first run warms the cache
            preview.add(ms);
            readOnly.add(readMs);
            statements.add(statementsMs);
            productsMs.add(readProductsMs);
            othersMs.add(statementsMs - readProductsMs);
        }
    }
    std::printf("plan: %d rows accepted, %d with findings, %d rejected; %zu items\n",
        plan.count(BatchStatus::Accepted), plan.count(BatchStatus::Findings),
        plan.count(BatchStatus::Rejected), plan.items.size());
    check(plan.problem.isEmpty() && plan.items.size() > size_t(kSheetProducts * 9 / 10),
        QStringLiteral("the plan refused the sheet: ") + plan.problem);
    benchReport("import preview 5000 rows (< 1000 ms)", preview.median(), "ms", readOnly.median(),
        "read alone");
    benchReport("import preview 5000 rows (< 1000 ms)", preview.median(), "ms",
        readOnly.median() + statements.median(), "read+catalogue statements");
    std::printf("catalogue statements: products and packs %.1f ms, other bills %.1f ms\n",
        productsMs.median(), othersMs.median());

    // Import apply, against the item store.
    Samples apply, applyRef;
    qint64 rowsWritten = 0;
    for (int r = 0; r <= kRuns; ++r) {
        ImportPlan p = plan;
        t.restart();
        const BatchResult result = applyImport(c, &p, request, options);
        const double ms = elapsedMs(t);
        check(result.billCreated && result.written == int(plan.items.size()),
            QStringLiteral("import apply wrote %1 items").arg(result.written));
        rowsWritten = scalar(c,
            QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = ")
                + sqlQuote(result.billId))
                          .toLongLong();
        removePeriodBills(c);
        double refMs = 0;
        {
            BenchBill bill(c, kReference, kImportStart, kImportEnd);
            t.restart();
            const int written = storeWrite(
                c, kReference, kImportStart, kImportEnd, plan.items, options, withRowMark);
            refMs = elapsedMs(t);
            check(written == int(plan.items.size()), QStringLiteral("reference wrote too few"));
        }
        if (r) {
            apply.add(ms);
            applyRef.add(refMs);
        }
    }
    std::printf("import apply: %zu items, %lld rows\n", plan.items.size(),
        static_cast<long long>(rowsWritten));
    benchReport("import apply 5000 products (< 1.2x)", apply.median(), "ms", applyRef.median(),
        "item store");
    if (schema.recordsHistory()) {
        // What the history costs: the import with its history and the same without,
        // taking turns, the median of each.
        BatchOptions bare = options;
        bare.historyKind.clear();
        Samples withHistory, withoutHistory, refBare;
        for (int r = 0; r <= kRuns; ++r) {
            ImportPlan p = plan;
            t.restart();
            applyImport(c, &p, request, options);
            const double recorded = elapsedMs(t);
            removePeriodBills(c);
            ImportPlan q = plan;
            t.restart();
            applyImport(c, &q, request, bare);
            const double unrecorded = elapsedMs(t);
            removePeriodBills(c);
            BenchBill bill(c, kReference, kImportStart, kImportEnd);
            t.restart();
            storeWrite(c, kReference, kImportStart, kImportEnd, plan.items, bare, withRowMark);
            const double reference = elapsedMs(t);
            if (r) { // run 0 warms up
                withHistory.add(recorded);
                withoutHistory.add(unrecorded);
                refBare.add(reference);
            }
        }
        benchReport("import apply 5000 products with history (<= 1.5x)", withHistory.median(), "ms",
            withoutHistory.median(), "no history");
        benchReport("import apply 5000 products, no history", withoutHistory.median(), "ms",
            refBare.median(), "item store");
        // The rows made and checked before the batch writes anything.
        t.restart();
        for (const PromotionItem &item : plan.items)
            checkItemRows(itemRows(item, options.clock, withRowMark));
        std::printf(
            "import apply: the rows made and checked up front took %.1f ms\n", elapsedMs(t));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --roll: only the roll-forward figures.
    const bool rollOnly = app.arguments().contains(QStringLiteral("--roll"));
    const QString db = millionProductDatabase();
    if (db.isEmpty())
        return 0;
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    try {
        c.open();
        const SchemaStatus schema = readSchemaStatus(c);
        const bool withRowMark = schema.itemRowColumn;
        BatchOptions options;
        options.today = kToday;
        options.billPrefix = QStringLiteral("PM");
        options.historyKind = schema.recordsHistory() ? QStringLiteral("import") : QString();
        std::printf("history %s, row mark %s\n", schema.recordsHistory() ? "on" : "off",
            withRowMark ? "on" : "off");
        removePeriodBills(c);

        if (!rollOnly)
            importFigures(c, schema, options);
        QElapsedTimer t;

        // Roll-forward of a 500-item bill.
        BenchBill source(c, kSource, QStringLiteral("2032/03/01"), QStringLiteral("2032/03/31"));
        {
            BatchTarget target;
            target.billId = kSource;
            BatchOptions setup;
            setup.withRowMark = withRowMark;
            const BatchResult made = writeItemBatch(c, target, sourceItems(c), setup);
            check(made.written == kRollItems, QStringLiteral("source bill not written"));
        }
        RollRequest roll;
        roll.fromBill = kSource;
        roll.periodStart = kRollStart;
        roll.periodEnd = kRollEnd;
        roll.withRowMark = withRowMark;
        BatchOptions rollOptions = options;
        if (schema.recordsHistory())
            rollOptions.historyKind = QStringLiteral("roll");
        Samples whole, wholeRef, rollApply, rollRef, rollPlan;
        qint64 rolledRows = 0;
        for (int r = 0; r <= kRuns; ++r) {
            t.restart();
            RollPlan p = planRoll(c, roll);
            const double planMs = elapsedMs(t);
            const std::vector<PromotionItem> writes = p.writes;
            t.restart();
            const BatchResult result = applyRoll(c, &p, roll, rollOptions);
            const double applyMs = elapsedMs(t);
            check(result.billCreated && result.written == kRollItems,
                QStringLiteral("roll wrote %1 items").arg(result.written));
            rolledRows = scalar(c,
                QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE MASTERBILLID = ")
                    + sqlQuote(result.billId))
                             .toLongLong();
            removePeriodBills(c);
            double refMs = 0;
            {
                BenchBill bill(c, kReference, kRollStart, kRollEnd);
                t.restart();
                storeWrite(c, kReference, kRollStart, kRollEnd, writes, rollOptions, withRowMark);
                refMs = elapsedMs(t);
            }
            if (r) {
                rollPlan.add(planMs);
                rollApply.add(applyMs);
                whole.add(planMs + applyMs);
                wholeRef.add(planMs + refMs);
                rollRef.add(refMs);
            }
        }
        std::printf("roll: %d items, %lld rows; preview %.1f ms\n", kRollItems,
            static_cast<long long>(rolledRows), rollPlan.median());
        benchReport("roll 500 items: preview+apply (< 2000 ms)", whole.median(), "ms",
            wholeRef.median(), "preview+item store");
        benchReport("roll 500 items: apply (< 1.2x)", rollApply.median(), "ms", rollRef.median(),
            "item store");
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        try {
            if (c.inTransaction())
                c.rollback();
            removePeriodBills(c);
            BenchBill::remove(c, kReference);
            BenchBill::remove(c, kSource);
        } catch (const DbError &) { }
        return 1;
    }
    return 0;
}
