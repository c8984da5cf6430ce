#pragma once

#include "item/Finding.h"
#include "batch/ItemBatch.h"
#include "item/PromotionItem.h"

#include "db/SqlQuery.h"

#include <QString>

#include <functional>
#include <vector>

class SqlConnection;

// What the bulk operations (an import, a roll-forward) say of each row or item before
// anything is written, and how they write what they planned: the fates, the reason
// codes and which of them keep a row out, the result of one row, and the writing of a
// plan's items.
//
// Reason codes (Finding::code, each with a Traditional Chinese text):
// - rejections (the row or item is not written):
//   - of an import: unknown-product, unknown-pack, bad-number, bad-date, bad-value,
//     too-long, bad-row, duplicate-row, item-rejected (see ImportPlan.h);
//   - of a roll-forward: product-gone, stopped (see RollForward.h);
//   - of both: in-bill (the bill holds the product and replacing was not chosen), and
//     the checks' bad-date;
// - findings (written, with something to look at): the checks' codes (ItemChecks.h)
//   other than bad-date, and a roll's price-changed, cost-changed, pack-gone, pack-new;
// - notes (said, not a fault): number-read (an import), dates-moved (a roll).

enum class BatchStatus { Accepted, Findings, Rejected };
QString batchStatusName(BatchStatus status); // "accepted", "findings", "rejected"
QString batchStatusCaption(BatchStatus status); // "接受", "接受(有提醒)", "拒絕"

// A reason that keeps its row or item from being written (the rejections above).
bool isRejection(const QString &code);
// Rejected when a reason is, else with findings when one is not a note, else accepted.
BatchStatus statusOf(const std::vector<Finding> &reasons);

// The fate of one row of an imported file, or of one item of a rolled bill.
struct BatchRowResult
{
    qint64 row = 0; // the row's number in the file (1 its first row); 0 for a rolled item
    int index = 0; // its place in the rows read
    BatchStatus status = BatchStatus::Accepted;
    QString product; // the product number found, else the code as written
    QString name; // the product's name, when found
    QString pack; // a selling unit's code or a buy-N quantity; empty for the item's row
    std::vector<Finding> reasons;
};

// in-bill: the bill holds the product already.
Finding inBillFinding(const QString &product, const QString &billId);

// What a preview says when its write found the bill changed and planned it anew:
// nothing was written.
QString planChangedMessage();

// Two plans of the same batch agree: every row the same fate with the same reasons,
// the same items written with the same values.
bool samePlanned(const std::vector<BatchRowResult> &rows, const std::vector<PromotionItem> &items,
    const std::vector<BatchRowResult> &otherRows, const std::vector<PromotionItem> &otherItems);

// A plan still holds at its write (BatchOptions::stillAsPlanned, billId the bill found):
// the bill is the planned one and unchanged since (billStateOf), or replan() plans it
// again with the same outcome. A plan that no longer holds is replaced by the new one.
template<typename Plan, typename Rows, typename Items>
bool stillPlanned(SqlConnection &connection, Plan &plan, const QString &billId,
    const std::function<Plan()> &replan, Rows Plan::*rows, Items Plan::*items)
{
    SqlQuery q(&connection);
    if (billId == plan.billId && billStateOf(q, billId) == plan.billState)
        return true;
    Plan fresh = replan();
    if (fresh.billId == billId && samePlanned(plan.*rows, plan.*items, fresh.*rows, fresh.*items))
        return true;
    plan = std::move(fresh);
    return false;
}

// Writes planned items into billId (or the period's bill, opened when none) as the
// batch options say, replacing or not; *billId becomes the bill written into, and the
// rows or items of products the bill held by then (left as they were) become
// rejected, in-bill, in *results. The apply of an import and of a roll-forward.
BatchResult writePlanned(SqlConnection &connection, QString *billId, const QString &periodStart,
    const QString &periodEnd, const std::vector<PromotionItem> &items, bool replace,
    bool withRowMark, BatchOptions options, std::vector<BatchRowResult> *results);
