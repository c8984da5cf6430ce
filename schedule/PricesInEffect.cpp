/*
 * Prices a quantity of a product on a day from its timeline. cheapestWay finds the lowest cost of
 * qty units in whole cents by dynamic programming over the usable deals and single units. With
 * WayText::Described it also walks back its choices to spell out the mix. pricesInEffect runs it
 * once for the regular price and once for each running bill holding the day, collects each bill's
 * way and packs, and keeps the lowest total as best.
 */
#include "schedule/PricesInEffect.h"

#include "item/MoneyText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint64 cents(double price)
{
    // Works in whole cents so that totals add and compare exactly.
    return qint64(std::llround(price * 100.0));
}

} // namespace

PriceWay cheapestWay(
    double unitPrice, const std::vector<TimelineDeal> &deals, bool member, qint64 qty, WayText text)
{
    struct Deal
    {
        qint64 n;
        qint64 price;
    };
    std::vector<Deal> usable;
    for (const TimelineDeal &d : deals) {
        const double price = member && d.memberPrice > 0 ? d.memberPrice : d.price;
        const qint64 n = qint64(d.qty);
        // Deals with a fractional, zero or over-qty quantity, or without a positive price, can
        // never be used and are dropped.
        if (n >= 1 && double(n) == d.qty && price > 0 && n <= qty)
            usable.push_back({ n, cents(price) });
    }
    std::sort(usable.begin(), usable.end(), [](const Deal &a, const Deal &b) { return a.n < b.n; });
    const qint64 unit = cents(unitPrice);
    // best[k]: the lowest cost of k units; from[k]: the deal taken last (-1 a single unit).
    const qint64 none = std::numeric_limits<qint64>::max() / 4;
    std::vector<qint64> best(size_t(qty) + 1, none);
    std::vector<int> from(size_t(qty) + 1, -1);
    best[0] = 0;
    for (qint64 k = 1; k <= qty; ++k) {
        best[size_t(k)] = best[size_t(k - 1)] + unit;
        for (size_t d = 0; d < usable.size(); ++d) {
            if (usable[d].n > k)
                continue;
            // Example: unit 80 and a deal of 3 for 200 give best[3] = min(240, 200) = 200, while
            // best[4] stays 280 from a single, since the deal's 280 is not strictly lower, so
            // from[4] = -1.
            const qint64 c = best[size_t(k - usable[d].n)] + usable[d].price;
            if (c < best[size_t(k)]) {
                best[size_t(k)] = c;
                from[size_t(k)] = int(d);
            }
        }
    }
    if (text == WayText::TotalOnly)
        return { double(best[size_t(qty)]) / 100.0, QString() };
    std::vector<qint64> times(usable.size(), 0);
    qint64 singles = 0;
    // Walks back from qty: for the 4 units above, it takes one single and then the 3-unit deal
    // once.
    for (qint64 k = qty; k > 0;) {
        const int d = from[size_t(k)];
        if (d < 0) {
            ++singles;
            --k;
        } else {
            ++times[size_t(d)];
            k -= usable[size_t(d)].n;
        }
    }
    QStringList parts;
    // Lists the largest deals first, since usable is sorted by quantity.
    for (size_t d = usable.size(); d-- > 0;) {
        if (!times[d])
            continue;
        const QString deal = QStringLiteral("%1件 %2元")
                                 .arg(usable[d].n)
                                 .arg(moneyText(double(usable[d].price) / 100.0));
        parts << (times[d] == 1 ? deal : QStringLiteral("%1 × %2").arg(times[d]).arg(deal));
    }
    if (singles)
        parts << QStringLiteral("%1 × %2").arg(singles).arg(moneyText(unitPrice));
    return { double(best[size_t(qty)]) / 100.0, parts.join(QStringLiteral(" + ")) };
}

PricesOnDay pricesInEffect(
    const ProductTimeline &timeline, const QString &date, bool member, qint64 qty, WayText text)
{
    PricesOnDay out;
    out.product = timeline.product;
    out.name = timeline.name;
    out.date = date;
    out.member = member;
    out.qty = qty;
    const double regular = member && timeline.regularMemberPrice > 0 ? timeline.regularMemberPrice
                                                                     : timeline.regularPrice;
    out.regular = cheapestWay(regular, {}, member, qty, text);
    out.best = out.regular;
    for (const TimelineItem &item : timeline.items) {
        if (item.stopped || !item.holds(date))
            continue;
        double unit = member && item.memberPrice > 0 ? item.memberPrice : item.price;
        // A bill without its own single price charges the regular unit price outside its deals.
        if (unit <= 0)
            unit = regular;
        BillInEffect b { item, cheapestWay(unit, item.deals, member, qty, text) };
        for (const TimelinePack &p : item.packs)
            out.packs.push_back({ item.billId, p });
        // Until a bill is taken, a tie with the regular total goes to the bill; after that a later
        // bill needs a strictly lower total, so the earlier one in items keeps a tie.
        if (out.bestBill.isEmpty() ? b.way.total <= out.best.total : b.way.total < out.best.total) {
            out.best = b.way;
            out.bestBill = item.billId;
        }
        out.inEffect.push_back(std::move(b));
    }
    return out;
}

QString overlapNotice(int bills)
{
    return QStringLiteral(
        "同日有 %1 張促銷單生效 (重疊); 收銀機採用哪個價格由收銀機的規則決定, 非本工具")
        .arg(bills);
}
