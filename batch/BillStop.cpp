/*
 * Counts or applies a bulk stop or resume of a bill's items. itemsToChange() reads all the bill's
 * rows and groups them by product. It lists the requested products the bill lacks, and keeps only
 * items with a row not yet in the target state. countBillStop() only reads. applyBillStop()
 * repeats that read under runOnLockedBill, then updates each item's rows with one prepared
 * statement. When history is kept, it records each item's before and after images under one shared
 * change stamp.
 */
#include "batch/BillStop.h"

#include "store/ChangeStamp.h"
#include "store/HistoryWriter.h"
#include "store/ItemDiff.h"
#include "store/ItemStore.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/StoredItem.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QSet>

#include <map>

namespace {

// The bill's items that the request changes, as stored now, by product.
std::map<QString, StoredItem> itemsToChange(
    SqlQuery &q, const BillStopRequest &request, BillStopResult *result)
{
    std::map<QString, std::vector<StoredRow>> rows;
    q.close();
    q.clear();
    q.setText(billRowsSelect(request.billId, true));
    // Each row is read with the sub-table's columns plus one, and rows are grouped by the text of
    // q.asString(1) as the product.
    const int columns = int(psaleSubColumns().size()) + 1;
    for (q.open(); !q.eof(); q.next())
        rows[q.asString(1)].push_back(StoredRow::read(q, columns));
    q.close();
    const QSet<QString> only(request.products.begin(), request.products.end());
    // A product asked for twice is listed as missing only once.
    for (const QString &p : request.products)
        if (!rows.count(p) && !result->missing.contains(p))
            result->missing << p;
    std::map<QString, StoredItem> out;
    // A row changes unless it is already as the request leaves it (a flag neither running
    // nor stopped is set either way).
    const SaleState target = request.stop ? SaleState::Stopped : SaleState::Running;
    for (auto &[product, itemRows] : rows) {
        if (!only.isEmpty() && !only.contains(product))
            continue;
        bool changes = false;
        // An item changes if any one of its rows differs from the target; its rows are then
        // updated by bill and product together.
        for (const StoredRow &r : itemRows)
            changes = changes || saleStateOf(r.value("STOP_SALE")) != target;
        if (changes)
            out.emplace(product, StoredItem(std::move(itemRows)));
    }
    return out;
}

} // namespace

BillStopResult countBillStop(SqlConnection &connection, const BillStopRequest &request)
{
    BillStopResult result;
    SqlQuery q(&connection);
    result.changed = int(itemsToChange(q, request, &result).size());
    return result;
}

BillStopResult applyBillStop(SqlConnection &connection, const BillStopRequest &request)
{
    BillStopResult result;
    SqlQuery lock(&connection);
    runOnLockedBill(lock, request.billId, [&] {
        // The result is rebuilt inside the locked body, so its counts and missing list come from
        // the rows read under the lock.
        result = BillStopResult();
        SqlQuery read(&connection), update(&connection), history(&connection);
        const std::map<QString, StoredItem> items = itemsToChange(read, request, &result);
        if (items.empty())
            return 0;
        for (const QString &line : stopFlagLines(request.stop))
            update.addLine(line);
        ChangeStamp stamp;
        if (request.recordHistory)
            stamp = ChangeStamp::take(history);
        const int column = psaleSubColumnIndex("STOP_SALE");
        for (const auto &[product, before] : items) {
            update.setParamText(QStringLiteral("MASTERBILLID"), request.billId);
            update.setParamText(QStringLiteral("PROD_ID"), product);
            update.execute();
            ++result.changed;
            if (!request.recordHistory)
                continue;
            std::vector<StoredRow> rows = before.rows();
            // The after image is the before rows with only the STOP_SALE value replaced by
            // stopFlag() of the request.
            for (StoredRow &r : rows)
                r.values[size_t(column)] = stopFlag(request.stop);
            HistoryWriter::record(history,
                request.stop ? QStringLiteral("stop") : QStringLiteral("resume"), request.billId,
                product, ItemDiff::recorded(before, StoredItem(std::move(rows))), &stamp);
        }
        result.change = stamp.id;
        return result.changed;
    });
    return result;
}
