/*
 * Runs the value checks and the overlap check of one promotion item, turning each broken rule into
 * a Finding. checkItemValues drives a Checker through the item's dates, then its prices. The
 * overlap check reads the product's rows in other running bills, groups them per bill and compares
 * effective dates. checkItem runs both.
 */
#include "item/ItemChecks.h"

#include "item/BillKind.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/StoredItem.h"
#include "item/StoredRowSink.h"

#include "db/Conversions.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <QDate>

#include <map>

namespace {

QString num(double v)
{
    return formatNumber(v);
}

// The pack column of a finding. A buy-N pack is named by its quantity cast to a whole number, so
// 2.5 gives "2". A selling unit is named by its selling code, or by "x" and its quantity when it
// has no code.
QString packName(const PromotionPack &pack, bool buyN)
{
    if (buyN)
        return QString::number(qint64(pack.quantity));
    return pack.sellingCode.isEmpty() ? QStringLiteral("x%1").arg(num(pack.quantity))
                                      : pack.sellingCode;
}

QString packCaption(const PromotionPack &pack, bool buyN)
{
    if (buyN)
        return QStringLiteral("買%1優惠").arg(num(pack.quantity));
    return QStringLiteral("包裝 %1").arg(packName(pack, false));
}

// Holds the item by reference, so it must not outlive it. Findings collect in out in the order the
// checks run. base fills the fields every finding shares, with the product number trimmed.
struct Checker
{
    const PromotionItem &item;
    std::vector<Finding> out;

    Finding base(FindingSeverity severity, const char *code, const QString &pack) const
    {
        Finding f;
        f.severity = severity;
        f.code = QLatin1String(code);
        f.billId = item.billId;
        f.product = item.productNumber.trimmed();
        f.pack = pack;
        return f;
    }

    void belowCost(const QString &pack, const QString &what, double price, double cost,
        const QString &costName)
    {
        // Equal counts as below cost: a price of 10 against a cost of 10 is reported.
        if (price > cost)
            return;
        Finding f = base(FindingSeverity::Error, "below-cost", pack);
        f.value = price;
        f.limit = cost;
        f.text = QStringLiteral("%1 %2 不高於%3 %4").arg(what, num(price), costName, num(cost));
        out.push_back(f);
    }

    void aboveRegular(const QString &pack, const QString &what, double price, double regular,
        const QString &regularName)
    {
        // A regular price of 0 or less skips the check, so an item without a store price raises no
        // warning.
        if (regular <= 0 || price <= regular)
            return;
        Finding f = base(FindingSeverity::Warning, "above-regular", pack);
        f.value = price;
        f.limit = regular;
        f.text = QStringLiteral("%1 %2 高於%3 %4").arg(what, num(price), regularName, num(regular));
        out.push_back(f);
    }

    // Members charged more than guests.
    void memberAbovePrice(const QString &pack, const QString &what, double memberPromotion,
        double promotionPrice, const QString &priceName)
    {
        // Equal member and guest prices pass; only a strictly higher member price is reported.
        if (memberPromotion <= promotionPrice)
            return;
        Finding f = base(FindingSeverity::Warning, "member-above-price", pack);
        f.value = memberPromotion;
        f.limit = promotionPrice;
        f.text = QStringLiteral("%1 %2 高於%3 %4")
                     .arg(what, num(memberPromotion), priceName, num(promotionPrice));
        out.push_back(f);
    }

    void badDate(const QString &text)
    {
        Finding f = base(FindingSeverity::Error, "bad-date", QString());
        f.text = text;
        out.push_back(f);
    }

