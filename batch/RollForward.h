#pragma once

#include "batch/BatchVocabulary.h"
#include "batch/ItemBatch.h"
#include "item/BillAudiences.h"
#include "item/PromotionItem.h"

#include <QString>

#include <vector>

class SqlConnection;

// Rolling a bill forward: its items copied to a new period, with today's regular prices
// and packs, re-checked, and what no longer holds said item by item (plan → preview →
// apply all or nothing, as an import).
//
// What is copied: every running item of the source (stopped ones when asked), its own
// row, selling units and buy-N rows with all their promotion values, note, supplier,
// limit and extra-discount flag. Regular prices (PRODUCT, PROD_SALE) are read afresh.
// An item's own dates that were the source's period (or none) become the new period;
// others move by as many days as the period's start moves, clipped to the new period
// (when they fall wholly outside it, the new period's).
//
// Reasons (codes with Traditional Chinese texts; BatchVocabulary.h):
// - rejected: product-gone (the product no longer exists), in-bill (the target holds the
//   product and replacing was not chosen), stopped (a stopped item, not asked for),
//   bad-date (dates the checks refuse);
// - findings: price-changed (the store price or a selling unit's price differs from the
//   one stored in the source: old → new; the promotion values are kept), cost-changed
//   (the standard cost differs from the source's promotion cost), pack-gone (a selling
//   unit of the source no longer exists: dropped), pack-new (a selling unit the source
//   did not have: added at its regular prices), and every finding of the checks
//   (overlap, below-cost, above-regular, member-above-price, outside-period);
// - notes: dates-moved (the item's own dates moved, old → new).

struct RollRequest
{
    QString fromBill;
    QString periodStart; // the new period, "YYYY/MM/DD"
    QString periodEnd;
    bool replace = false;
    bool includeStopped = false;
    bool withRowMark = false;
    BillAudiences audiences; // whom the bills are for, as the overlap check asks it
};

struct RollPlan
{
    // Why nothing can be rolled, else "": the new period is none (periodProblem's
    // message: a date not complete, the start after the end), or its bill is the source.
    QString problem;
    QString fromBill;
    QString fromStart;
    QString fromEnd;
    QString billId; // the target bill, "" when the period has none yet
    QString periodStart;
    QString periodEnd;
    std::vector<BatchRowResult>
        items; // every item of the source (row and pack left empty), in product order
    std::vector<PromotionItem> writes; // the items to write
    QString billState; // billStateOf the target when planned

    int count(BatchStatus status) const;
};

// Plans the roll in a few statements. A source bill that does not exist is a DbError.
RollPlan planRoll(SqlConnection &connection, const RollRequest &request);

// Writes the plan's items as one change of kind "roll" (when options ask for history),
// all or nothing, into the period's bill (opened with the next number when none).
// Products another workstation put into the target since the plan was made are left
// as they are unless replacing; their items become rejected (in-bill) in *plan.
// With replan: as applyImport's.
BatchResult applyRoll(SqlConnection &connection, RollPlan *plan, const RollRequest &request,
    BatchOptions options, const std::function<RollPlan()> &replan = {});

// The item's own dates in the new period (see above), "YYYY/MM/DD" texts.
struct MovedDates
{
    QString start;
    QString end;
};
MovedDates moveItemDates(const QString &itemStart, const QString &itemEnd, const QString &fromStart,
    const QString &fromEnd, const QString &toStart, const QString &toEnd);
