/*
 * Checks one stored promotion bill: inside one read snapshot it reads the bill's period, its rows
 * grouped by product, each product's regular and pack prices, and the same products' rows in other
 * running promotion bills whose days may overlap. billCheckStatements returns the statements in a
 * fixed order that checkBill reads by position: period, rows, product prices, packs, other bills.
 * The last needs the day reach found from the rows, so the list is built twice. After the
 * snapshot, each product's item is checked against the other bills when it is running, and its
 * values are always checked; every finding goes into one BillCheck.
 */
#include "item/BillCheck.h"

#include "item/BillKind.h"
#include "item/ItemChecks.h"
#include "item/PeriodBill.h"
#include "item/ProductSearch.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/StoredItem.h"

#include "db/DbError.h"
#include "db/Transactions.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <map>

namespace {

// The bill's distinct products: the first table of the joins below, so that each
// product's rows elsewhere are read by their own indexes.
const QString billProducts = billProductsTable(QStringLiteral("B"));

void run(SqlQuery &q, const SqlStatement &statement)
{
    q.open(statement);
}

} // namespace

QList<SqlStatement> billCheckStatements(
    const QString &billId, bool withRowMark, const DateRange &reach)
{
    // Binds the bill id to :MASTERBILLID for the three statements built here; the period and rows
    // statements come ready-bound from their own builders.
    auto ofBill = [&](const QString &text) {
        return SqlStatement(text).bind(QStringLiteral("MASTERBILLID"), billId);
    };
    QList<SqlStatement> statements {
        billPeriodSelect(billId),
        billRowsSelect(billId, withRowMark),
        ofBill(QStringLiteral("SELECT P.PROD_ID, P.PSALE_PRICE, P.VIP_PRICE FROM ") + billProducts
            + QStringLiteral(" JOIN PRODUCT P ON P.PROD_ID = B.PROD_ID")),
        ofBill(QStringLiteral(
                   "SELECT S.PROD_ID, S.SAL_BARCODE, S.PACK_QTY, S.SAL_PRICE, S.VIP_PRICE FROM ")
            + billProducts + QStringLiteral(" JOIN PROD_SALE S ON S.PROD_ID = B.PROD_ID WHERE ")
            + packKindCondition(QStringLiteral("S.SAL_BARCODE"), false)
            + QStringLiteral(" ORDER BY S.PROD_ID, S.SAL_BARCODE")),
        ofBill(otherBillRowsSelect(withRowMark) + QStringLiteral(" FROM ") + billProducts
            + QStringLiteral(" JOIN PSALE_SUB S ON S.PROD_ID = B.PROD_ID"
                             " JOIN PSALE_MASTER M ON M.MASTERBILLID = S.MASTERBILLID"
                             " WHERE S.MASTERBILLID <> :MASTERBILLID AND ")
            + runningCondition(QStringLiteral("S")) + QStringLiteral(" AND ")
            + promotionBillCondition(QStringLiteral("M"))
            + QStringLiteral(" AND ((M.INI_DATE <= :REACH_END AND M.END_DATE >= :REACH_START) OR "
                             "(S.PINI_DATE <= :REACH_END AND S.PEND_DATE >= :REACH_START))"))
            .bind(QStringLiteral("REACH_END"), reach.end)
            .bind(QStringLiteral("REACH_START"), reach.start),
    };
    // When the reach is not valid, the other-bills statement is dropped and four remain; checkBill
    // tests the size to tell the two cases apart.
    if (!reach.valid())
        statements.removeLast();
    return statements;
}

QString noSuchBillMessage(const QString &billId)
{
    return QStringLiteral("促銷單 %1 不存在").arg(billId);
}

