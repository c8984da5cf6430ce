// Benchmark of the change history on the million-product catalogue with ten years of
// weekly bills, its history table holding at least 1,000,000 field changes (added on the
// first run): an item's history shown (read and put in the window's history grid) and a
// 500-item bill's history shown, each against the bare statement that reads the same rows.

#include "bench/BenchBill.h"
#include "bench/BenchReport.h"

#include "window/HistoryDialog.h"

#include "changes/HistoryReader.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "schema/SchemaUpgrade.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QAbstractItemModel>

#include <cmath>
#include <cstdio>

namespace {

const QString kBill = QStringLiteral("PMBENCHHIST0001");
// The field-change count at or above which fillHistory adds nothing, so later runs reuse the
// filled table.
constexpr qint64 kChanges = 1000000;
constexpr int kBillItems = 500;

// Returns the first column of the first row as an integer; used here for COUNT(*) results.
qint64 scalar(SqlConnection &c, const QString &sql)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.open();
    return q.asInteger(0);
}

void exec(SqlConnection &c, const QString &sql)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.execute();
}

// Seven field changes for every single-item row of the weekly bills, until the table
// holds a million.
void fillHistory(SqlConnection &c)
{
    // The count before the fill is kept so that the report can print how many rows the single
    // INSERT added.
    const qint64 have = scalar(c, QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY"));
    if (have >= kChanges)
        return;
    QElapsedTimer t;
    t.start();
    // One INSERT ... SELECT crosses each matching weekly-bill row with seven field names built
    // from one-row RDB$DATABASE selects, so each such row gets seven changes, each with its own
    // sequence number; 150,000 matching rows would add 1,050,000.
    exec(c,
        QStringLiteral(
            "INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, "
            "OLD_VALUE, NEW_VALUE, CHANGE_KIND, OS_USER, WORKSTATION, DB_USER) "
            "SELECT NEXT VALUE FOR TP_CHANGE_SEQ, S.MASTERBILLID, S.PROD_ID, 'item', F.NAME, "
            "'100', '90', 'save', 'clerk', 'shop-1', 'SYSDBA' FROM PSALE_SUB S CROSS JOIN ("
            "SELECT 'PSALE_PRICE' AS NAME FROM RDB$DATABASE UNION ALL "
            "SELECT 'VIP_PRICE' FROM RDB$DATABASE UNION ALL SELECT 'NEW_COST' FROM RDB$DATABASE "
            "UNION ALL SELECT 'VNEW_COST' FROM RDB$DATABASE UNION ALL "
            "SELECT 'PLIMIT_QTY' FROM RDB$DATABASE UNION ALL SELECT 'NOTE' FROM RDB$DATABASE "
            "UNION ALL SELECT 'STOP_SALE' FROM RDB$DATABASE) F "
            "WHERE S.MASTERBILLID STARTING WITH 'PH' AND S.PACK_QTY = 1 AND S.TP_ITEM_ROW = 0"));
    std::printf("the history table: %lld field changes added in %.1f s\n",
        static_cast<long long>(
            scalar(c, QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY")) - have),
        t.elapsed() / 1000.0);
}

// Builds the bench bill's item for a product with fixed prices in October 2031; price sets the
// promotion price and the member promotion one below it, and the single selling unit's values are
// given positionally.
PromotionItem itemOf(const QString &product, double price)
{
    PromotionItem item;
    item.billId = kBill;
    item.periodStart = QStringLiteral("2031/10/01");
    item.periodEnd = QStringLiteral("2031/10/31");
    item.productNumber = product;
    item.productBarcode = product;
    item.productName = QStringLiteral("商品 ") + product;
    item.storePrice = 100;
    item.promotionPrice = price;
    item.memberPromotion = price - 1;
    item.promotionCost = 50;
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = QStringLiteral("    /  /  ");
    item.itemEnd = item.itemStart;
    item.units = { { QStringLiteral("六入"), 6, 550, 500, 490, 300 } };
    return item;
}

// Reads the history and shows it as the window's dialog does (its first page).
int shown(SqlConnection &c, const QString &bill, const QString &product)
{
    // The reader lambda captures the connection and bill by reference, which holds because the
    // dialog lives only for this call; rowCount is what the dialog put in its grid.
    HistoryDialog dialog(QStringLiteral("bench"), product, product.isEmpty(),
        [&c, &bill](const QString &p, const QString &since, int first, int skip) {
            SqlQuery q(&c);
            return HistoryReader::read(q, bill, p, since, first, skip);
        });
    return dialog.model()->rowCount();
}

// The same statement, for the dialog's first page (first > 0) or whole.
int bare(SqlConnection &c, const QString &bill, const QString &product, int first = 0)
{
    SqlQuery q(&c);
    q.setText(QStringLiteral("SELECT ")
        + (first > 0 ? QStringLiteral("FIRST %1 ").arg(first) : QString())
        + QStringLiteral("CHANGE_ID, CHANGED_AT, OS_USER, WORKSTATION, DB_USER, "
                         "CHANGE_KIND, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, "
                         "NEW_VALUE FROM TP_ITEM_HISTORY WHERE MASTERBILLID = ")
        + sqlQuote(bill)
        + (product.isEmpty() ? QString() : QStringLiteral(" AND PROD_ID = ") + sqlQuote(product))
        + QStringLiteral(" ORDER BY CHANGE_ID DESC, PROD_ID, ITEM_ROW, FIELD_NAME"));
    return fetchAll(q);
}

int g_errors = 0;

// Every failure counts towards the exit code, but only the first ten are printed.
void check(bool ok, const char *what, const QString &detail = {})
{
    if (!ok && ++g_errors <= 10)
        std::printf("error: %s %s\n", what, qPrintable(detail));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's offscreen platform lets the dialog be built without a display, unless the caller chose
    // a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString db = tenYearDatabase();
    // No database to measure ends the run with success.
    if (db.isEmpty())
        return 0;
    try {
        SqlConnection c;
        c.setParams(ConnectionParams::embedded(db));
        c.open();
        // Without the history table the fill and every read below would fail, so the bench skips
        // with success.
        if (!readSchemaStatus(c).historyRowValues) {
            std::printf("skipped: %s has no history table (tarn-promo upgrade)\n", qPrintable(db));
            return 0;
        }
        fillHistory(c);
        const qint64 total = scalar(c, QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY"));

        // An item's history: items of the weekly bills.
        SqlQuery pick(&c);
        pick.setText(
            QStringLiteral("SELECT FIRST 200 MASTERBILLID, PROD_ID FROM PSALE_SUB "
                           "WHERE MASTERBILLID STARTING WITH 'PH2026' AND TP_ITEM_ROW = 0"));
        QList<QPair<QString, QString>> items;
        for (pick.open(); !pick.eof(); pick.next())
            items.append({ pick.asString(0), pick.asString(1) });
        pick.close();
        Samples item, itemRef;
        QElapsedTimer t;
        // items.size() + 1 runs: run 0 warms up and is dropped.
        for (int r = 0; r <= items.size(); ++r) {
            const auto &[bill, product] = items[r % items.size()];
            // The reference reads the item half the list away, so neither side reads rows the
            // other has just read; with 200 items, run 3 shows item 3 and reads item 103 bare.
            const auto &[otherBill, otherProduct] = items[(r + items.size() / 2) % items.size()];
            t.restart();
            const int rows = shown(c, bill, product);
            const double ms = elapsedMs(t);
            // Each picked row is a single-item row of a weekly bill, which the fill gave seven
            // field changes.
            check(rows >= 7, "item history rows:", QString::number(rows));
            t.restart();
            bare(c, otherBill, otherProduct);
            const double refMs = elapsedMs(t);
            if (r) {
                item.add(ms);
                itemRef.add(refMs);
            }
        }

        // A bill of 500 items, each saved twice with its history.
        qint64 rowsPerNewItem = 0;
        {
            BenchBill bill(c, kBill, QStringLiteral("2031/10/01"), QStringLiteral("2031/10/31"));
            SqlQuery del(&c), ins(&c);
            for (int i = 0; i < kBillItems; ++i) {
                // Products 1000, 2999, 4998 and on in steps of 1999, up to 998501 for i = 499.
                const QString product = QString::number(1000 + i * 1999);
                writeItem(del, ins, kBill, product,
                    itemRows(itemOf(product, 80), &QDateTime::currentDateTime, true), {},
                    QStringLiteral("save"));
                // Counted after the first item's first save only, when the bill's history holds
                // just what one new item records.
                if (i == 0)
                    rowsPerNewItem = scalar(c,
                        QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY "
                                       "WHERE MASTERBILLID = ")
                            + sqlQuote(kBill));
                // The second save changes only the price from 80 to 75, so each item adds its
                // price-change rows to the bill's history.
                writeItem(del, ins, kBill, product,
                    itemRows(itemOf(product, 75), &QDateTime::currentDateTime, true), {},
                    QStringLiteral("save"));
            }
            Samples whole, pageRef, wholeRef;
            int rows = 0, all = 0;
            // Eleven runs, the first one a warm-up.
            for (int r = 0; r <= 10; ++r) {
                t.restart();
                rows = shown(c, kBill, QString());
                const double ms = elapsedMs(t);
                t.restart();
                bare(c, kBill, QString(), HistoryDialog::kPage);
                const double pageMs = elapsedMs(t);
                t.restart();
                all = bare(c, kBill, QString());
                const double refMs = elapsedMs(t);
                if (r) {
                    whole.add(ms);
                    pageRef.add(pageMs);
                    wholeRef.add(refMs);
                }
            }
            std::printf("history: %lld field changes in all; a new item of 2 rows records %lld, "
                        "a new price 2; the bill of %d items has %d changes, shown %d at a "
                        "time\n",
                static_cast<long long>(total), static_cast<long long>(rowsPerNewItem), kBillItems,
                all, rows);
            // The same window figure is set against two references: the bare statement of the
            // dialog's first page and that of the whole history.
            benchReport("an item's history shown (< 20 ms)", item.median(), "ms", itemRef.median(),
                "statement");
            benchReport("a 500-item bill's history shown (< 200 ms)", whole.median(), "ms",
                pageRef.median(), "statement of the page");
            benchReport("a 500-item bill's history shown (< 200 ms)", whole.median(), "ms",
                wholeRef.median(), "statement of the whole history");
        }
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    // Non-zero when any check failed, even though every figure was reported.
    return g_errors ? 1 : 0;
}
