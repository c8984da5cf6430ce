/*
 * Plans and applies copying a bill's items into a new period. planRoll loads the source bill and
 * reads today's product facts and the other bills for every source product. It gathers reasons for
 * each item. Items not yet rejected go through rolledItem, which rebuilds them with today's
 * regular prices and packs and records what changed, and then through the overlap and value
 * checks. The plan keeps every item's result, the items to write and the target bill's state.
 * applyRoll hands the plan's writes to writePlanned, optionally with a stillAsPlanned check that
 * re-plans; moveItemDates shifts an item's own dates along with the period.
 */
#include "batch/RollForward.h"

#include "item/BillCheck.h"
#include "item/ItemChecks.h"
#include "item/NewItem.h"
#include "item/Period.h"
#include "item/PeriodBill.h"
#include "item/ProductCatalogue.h"
#include "item/StoredItem.h"
#include "item/SaleState.h"

#include "sheet/CellText.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Conversions.h"

#include <QDate>
#include <QSet>

namespace {

QDate dateOf(const QString &text)
{
    return dayOf(text);
}

QString textOf(const QDate &date)
{
    return dayText(date);
}

// "old → new" of two prices.
QString change(double before, double after)
{
    return CellText::number(before) + QStringLiteral(" → ") + CellText::number(after);
}

Finding priceChanged(
    const QString &product, const QString &pack, const QString &what, double before, double after)
{
    Finding f = finding(QStringLiteral("price-changed"), product,
        QStringLiteral("%1 %2").arg(what, change(before, after)), FindingSeverity::Warning);
    f.pack = pack;
    f.value = after;
    f.limit = before;
    return f;
}

// The source's stored item as the item to write in the new period, with today's regular
// prices and packs, and what changed.
PromotionItem rolledItem(const StoredItem &stored, const ProductFacts &facts, const RollPlan &plan,
    std::vector<Finding> *reasons)
{
    // Dereferenced without a check: planRoll calls rolledItem only when the item has its own row.
    const StoredRow &single = *stored.single();
    PromotionItem source = itemFromStored(stored, plan.fromStart, plan.fromEnd, facts.prices());
    const QString &product = facts.number;

    // Starts as a copy of the source, so every field not set below keeps the source's value,
    // including promotionCost and the buy-N packs.
    PromotionItem item = source;
    item.periodStart = plan.periodStart;
    item.periodEnd = plan.periodEnd;
    item.productBarcode = facts.barcode;
    item.productName = facts.name;
    item.storePrice = facts.storePrice;
    item.memberPrice = facts.memberPrice;
    // Compared exactly, so any difference from the stored OLD_PRICE gives a price-changed warning;
    // the store price written is today's either way.
    const double storedPrice = single.number("OLD_PRICE");
    if (storedPrice != facts.storePrice)
        reasons->push_back(priceChanged(
            product, QString(), QStringLiteral("門市售價"), storedPrice, facts.storePrice));
    // promotionCost itself stays as in the source; the finding only reports the new standard cost
    // beside it.
    if (source.promotionCost != facts.standardCost) {
        Finding f = finding(QStringLiteral("cost-changed"), product,
            QStringLiteral("標準成本 %1 (促銷進價 %2 不變)")
                .arg(change(source.promotionCost, facts.standardCost),
                    CellText::number(source.promotionCost)),
            FindingSeverity::Warning);
        f.value = facts.standardCost;
        f.limit = source.promotionCost;
        reasons->push_back(f);
    }

    // Selling units: today's packs, the source's promotion values where it had the pack.
    item.units.clear();
    const std::vector<const StoredRow *> storedUnits = stored.units();
    for (const RegularPack &pack : facts.packs) {
        PromotionPack p = unitAtRegularPrices(pack, item.promotionCost);
        const StoredRow *was = nullptr;
        // Units are matched by PACK_QTY, and the first stored unit of that quantity wins. For
        // example, today's 6-pack takes the promotion, member and cost values of the source's
        // 6-pack.
        for (const StoredRow *row : storedUnits)
            if (row->number("PACK_QTY") == pack.quantity) {
                was = row;
                break;
            }
        if (was) {
            p.promotionPrice = was->number("PSALE_PRICE");
            p.memberPromotion = was->number("VIP_PRICE");
            p.promotionCost = was->number("VNEW_COST");
            const double before = was->number("OLD_PRICE");
            if (before != pack.price)
                reasons->push_back(priceChanged(product, pack.sellingCode,
                    QStringLiteral("包裝 %1 售價").arg(pack.sellingCode), before, pack.price));
        } else {
            Finding f = finding(QStringLiteral("pack-new"), product,
                QStringLiteral("新的銷售包裝 %1 (%2 入), 以原價 %3 加入")
                    .arg(pack.sellingCode, CellText::number(pack.quantity),
                        CellText::number(pack.price)),
                FindingSeverity::Warning);
            f.pack = pack.sellingCode;
            reasons->push_back(f);
        }
        item.units.push_back(p);
    }
    for (const StoredRow *row : storedUnits) {
        bool still = false;
        for (const RegularPack &pack : facts.packs)
            still = still || pack.quantity == row->number("PACK_QTY");
        if (!still)
            reasons->push_back(finding(QStringLiteral("pack-gone"), product,
                QStringLiteral("銷售包裝 %1 (%2 入) 已不存在, 不複製")
                    .arg(row->text("V_NAME"), row->text("PACK_QTY")),
                FindingSeverity::Warning));
    }
    // Buy-N packs keep their promotion values; their regular prices are today's.
    for (PromotionPack &p : item.buyN) {
        // Regular prices scale today's unit prices: a store price of 30 and a buy-3 pack give 90.
        p.regularPrice = facts.storePrice * p.quantity;
        p.regularMember = facts.memberPrice * p.quantity;
    }

    const MovedDates moved = moveItemDates(source.itemStart, source.itemEnd, plan.fromStart,
        plan.fromEnd, plan.periodStart, plan.periodEnd);
    item.itemStart = moved.start;
    item.itemEnd = moved.end;
    // The note is added only when the item's own dates were not the source period, so items
    // spanning the whole period move without a note.
    if (!hasPeriodDates(source.itemStart, source.itemEnd, plan.fromStart, plan.fromEnd))
        reasons->push_back(finding(QStringLiteral("dates-moved"), product,
            QStringLiteral("日期區間 %1~%2 → %3~%4")
                .arg(source.itemStart, source.itemEnd, moved.start, moved.end),
            FindingSeverity::Note));
    return item;
}

} // namespace