    void dates()
    {
        // Computed once because both the order check and the outside-period check need both period
        // ends complete. Each incomplete end still gets its own finding.
        const bool periodComplete
            = isCompleteDate(item.periodStart) && isCompleteDate(item.periodEnd);
        for (const auto &[text, name] : { std::pair { item.periodStart, "檔期開始日期" },
                 std::pair { item.periodEnd, "檔期終止日期" } }) {
            if (!isCompleteDate(text))
                badDate(QStringLiteral("%1「%2」不是完整日期").arg(QLatin1String(name), text));
        }
        // Complete dates are zero-padded "YYYY/MM/DD", so comparing the texts compares the days.
        if (periodComplete && item.periodStart > item.periodEnd)
            badDate(QStringLiteral("檔期開始日期 %1 晚於終止日期 %2")
                        .arg(item.periodStart, item.periodEnd));

        // When both item dates are blank the period applies and there is nothing more to check.
        // One blank date and one filled date falls through to the incomplete case.
        const bool ownEmpty = isEmptyDate(item.itemStart) && isEmptyDate(item.itemEnd);
        if (ownEmpty)
            return;
        const bool ownComplete = isCompleteDate(item.itemStart) && isCompleteDate(item.itemEnd);
        if (!ownComplete) {
            badDate(QStringLiteral("日期區間「%1」~「%2」不是完整日期")
                        .arg(item.itemStart, item.itemEnd));
            // Each return stops at the first fault. An incomplete or reversed item range gives one
            // bad-date finding and never an outside-period one.
            return;
        }
        if (item.itemStart > item.itemEnd) {
            badDate(QStringLiteral("日期區間 %1 晚於 %2").arg(item.itemStart, item.itemEnd));
            return;
        }
        if (periodComplete
            && (item.itemStart < item.periodStart || item.itemEnd > item.periodEnd)) {
            Finding f = base(FindingSeverity::Warning, "outside-period", QString());
            f.text = QStringLiteral("日期區間 %1~%2 超出檔期 %3~%4")
                         .arg(item.itemStart, item.itemEnd, item.periodStart, item.periodEnd);
            out.push_back(f);
        }
    }

    // Findings keep this order: the single item, then each selling unit against its own pack's
    // cost and prices, then each buy-N pack against N times the item's.
    void prices()
    {
        const QString cost = QStringLiteral("促銷進價");
        belowCost({}, QStringLiteral("促銷售價"), item.promotionPrice, item.promotionCost, cost);
        belowCost({}, QStringLiteral("會員促銷"), item.memberPromotion, item.promotionCost, cost);
        aboveRegular({}, QStringLiteral("促銷售價"), item.promotionPrice, item.storePrice,
            QStringLiteral("門市售價"));
        aboveRegular({}, QStringLiteral("會員促銷"), item.memberPromotion, item.memberPrice,
            QStringLiteral("會員售價"));
        memberAbovePrice({}, QStringLiteral("會員促銷"), item.memberPromotion, item.promotionPrice,
            QStringLiteral("促銷售價"));
        for (const PromotionPack &p : item.units) {
            const QString id = packName(p, false);
            const QString what = packCaption(p, false);
            belowCost(id, what + QStringLiteral(" 促銷價"), p.promotionPrice, p.promotionCost,
                QStringLiteral("包裝促銷進價"));
            belowCost(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion, p.promotionCost,
                QStringLiteral("包裝促銷進價"));
            aboveRegular(id, what + QStringLiteral(" 促銷價"), p.promotionPrice, p.regularPrice,
                QStringLiteral("包裝價"));
            aboveRegular(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion, p.regularMember,
                QStringLiteral("包裝會員價"));
            memberAbovePrice(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion,
                p.promotionPrice, QStringLiteral("促銷價"));
        }
        for (const PromotionPack &p : item.buyN) {
            // A quantity of 0 or less would make N times the cost 0 or negative, so that pack is
            // skipped.
            if (p.quantity <= 0)
                continue;
            const QString id = packName(p, true);
            const QString what = packCaption(p, true);
            const double n = p.quantity;
            const QString times = QStringLiteral("%1 x ").arg(num(n));
            // Example: with N = 3 and 促銷進價 25, the limit is 75. A buy-3 price of 75 is reported as
            // below cost, and 76 passes.
            belowCost(id, what + QStringLiteral(" 促銷價"), p.promotionPrice,
                n * item.promotionCost, times + cost);
            belowCost(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion,
                n * item.promotionCost, times + cost);
            aboveRegular(id, what + QStringLiteral(" 促銷價"), p.promotionPrice,
                n * item.storePrice, times + QStringLiteral("門市售價"));
            aboveRegular(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion,
                n * item.memberPrice, times + QStringLiteral("會員售價"));
            memberAbovePrice(id, what + QStringLiteral(" 會員促銷"), p.memberPromotion,
                p.promotionPrice, QStringLiteral("促銷價"));
        }
    }
};

} // namespace

