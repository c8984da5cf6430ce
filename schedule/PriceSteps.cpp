/*
 * Splits a span into runs of one unit's price: each day's best total and bill come from
 * pricesInEffect, and a matching day extends the last step.
 */
#include "schedule/PriceSteps.h"

#include "schedule/PricesInEffect.h"

#include "db/Conversions.h"

std::vector<PriceStep> priceSteps(
    const ProductTimeline &timeline, const QDate &from, const QDate &to, bool member)
{
    std::vector<PriceStep> steps;
    if (!from.isValid() || !to.isValid())
        return steps;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        const PricesOnDay p = pricesInEffect(timeline, dayText(day), member, 1, WayText::TotalOnly);
        // A price that returns after a different one opens a new step.
        if (!steps.empty() && steps.back().price == p.best.total
            && steps.back().billId == p.bestBill) {
            steps.back().to = day;
            continue;
        }
        steps.push_back({ day, day, p.best.total, p.bestBill });
    }
    return steps;
}
