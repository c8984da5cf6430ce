#pragma once

#include "schedule/ProductTimeline.h"

#include <QString>

#include <optional>
#include <vector>

// What a customer pays for a product on a day: the promotions in effect and the cheapest
// way each makes the quantity, against the regular price. Worked out from the product's
// timeline, no database.
//
// - In effect on a day: the running items (STOP_SALE "N") of kind "B" whose effective
//   dates hold the day, one per bill.
// - A bill's total for qty units: the cheapest mix of its buy-N deals (each deal's price
//   is for its N units) and its single promotion price for the rest. For a member the
//   member prices: the item's 會員促銷, a deal's member price for its N units; a member
//   price of 0 or less is none, the guest's price applies. A single price of 0 or less is
//   none either: the units outside the deals are then charged the regular price.
// - The regular total: qty × today's store price (for a member: the member price, the
//   store price when it is 0 or less).
// - The best: the lowest total; the regular one wins only when it is strictly lower,
//   between bills the first in effect (by start) wins a tie.
// - More than one bill in effect is an overlap: which price the till takes is the till's
//   rule, not this tool's.
// - Selling units (other codes of the product) are listed for information; they are
//   other products at the till and not part of any total.
// Totals are worked in cents.

// The cheapest way to make qty units: a total and how ("3件 200元 + 1 × 80").
struct PriceWay
{
    double total = 0;
    QString how;
};

// Whether a way says how it is made, or only its total (for callers that compare totals).
enum class WayText { Described, TotalOnly };

// qty units from deals (quantity, total price of its units) and a single unit price.
PriceWay cheapestWay(double unitPrice, const std::vector<TimelineDeal> &deals, bool member,
    qint64 qty, WayText text = WayText::Described);

struct BillInEffect
{
    TimelineItem item;
    PriceWay way;
};

struct PackInEffect
{
    QString billId;
    TimelinePack pack;
};

struct PricesOnDay
{
    QString product;
    QString name;
    QString date;
    bool member = false;
    qint64 qty = 1;
    PriceWay regular;
    std::vector<BillInEffect> inEffect; // by start, then bill
    std::vector<PackInEffect> packs;
    PriceWay best;
    QString bestBill; // "" for the regular price
    bool overlap() const { return inEffect.size() > 1; }
};

// The quantities taken: whole numbers from 1 to this.
inline constexpr qint64 kMaxQuantity = 100000;

PricesOnDay pricesInEffect(const ProductTimeline &timeline, const QString &date, bool member,
    qint64 qty, WayText text = WayText::Described);

// The sentence said of an overlap: "同日有 N 張促銷單生效 (重疊);
// 收銀機採用哪個價格由收銀機的規則決定, 非本工具".
QString overlapNotice(int bills);
