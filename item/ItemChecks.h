#pragma once

#include "item/BillAudiences.h"
#include "item/Finding.h"
#include "item/PromotionItem.h"
#include "item/StoredItem.h"

#include <QString>
#include <QStringList>

#include <vector>

class SqlQuery;

// The checks of one promotion item, without a window: its prices against its costs and
// its regular prices, its dates, and the other bills that promote the same product at
// the same time. The rule of each code:
// - bad-date: a period date that is not a complete "YYYY/MM/DD" calendar date, an item
//   date that is neither complete nor the empty mask (blanks and slashes: the period's
//   dates apply), or a start after its end.
// - outside-period: both item dates complete and one of them outside the period.
// - below-cost: a promotion price or member promotion price at or below its promotion
//   cost: the item's against 促銷進價, a selling unit's against its pack's promotion
//   cost, a buy-N pack's against N x 促銷進價.
// - above-regular: a promotion price above its regular price: 促銷售價 above 門市售價,
//   會員促銷 above 會員售價, a selling unit's above its pack price and pack member price,
//   a buy-N pack's above N x 門市售價 and N x 會員售價. A regular price of 0 or less is
//   no price to compare with.
// - member-above-price: a member promotion price above its promotion price, members
//   charged more than guests: 會員促銷 above 促銷售價, a selling unit's or a buy-N
//   pack's 會員促銷 above its 促銷價.
// - overlap: the product is in another bill of kind "B", running (STOP_SALE "N"), whose
//   effective dates overlap this item's, both ends counted. Effective dates: the item's
//   own 日期區間 when both are complete dates, else its bill's period. One finding per
//   other bill, with that bill's number, dates and promotion price. Which price rings
//   is the till's business: the text says "overlaps", never which one wins. At head
//   office of a chain, only another bill whose stores meet this one's (BillAudiences).
// - stop-flag-unknown: a stored item whose 促銷停止 is neither "N" nor "Y" (empty, NULL,
//   lower case: as another program may write it). It is not running (SaleState.h): no
//   till charges it, so someone should set it.
// Errors: overlap, below-cost, bad-date. Warnings: above-regular, member-above-price,
// outside-period, stop-flag-unknown.

// "YYYY/MM/DD" with a real month and day.
bool isCompleteDate(const QString &text);
// Blanks and slashes only (the empty mask "    /  /  "), or nothing.
bool isEmptyDate(const QString &text);
// An item's own dates that say nothing of their own: the period's, or none.
bool hasPeriodDates(const QString &itemStart, const QString &itemEnd, const QString &periodStart,
    const QString &periodEnd);

struct DateRange
{
    QString start;
    QString end;
    bool valid() const; // both complete, start not after end
};
// The item's own dates when both are complete, else its period.
DateRange effectiveDates(const PromotionItem &item);
DateRange effectiveDates(const QString &itemStart, const QString &itemEnd, const DateRange &period);
// Two ranges of complete dates share a day (both ends counted).
bool overlaps(const DateRange &a, const DateRange &b);

// bad-date, outside-period, below-cost, above-regular, member-above-price.
std::vector<Finding> checkItemValues(const PromotionItem &item);

// stop-flag-unknown of the product whose stored flag is flag.
Finding stopFlagUnknown(const QString &product, const QString &flag);

// "SELECT S.<the 36 columns>[,S.TP_ITEM_ROW],M.INI_DATE AS M_INI_DATE,M.END_DATE AS
// M_END_DATE": the items' rows in other bills (S) with each bill's period (M).
QString otherBillRowsSelect(bool withRowMark);
// The rows of the product in other running bills of kind "B", with each bill's period:
// the 36 columns (and the row mark), then M_INI_DATE and M_END_DATE. Values bound
// (PROD_ID, MASTERBILLID).
SqlStatement otherBillRowsLines(
    const QString &billId, const QString &productNumber, bool withRowMark);
// The rows of one other bill's item, and that bill's period.
struct OtherBillItem
{
    QString billId;
    QString periodStart;
    QString periodEnd;
    std::vector<StoredRow> rows;
};
// overlap, from the product's items in other running bills; audiences: whom the bills
// are for (by default every bill meets every other).
std::vector<Finding> overlapFindings(const PromotionItem &item,
    const std::vector<OtherBillItem> &others, const BillAudiences &audiences = {});
// The rows of a query laid out as otherBillRowsSelect() lays them out (the columns of
// the insert first, then the bill's period), grouped by product and bill. The query is
// read to its end and closed.
std::vector<OtherBillItem> readOtherBillItems(SqlQuery &query, int columns);
// overlap, read on query (its text replaced).
std::vector<Finding> findOverlaps(SqlQuery &query, const PromotionItem &item, bool withRowMark,
    const BillAudiences &audiences = {});
// Every check of the item, overlaps first.
std::vector<Finding> checkItem(SqlQuery &query, const PromotionItem &item, bool withRowMark,
    const BillAudiences &audiences = {});
