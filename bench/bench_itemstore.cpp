// Saving a promotion item and reloading its bill's product list on the 1,000,000-product
// database, through the database layer:
// - one all-or-nothing save of a 4-row item in a 200-item bill, next to the same
//   delete and inserts run as separate self-committing statements;
// - the bill's product list (200 products), next to the same 200 product rows fetched
//   by primary key, and the former "PROD_ID IN (SELECT ...)" text.
// The bench's bill and its items are removed again at the end.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "store/ItemStore.h"
#include "item/PeriodBill.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

// Times writeItem against plainSave on a bill holding 200 items, then times reading that bill's
// products through billProductsCommandText against 200 single-row reads and the subquery text.
// main opens an embedded connection and creates BenchBill for kBill. It picks and seeds the
// products, then runs the save loop and the two read comparisons. The queries q, del and ins are
// shared by every phase, so each phase resets their text before use. Any DbError ends the run with
// exit code 1.
const QString kBill = QStringLiteral("PMBENCHITEM0001");

// Every insert parameter name is first set to an empty string, so the insert gets a value for each
// name; the fields the bench cares about are then overwritten. Prices are 10.5 × packQty +
// variant; for example, packQty 6 and variant 3 give 66.0.
ItemRow benchRow(const QString &product, int packQty, bool buyN, int variant)
{
    ItemRow r;
    const QStringList names = itemInsertParamNames();
    for (const QString &name : names)
        r.set(name, QString());
    r.set(QStringLiteral("MASTERBILLID"), kBill);
    r.set(QStringLiteral("PROD_ID"), product);
    r.set(QStringLiteral("PROD_NAME"), QStringLiteral("測試商品"));
    r.set(QStringLiteral("PSALE_FLAG"),
        buyN ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
    for (const char *n : { "PSALE_PRICE", "OLD_PRICE", "VIP_PRICE", "NEW_COST", "VNEW_COST" })
        r.set(QLatin1String(n), 10.5 * packQty + variant);
    for (const char *n : { "N_QTY", "G_QTY", "PLIMIT_QTY" })
        r.set(QLatin1String(n), qint64(0));
    r.set(QStringLiteral("PACK_QTY"), qint64(packQty));
    // A buy-N row gets "M" + product + packQty padded to four digits; for example, pack 3 of
    // product P gives "MP0003".
    r.set(QStringLiteral("TEMPPRODID"),
        buyN ? QStringLiteral("M%1%2").arg(product).arg(packQty, 4, 10, QLatin1Char('0'))
             : QStringLiteral("4710000000000"));
    // variant % 1000 limits the suffix to three digits; for example, variant 1203 gives
    // "310704-120000 203".
    r.set(QStringLiteral("KEYINTIME"), QStringLiteral("310704-120000 %1").arg(variant % 1000));
    r.set(QStringLiteral("STOP_SALE"), QStringLiteral("N"));
    r.set(QStringLiteral("BILL_KIND"), QStringLiteral("B"));
    return r;
}

// Each item is four rows: single-item packs of 1, 6 and 12 and a buy-N pack of 3, all priced from
// the same variant.
std::vector<ItemRow> benchItem(const QString &product, int variant)
{
    return { benchRow(product, 1, false, variant), benchRow(product, 6, false, variant),
        benchRow(product, 12, false, variant), benchRow(product, 3, true, variant) };
}

// The same statements as a save, each committing on its own (no transaction, no lock).
void plainSave(
    SqlQuery &del, SqlQuery &ins, const QString &product, const std::vector<ItemRow> &rows)
{
    // The delete runs first, so reinserting the product's four rows replaces its item instead of
    // adding to it.
    del.setStatement(itemDeleteLines(kBill, product));
    del.execute();
    // The insert text is rebuilt only when ins holds other lines, for example lines left by
    // writeItem, so repeated calls skip resetting it.
    if (ins.lines() != itemInsertLines()) {
        ins.clear();
        for (const QString &line : itemInsertLines())
            ins.addLine(line);
    }
    for (const ItemRow &r : rows) {
        ins.clearParams();
        for (const auto &[name, value] : r.params) {
            // Each parameter's binding follows its QVariant type: strings as text, doubles as
            // numbers, and everything else (the qint64 counts) as integers.
            if (value.typeId() == QMetaType::QString)
                ins.setParamText(name, value.toString());
            else if (value.typeId() == QMetaType::Double)
                ins.setParamNumber(name, value.toDouble());
            else
                ins.setParamInteger(name, value.toLongLong());
        }
        ins.execute();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString db
        = qEnvironmentVariable("TARN_BENCH_DATA") + QStringLiteral("/products-1000000.fdb");
    // A missing database skips the bench with exit code 0 instead of failing.
    if (!QFileInfo::exists(db)) {
        std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
        return 0;
    }
    SqlConnection c;
    c.setParams(ConnectionParams::embedded(db));
    try {
        c.open();
        SqlQuery q(&c), del(&c), ins(&c);
        BenchBill bill(c, kBill, QStringLiteral("2031/08/01"), QStringLiteral("2031/08/31"));
        // 200 products spread over the catalogue.
        QStringList products;
        q.setText(QStringLiteral("SELECT PROD_ID FROM PRODUCT ORDER BY PROD_ID"));
        int n = 0;
        // Row indices 17, 5017, 10017 and so on are kept, which gives 200 products from 1,000,000
        // rows; mid caps the list at 200.
        for (q.open(); !q.eof(); q.next(), ++n)
            if (n % 5000 == 17)
                products << q.asString(0);
        q.close();
        products = products.mid(0, 200);
        // Every product is saved once before timing, so the timed saves run against a bill that
        // already has 200 items.
        for (int i = 0; i < products.size(); ++i)
            writeItem(del, ins, kBill, products[i], benchItem(products[i], i));

        // Each save and its reference in turn, the median of each.
        const int saves = 400;
        Samples save, plain;
        QElapsedTimer t;
        // Both saves hit the same product in turn, cycling the 200 products twice. Variants i+1
        // and i+2 differ, so each write changes the prices.
        for (int i = 0; i < saves; ++i) {
            const QString &p = products[i % products.size()];
            t.restart();
            writeItem(del, ins, kBill, p, benchItem(p, i + 1));
            save.add(elapsedMs(t));
            t.restart();
            plainSave(del, ins, p, benchItem(p, i + 2));
            plain.add(elapsedMs(t));
        }
        benchReport("item save, 4 rows, bill of 200 items (1M)", save.median(), "ms",
            plain.median(), "separate statements");

        int reloadRows = 0, keyRows = 0;
        // All 200 keyed reads run inside one transaction. keyRows is reset on each call, so it
        // holds the last run's count.
        const auto readByKey = [&] {
            q.clear();
            q.setText(QStringLiteral("SELECT * FROM PRODUCT WHERE PROD_ID = :PROD_ID"));
            c.startTransaction();
            keyRows = 0;
            for (const QString &p : products) {
                q.setParamText(QStringLiteral("PROD_ID"), p);
                keyRows += fetchAll(q);
            }
            c.commit();
        };
        // There are 20 paired runs. reloadRows keeps the count of the last reload.
        const auto [reload, byKey] = medianPairMs(
            20,
            [&] {
                q.setStatement(billProductsCommandText(kBill));
                reloadRows = fetchAll(q);
            },
            readByKey);
        // A wrong count is printed but does not stop the report.
        if (reloadRows != 200 || keyRows != 200)
            std::printf("error: %d and %d rows instead of 200\n", reloadRows, keyRows);
        benchReport("bill product list, 200 items (1M)", reload, "ms", byKey, "200 rows by key");
        // The subquery text is paired with the same keyed read, over 3 runs.
        const auto [former, byKeyAgain] = medianPairMs(
            3,
            [&] {
                q.clear();
                q.setText(QStringLiteral("SELECT * FROM PRODUCT  WHERE PROD_ID IN (SELECT PROD_ID "
                                         "FROM PSALE_SUB WHERE MASTERBILLID = :BILL)"));
                q.setParamText(QStringLiteral("BILL"), kBill);
                fetchAll(q);
            },
            readByKey);
        benchReport("former IN text, 200 items (1M)", former, "ms", byKeyAgain, "200 rows by key");
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
