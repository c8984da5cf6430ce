// Benchmark of the checks on a catalogue of 1,000,000 products with a history of weekly
// bills of 300 items (two and ten years, made by scripts/bench): the checks of one item
// at product entry against the bare statement of the other bills' rows, and the check of
// a whole bill of 500 items against its bare statements run back to back.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "item/BillCheck.h"
#include "item/ItemChecks.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PromotionItem.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QString kBill = QStringLiteral("PMBENCHCHECK0001");
// Reaches into the last two weeks of the history.
const QString kStart = QStringLiteral("2026/11/20");
const QString kEnd = QStringLiteral("2026/12/10");
constexpr int kEntryItems = 300;
constexpr int kBillItems = 500;

// Products promoted in the history's last weeks, so that each one has other bills.
QStringList historyProducts(SqlConnection &c, int count)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT FIRST %1 DISTINCT PROD_ID FROM PSALE_SUB "
                             "WHERE MASTERBILLID >= 'PH20261117' AND MASTERBILLID <= 'PH20261124'")
                  .arg(count));
    QStringList out;
    for (q.open(); !q.eof(); q.next())
        out << q.asString(0);
    q.close();
    return out;
}

// The item a user would enter for the product: prices a tenth below the regular ones,
// its selling units at their prices.
PromotionItem itemOf(SqlConnection &c, const QString &product)
{
    PromotionItem item;
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT PROD_BARCODE, PROD_NAME, PSALE_PRICE, VIP_PRICE, STD_COST "
                             "FROM PRODUCT WHERE PROD_ID = ")
        + sqlQuote(product));
    q.open();
    item.billId = kBill;
    item.periodStart = kStart;
    item.periodEnd = kEnd;
    item.productNumber = product;
    item.productBarcode = q.asString(0);
    item.productName = q.asString(1);
    item.storePrice = q.asNumber(2);
    item.memberPrice = q.asNumber(3);
    item.promotionPrice = std::round(item.storePrice * 0.9);
    item.memberPromotion = std::round(item.memberPrice * 0.9);
    item.promotionCost = q.asNumber(4);
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = QStringLiteral("    /  /  ");
    item.itemEnd = item.itemStart;
    q.close();
    q.setText(QStringLiteral("SELECT SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_PRICE, VIP_PRICE, "
                             "STD_COST FROM PROD_SALE WHERE PROD_ID = ")
        + sqlQuote(product) + QStringLiteral(" AND LEFT(SAL_BARCODE, 1) <> 'M'"));
    for (q.open(); !q.eof(); q.next()) {
        PromotionPack p;
        p.sellingCode = q.asString(0);
        p.name = q.asString(1);
        p.quantity = q.asNumber(2);
        p.regularPrice = q.asNumber(3);
        p.regularMember = q.asNumber(4);
        p.promotionPrice = std::round(p.regularPrice * 0.9);
        p.memberPromotion = std::round(p.regularMember * 0.9);
        p.promotionCost = q.asNumber(5);
        item.units.push_back(p);
    }
    q.close();
    return item;
}

int g_errors = 0;

void check(bool ok, const char *what, const QString &detail = {})
{
    if (!ok && ++g_errors <= 10)
        std::printf("error: %s %s\n", what, qPrintable(detail));
}

void run(const QString &db, const char *label)
{
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    c.open();
    const QStringList products = historyProducts(c, kBillItems);
    check(products.size() == kBillItems,
        "products with a history:", QString::number(products.size()));
    std::vector<PromotionItem> items;
    for (const QString &p : products)
        items.push_back(itemOf(c, p));

    // The checks at product entry: every check of the item (the other bills' rows read by
    // the product's index, the values), against the bare statement of those rows.
    Samples entry, entryRef;
    int overlapsFound = 0;
    QElapsedTimer t;
    for (int r = 0; r <= kEntryItems; ++r) { // run 0 warms up
        const PromotionItem &item = items[size_t(r % int(items.size()))];
        const PromotionItem &other = items[size_t((r + kEntryItems / 2) % int(items.size()))];
        SqlQuery q(&c), ref(&c);
        t.restart();
        const std::vector<Finding> found = checkItem(q, item, true);
        const double ms = elapsedMs(t);
        for (const Finding &f : found)
            overlapsFound += f.code == QLatin1String("overlap");
        ref.setStatement(otherBillRowsLines(kBill, other.productNumber, true));
        t.restart();
        fetchAll(ref);
        const double refMs = elapsedMs(t);
        if (r) {
            entry.add(ms);
            entryRef.add(refMs);
        }
    }
    check(overlapsFound > 0, "no overlap found at entry", QString());

    // The whole bill of 500 items.
    BenchBill bill(c, kBill, kStart, kEnd);
    {
        SqlQuery del(&c), ins(&c);
        for (const PromotionItem &item : items)
            writeItem(del, ins, kBill, item.productNumber,
                itemRows(item, &QDateTime::currentDateTime, true));
    }
    Samples whole, wholeRef;
    int findings = 0;
    // The items run on the bill's period (no own dates).
    const QList<SqlStatement> statements = billCheckStatements(kBill, true, { kStart, kEnd });
    for (int r = 0; r <= 20; ++r) {
        t.restart();
        const BillCheck result = checkBill(c, kBill, true);
        const double ms = elapsedMs(t);
        check(result.items == kBillItems, "whole bill: items", QString::number(result.items));
        findings = int(result.findings.size());
        t.restart();
        c.startTransaction(1, TransIsolation::Snapshot);
        SqlQuery q(&c);
        for (const SqlStatement &sql : statements) {
            q.setStatement(sql);
            fetchAll(q);
        }
        c.commit();
        const double refMs = elapsedMs(t);
        if (r) {
            whole.add(ms);
            wholeRef.add(refMs);
        }
    }
    std::printf("%s: %d overlaps at %d entries; the bill of %d items has %d findings\n", label,
        overlapsFound, kEntryItems, kBillItems, findings);
    benchReport(std::string("checks at product entry, ") + label + " (< 5 ms)", entry.median(),
        "ms", entryRef.median(), "statement");
    benchReport(std::string("whole-bill check, 500 items, ") + label + " (< 150 ms, <= 3x)",
        whole.median(), "ms", wholeRef.median(), "statements");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString data = qEnvironmentVariable("TARN_BENCH_DATA");
    const std::pair<const char *, const char *> variants[] = {
        { "/history-2y-1000000.fdb", "1M, 2 years" },
        { "/history-10y-1000000.fdb", "1M, 10 years" },
    };
    for (const auto &[file, label] : variants) {
        const QString db = data + QLatin1String(file);
        if (!QFileInfo::exists(db)) {
            std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
            continue;
        }
        try {
            run(db, label);
        } catch (const DbError &e) {
            std::printf("error: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    return g_errors ? 1 : 0;
}