// Both ends count, so a range ending on the day another starts overlaps it. The comparison is on
// text, which is why callers check valid() first.
bool overlaps(const DateRange &a, const DateRange &b)
{
    return a.start <= b.end && b.start <= a.end;
}

bool isCompleteDate(const QString &text)
{
    return isDayText(text);
}

// An empty string has no characters, so it counts as empty.
bool isEmptyDate(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('/'))
            return false;
    return true;
}

// The texts must equal the period's exactly, or both be blank. An item with only one date blank
// fails both tests.
bool hasPeriodDates(const QString &itemStart, const QString &itemEnd, const QString &periodStart,
    const QString &periodEnd)
{
    return (itemStart == periodStart && itemEnd == periodEnd)
        || (isEmptyDate(itemStart) && isEmptyDate(itemEnd));
}

// Text order equals day order only for complete dates, so completeness is checked before start <=
// end.
bool DateRange::valid() const
{
    return isCompleteDate(start) && isCompleteDate(end) && start <= end;
}

DateRange effectiveDates(const PromotionItem &item)
{
    return effectiveDates(item.itemStart, item.itemEnd, { item.periodStart, item.periodEnd });
}

// One complete date alone does not count: the whole period is used instead. A reversed own range
// is returned as it is and fails valid() later.
DateRange effectiveDates(const QString &itemStart, const QString &itemEnd, const DateRange &period)
{
    if (isCompleteDate(itemStart) && isCompleteDate(itemEnd))
        return { itemStart, itemEnd };
    return period;
}

std::vector<Finding> checkItemValues(const PromotionItem &item)
{
    Checker c { item, {} };
    c.dates();
    c.prices();
    return std::move(c.out);
}

Finding stopFlagUnknown(const QString &product, const QString &flag)
{
    return finding(QStringLiteral("stop-flag-unknown"), product,
        QStringLiteral("促銷停止為「%1」, 不是 N 或 Y: 視為未銷售, 請設定").arg(flag),
        FindingSeverity::Warning);
}

// Using the insert's own name list puts the other bill's columns in insert order, with the period
// at indexes columns and columns + 1.
QString otherBillRowsSelect(bool withRowMark)
{
    QStringList columns;
    for (const QString &name : psaleSubInsertParamNames(withRowMark))
        columns << QStringLiteral("S.") + name;
    return QStringLiteral("SELECT ") + columns.join(QLatin1Char(','))
        + QStringLiteral(",M.INI_DATE AS M_INI_DATE,M.END_DATE AS M_END_DATE");
}

// Only rows of a different bill that are running and whose bill is of the promotion kind. The
// product number is trimmed before binding.
SqlStatement otherBillRowsLines(
    const QString &billId, const QString &productNumber, bool withRowMark)
{
    // By the product's index (TP_PSALE_SUB_PRODUCT once the schema is upgraded), each
    // bill's row by its key.
    return SqlStatement(
        { otherBillRowsSelect(withRowMark),
            QStringLiteral(" FROM PSALE_SUB S JOIN PSALE_MASTER M ON "
                           "M.MASTERBILLID = S.MASTERBILLID"),
            QStringLiteral(" WHERE S.PROD_ID = :PROD_ID"),
            QStringLiteral(" AND S.MASTERBILLID <> :MASTERBILLID"),
            QStringLiteral(" AND ") + runningCondition(QStringLiteral("S"))
                + QStringLiteral(" AND ") + promotionBillCondition(QStringLiteral("M")) })
        .bind(QStringLiteral("PROD_ID"), productNumber.trimmed())
        .bind(QStringLiteral("MASTERBILLID"), billId);
}

