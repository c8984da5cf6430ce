/*
 * Builds a product's promotion timeline from the database. readProductTimeline finds the product
 * by code and takes its regular prices. It then reads the product's rows in the kind "B" bills and
 * turns each bill's rows into a TimelineItem through timelineItemOf. An item's effective dates
 * come from effectiveDates over the row's own dates and the bill's, its prices from the
 * single-item row, its packs from the unit rows and its deals from the buy-N rows. Items end
 * sorted by effective start, period start and bill.
 */
#include "schedule/ProductTimeline.h"

#include "item/BillKind.h"
#include "item/ItemChecks.h"
#include "item/ProductFacts.h"
#include "item/ProductSearch.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/StoredItem.h"
#include "item/SaleState.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <algorithm>
#include <tuple>

namespace {

// The widest code PRODUCT's columns hold.
constexpr int kCodeWidth = 20;

} // namespace

bool TimelineItem::hasDates() const
{
    return DateRange { start, end }.valid();
}

bool TimelineItem::holds(const QString &day) const
{
    // Days are "YYYY/MM/DD" text, so string comparison follows date order; an item without valid
    // dates holds no day.
    return hasDates() && start <= day && day <= end;
}

std::vector<TimelineItem> ProductTimeline::between(const QString &from, const QString &to) const
{
    std::vector<TimelineItem> out;
    for (const TimelineItem &i : items)
        if ((to.isEmpty() || i.start <= to) && (from.isEmpty() || i.end >= from))
            out.push_back(i);
    return out;
}

SqlStatement timelineRowsSelect(const QString &productNumber, bool withRowMark)
{
    return SqlStatement(otherBillRowsSelect(withRowMark)
        + QStringLiteral(" FROM PSALE_SUB S JOIN PSALE_MASTER M ON M.MASTERBILLID = S.MASTERBILLID"
                         " WHERE S.PROD_ID = :PROD_ID AND ")
        + promotionBillCondition(QStringLiteral("M")))
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

std::optional<TimelineItem> timelineItemOf(const OtherBillItem &bill)
{
    return timelineItemOf(StoredItem(bill.rows), bill.billId, bill.periodStart, bill.periodEnd);
}

std::optional<TimelineItem> timelineItemOf(const StoredItem &stored, const QString &billId,
    const QString &periodStart, const QString &periodEnd)
{
    // Rows with no single-item row give no item, so readProductTimeline skips that bill.
    const StoredRow *single = stored.single();
    if (!single)
        return std::nullopt;
    TimelineItem item;
    item.billId = billId;
    item.periodStart = periodStart;
    item.periodEnd = periodEnd;
    PromotionItem dates;
    dates.periodStart = periodStart;
    dates.periodEnd = periodEnd;
    dates.itemStart = single->text("PINI_DATE");
    dates.itemEnd = single->text("PEND_DATE");
    const DateRange effective = effectiveDates(dates);
    item.start = effective.start;
    item.end = effective.end;
    item.price = single->number("PSALE_PRICE");
    item.memberPrice = single->number("VIP_PRICE");
    item.cost = single->number("NEW_COST");
    item.stopped = !isRunning(single->text("STOP_SALE"));
    for (const StoredRow *r : stored.units())
        item.packs.push_back({ r->text("TEMPPRODID"), r->text("V_NAME"), r->number("PACK_QTY"),
            r->number("PSALE_PRICE"), r->number("VIP_PRICE") });
    // Buy-N rows need a positive PACK_QTY; a zero-quantity deal would make no units.
    for (const StoredRow *r : stored.buyN())
        if (r->number("PACK_QTY") > 0)
            item.deals.push_back(
                { r->number("PACK_QTY"), r->number("PSALE_PRICE"), r->number("VIP_PRICE") });
    std::sort(item.deals.begin(), item.deals.end(),
        [](const TimelineDeal &a, const TimelineDeal &b) { return a.qty < b.qty; });
    return item;
}

ProductTimeline readProductTimeline(
    SqlConnection &connection, const QString &code, bool withRowMark)
{
    ProductTimeline timeline;
    const QString given = code.trimmed();
    // A blank code, or one wider than any code column, can match nothing, so the database is not
    // asked.
    if (given.isEmpty() || given.size() > kCodeWidth)
        return timeline;
    SqlQuery query(&connection);
    query.setLines(productByCodeLines(productFactsColumns()));
    query.setParamText(QStringLiteral("CODE"), given);
    query.open();
    if (query.eof())
        return timeline;
    const ProductFacts facts = productFactsOf(query);
    // Closed before query is reopened on the bills' rows.
    query.close();
    timeline.found = true;
    timeline.product = facts.number;
    timeline.name = facts.name;
    timeline.regularPrice = facts.storePrice;
    timeline.regularMemberPrice = facts.memberPrice;

    query.open(timelineRowsSelect(facts.number, withRowMark));
    // The rows' field count depends on whether the row mark column is read.
    const int columns = int(psaleSubInsertParamNames(withRowMark).size());
    for (const OtherBillItem &bill : readOtherBillItems(query, columns))
        if (std::optional<TimelineItem> item = timelineItemOf(bill))
            timeline.items.push_back(std::move(*item));
    // Ties on start go to the earlier bill period and then the bill number, so the order is fixed
    // and pricesInEffect's tie rule picks the same bill each time.
    std::sort(timeline.items.begin(), timeline.items.end(),
        [](const TimelineItem &a, const TimelineItem &b) {
            return std::tie(a.start, a.periodStart, a.billId)
                < std::tie(b.start, b.periodStart, b.billId);
        });
    return timeline;
}