BillCheck checkBill(SqlConnection &connection, const QString &billId, bool withRowMark,
    const BillAudiences &audiences)
{
    BillCheck result;
    result.billId = billId;
    SqlQuery q(&connection);
    std::map<QString, StoredItem> items;
    std::map<QString, RegularPrices> prices;
    std::map<QString, std::vector<OtherBillItem>> others;
    // One consistent view of the bill and the others: a read-only snapshot.
    inReadSnapshot(connection, [&] {
        QList<SqlStatement> statements = billCheckStatements(billId, withRowMark, {});
        run(q, statements[0]);
        // No period row means no such bill; the error leaves the snapshot and the check.
        if (q.eof())
            throw DbError(noSuchBillMessage(billId));
        result.periodStart = q.asString(0);
        result.periodEnd = q.asString(1);

        // The bill's rows, by product; the days its running items run on.
        const int columns = int(psaleSubInsertParamNames(withRowMark).size());
        std::map<QString, std::vector<StoredRow>> rows;
        run(q, statements[1]);
        for (; !q.eof(); q.next())
            rows[q.asString(1)].push_back(StoredRow::read(q, columns));
        q.close();
        DateRange reach;
        // The reach spans the earliest start and latest end of the running items' effective days:
        // items on days 1-10 and 5-20 give 1-20.
        for (auto &[product, productRows] : rows) {
            const StoredItem &stored
                = items.emplace(product, StoredItem(std::move(productRows))).first->second;
            // An item of several rows, one not running, or one whose dates are not valid leaves
            // the reach as it is.
            const StoredRow *single = stored.single();
            if (!single || !isRunning(single->text("STOP_SALE")))
                continue;
            const DateRange dates = effectiveDates(single->text("PINI_DATE"),
                single->text("PEND_DATE"), { result.periodStart, result.periodEnd });
            if (!dates.valid())
                continue;
            if (reach.start.isEmpty() || dates.start < reach.start)
                reach.start = dates.start;
            if (reach.end.isEmpty() || dates.end > reach.end)
                reach.end = dates.end;
        }

        // Today's regular prices of the products and their packs.
        run(q, statements[2]);
        for (; !q.eof(); q.next()) {
            // The first sight of a product creates its entry; productFound records that PRODUCT
            // holds it, while packs may fill in from the next statement even without it.
            RegularPrices &p = prices[q.asString(0)];
            p.productFound = true;
            p.storePrice = q.asNumber(1);
            p.memberPrice = q.asNumber(2);
        }
        q.close();
        run(q, statements[3]);
        for (; !q.eof(); q.next())
            prices[q.asString(0)].packs.push_back({ .sellingCode = q.asString(1),
                .name = {},
                .quantity = q.asNumber(2),
                .price = q.asNumber(3),
                .memberPrice = q.asNumber(4) });
        q.close();

        // The same products in other running bills that may run on those days.
        statements = billCheckStatements(billId, withRowMark, reach);
        // The return leaves only the lambda: the snapshot ends, and the checks below still run
        // with no other bills.
        if (statements.size() < 5)
            return; // no running item has valid dates: none can overlap
        run(q, statements[4]);
        for (OtherBillItem &o : readOtherBillItems(q, columns)) {
            const QString product = o.rows.front().text("PROD_ID");
            others[product].push_back(std::move(o));
        }
    });

    for (const auto &[product, stored] : items) {
        const PromotionItem item
            = itemFromStored(stored, result.periodStart, result.periodEnd, prices[product]);
        ++result.items;
        // An item that is not running rings at no till: it overlaps nothing. One whose
        // flag is neither running nor stopped is asked to be set.
        const SaleState state = stored.single() ? saleStateOf(stored.single()->value("STOP_SALE"))
                                                : SaleState::Unknown;
        if (state == SaleState::Running) {
            const std::vector<Finding> overlap = overlapFindings(item, others[product], audiences);
            result.findings.insert(result.findings.end(), overlap.begin(), overlap.end());
        } else if (state == SaleState::Unknown) {
            result.findings.push_back(stopFlagUnknown(product, stored.single()->text("STOP_SALE")));
        }
        // The values are checked for every item, whatever its state.
        const std::vector<Finding> values = checkItemValues(item);
        result.findings.insert(result.findings.end(), values.begin(), values.end());
    }
    return result;
}