std::vector<Finding> overlapFindings(const PromotionItem &item,
    const std::vector<OtherBillItem> &others, const BillAudiences &audiences)
{
    std::vector<Finding> out;
    const DateRange mine = effectiveDates(item);
    // Without valid effective dates the item cannot overlap anything, so no other bill is
    // examined.
    if (!mine.valid())
        return out;
    for (const OtherBillItem &other : others) {
        if (!audiences.meet(item.billId, other.billId))
            continue;
        // The single-item row supplies the dates and price compared here; an other item without
        // one is skipped.
        const StoredItem stored(other.rows);
        const StoredRow *single = stored.single();
        if (!single)
            continue;
        // The same rule as effectiveDates: the row's own dates when both are complete, else that
        // bill's period.
        DateRange theirs { single->text("PINI_DATE"), single->text("PEND_DATE") };
        if (!(isCompleteDate(theirs.start) && isCompleteDate(theirs.end)))
            theirs = { other.periodStart, other.periodEnd };
        if (!theirs.valid() || !overlaps(mine, theirs))
            continue;
        Finding f;
        f.severity = FindingSeverity::Error;
        f.code = QStringLiteral("overlap");
        f.billId = item.billId;
        f.product = item.productNumber.trimmed();
        f.otherBill = other.billId;
        f.otherStart = theirs.start;
        f.otherEnd = theirs.end;
        f.otherPrice = single->number("PSALE_PRICE");
        f.value = item.promotionPrice;
        f.text = QStringLiteral("與促銷單 %1 (%2~%3, 促銷價 %4) 重疊; 本檔 %5~%6, 促銷價 %7")
                     .arg(other.billId, theirs.start, theirs.end, num(f.otherPrice), mine.start,
                         mine.end, num(item.promotionPrice));
        out.push_back(f);
    }
    return out;
}

// Keyed by product and bill, so the result comes out sorted by product number, then by bill number
// as text.
std::vector<OtherBillItem> readOtherBillItems(SqlQuery &query, int columns)
{
    // Rows of one product and bill arrive in any order: grouped by product and bill.
    std::map<std::pair<QString, QString>, OtherBillItem> grouped;
    StoredRowSink sink; // the insert's columns, then the bill's period
    sink.readAll(query);
    for (StoredRow &row : sink.rows()) {
        const QString bill = row.text("MASTERBILLID");
        OtherBillItem &o = grouped[{ row.text("PROD_ID"), bill }];
        o.billId = bill;
        // Reads past the insert's columns: index columns is the period start and columns + 1 its
        // end. A shorter row gives empty text.
        const auto after = [&row, columns](size_t i) {
            const size_t at = size_t(columns) + i;
            return at < row.values.size() ? row.values[at].toString() : QString();
        };
        // Every row of a bill carries the same period, so the last row read leaves it correct.
        o.periodStart = after(0);
        o.periodEnd = after(1);
        row.values.resize(size_t(columns));
        o.rows.push_back(std::move(row));
    }
    std::vector<OtherBillItem> out;
    for (auto &[key, item] : grouped)
        out.push_back(std::move(item));
    return out;
}

std::vector<Finding> findOverlaps(
    SqlQuery &query, const PromotionItem &item, bool withRowMark, const BillAudiences &audiences)
{
    // Skips the database read when overlapFindings could find nothing.
    if (!effectiveDates(item).valid())
        return {};
    query.close();
    query.setStatement(otherBillRowsLines(item.billId, item.productNumber, withRowMark));
    query.open();
    // The count must match what otherBillRowsSelect put before the period, so it comes from the
    // same name list and the same withRowMark.
    const int columns = int(psaleSubInsertParamNames(withRowMark).size());
    return overlapFindings(item, readOtherBillItems(query, columns), audiences);
}

std::vector<Finding> checkItem(
    SqlQuery &query, const PromotionItem &item, bool withRowMark, const BillAudiences &audiences)
{
    std::vector<Finding> out = checkItemValues(item);
    std::vector<Finding> more = findOverlaps(query, item, withRowMark, audiences);
    // Inserting at the front keeps each list's own order: the overlaps by bill, then the date
    // findings, then the price findings.
    out.insert(out.begin(), more.begin(), more.end());
    return out;
}