MovedDates moveItemDates(const QString &itemStart, const QString &itemEnd, const QString &fromStart,
    const QString &fromEnd, const QString &toStart, const QString &toEnd)
{
    const MovedDates period { toStart, toEnd };
    // An item covering exactly the source period, or any incomplete date among those tested, gets
    // the whole new period.
    if ((itemStart == fromStart && itemEnd == fromEnd) || !isCompleteDate(itemStart)
        || !isCompleteDate(itemEnd) || !isCompleteDate(fromStart) || !isCompleteDate(toStart)
        || !isCompleteDate(toEnd))
        return period;
    // Example: a new period starting 28 days after the old one gives a shift of 28. An item on
    // days 10–20 of the old period lands on days 10–20 of the new one, then is clipped to its
    // start and end.
    const qint64 shift = dateOf(fromStart).daysTo(dateOf(toStart));
    const QDate start = std::max(dateOf(itemStart).addDays(shift), dateOf(toStart));
    const QDate end = std::min(dateOf(itemEnd).addDays(shift), dateOf(toEnd));
    // This happens only when the shifted dates fall wholly outside the new period, e.g. days 25–30
    // of the old period rolled into a new period only 20 days long.
    if (start > end)
        return period;
    return { textOf(start), textOf(end) };
}

int RollPlan::count(BatchStatus status) const
{
    int n = 0;
    for (const BatchRowResult &r : items)
        n += r.status == status;
    return n;
}

RollPlan planRoll(SqlConnection &connection, const RollRequest &request)
{
    RollPlan plan;
    SqlQuery q(&connection);
    const StoredBill source = loadStoredBill(q, request.fromBill.trimmed(), request.withRowMark);
    plan.fromBill = source.billId;
    plan.fromStart = source.periodStart;
    plan.fromEnd = source.periodEnd;
    plan.periodStart = request.periodStart;
    plan.periodEnd = request.periodEnd;
    // The early return leaves items and writes empty, so the plan has nothing to preview or write.
    if (const std::optional<QString> problem = periodProblem(plan.periodStart, plan.periodEnd)) {
        plan.problem = *problem;
        return plan;
    }
    plan.billId = periodBillNumber(q, plan.periodStart, plan.periodEnd);
    if (plan.billId == plan.fromBill) {
        plan.problem = QStringLiteral("促銷單 %1 就是 %2~%3 檔期的促銷單, 不能複製到自己")
                           .arg(plan.fromBill, plan.periodStart, plan.periodEnd);
        return plan;
    }
    QStringList products;
    for (const auto &[product, item] : source.items)
        products << product;
    ProductCatalogue catalogue;
    catalogue.read(q, products);
    catalogue.readOtherBills(q, products, plan.billId, request.withRowMark);
    // With no target bill yet, nothing is held, so the in-bill reason cannot arise.
    const QSet<QString> held
        = plan.billId.isEmpty() ? QSet<QString>() : billProductNumbers(q, plan.billId);

    for (const auto &[product, stored] : source.items) {
        BatchRowResult r;
        r.product = product;
        const StoredRow *single = stored.single();
        r.name = single ? single->text("PROD_NAME") : QString();
        const ProductFacts *facts = catalogue.product(product);
        const bool stopped = single && !isRunning(single->text("STOP_SALE"));
        if (stopped && !request.includeStopped)
            r.reasons.push_back(finding(QStringLiteral("stopped"), product,
                QStringLiteral("已停售, 不複製 (選擇包含停售品項才複製)")));
        if (!facts)
            r.reasons.push_back(finding(QStringLiteral("product-gone"), product,
                QStringLiteral("商品 %1 已不存在, 不複製").arg(product)));
        if (held.contains(product) && !request.replace)
            r.reasons.push_back(inBillFinding(product, plan.billId));
        // rolledItem runs only while no reason so far rejects the item, so price and pack findings
        // appear only for items that could be written.
        if (facts && single && statusOf(r.reasons) != BatchStatus::Rejected) {
            PromotionItem item = rolledItem(stored, *facts, plan, &r.reasons);
            // The target bill goes into the item before the checks; it is empty when the period
            // has no bill yet.
            item.billId = plan.billId;
            std::vector<Finding> checks
                = overlapFindings(item, catalogue.otherBills(product), request.audiences);
            const std::vector<Finding> values = checkItemValues(item);
            checks.insert(checks.end(), values.begin(), values.end());
            r.reasons.insert(r.reasons.end(), checks.begin(), checks.end());
            // Findings from the checks can still reject the item, which then stays in items but is
            // left out of writes.
            if (statusOf(r.reasons) != BatchStatus::Rejected)
                plan.writes.push_back(std::move(item));
        }
        r.status = statusOf(r.reasons);
        plan.items.push_back(std::move(r));
    }
    plan.billState = billStateOf(q, plan.billId);
    return plan;
}

BatchResult applyRoll(SqlConnection &connection, RollPlan *plan, const RollRequest &request,
    BatchOptions options, const std::function<RollPlan()> &replan)
{
    // The lambda captures connection, plan and replan by reference, so it is usable only while
    // applyRoll runs.
    if (replan)
        options.stillAsPlanned = [&](const QString &billId) {
            return stillPlanned(
                connection, *plan, billId, replan, &RollPlan::items, &RollPlan::writes);
        };
    return writePlanned(connection, &plan->billId, plan->periodStart, plan->periodEnd, plan->writes,
        request.replace, request.withRowMark, std::move(options), &plan->items);
}
