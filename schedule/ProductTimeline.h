#pragma once

#include "db/SqlStatement.h"

#include <QString>

#include <optional>
#include <vector>

class SqlConnection;
struct OtherBillItem;
class StoredItem;

// A product's promotions over the years: every item of the product in every bill of kind
// "B", with its effective dates (the item's own dates when both are complete days, else
// its bill's period, as the checks take them), its prices, its selling units and its
// buy-N deals; and the product's regular prices of today.

// A buy-N deal: qty units for price (member price for a member; 0 when it has none).
struct TimelineDeal
{
    double qty = 0;
    double price = 0;
    double memberPrice = 0;
};

// A selling unit of the item: another code of the product, another product at the till.
struct TimelinePack
{
    QString code; // TEMPPRODID
    QString name; // V_NAME
    double qty = 0;
    double price = 0;
    double memberPrice = 0;
};

struct TimelineItem
{
    QString billId;
    QString start; // the effective dates
    QString end;
    QString periodStart; // the bill's period
    QString periodEnd;
    double price = 0; // 促銷售價
    double memberPrice = 0; // 會員促銷
    double cost = 0; // 促銷進價
    bool stopped = false; // STOP_SALE other than "N"
    std::vector<TimelinePack> packs;
    std::vector<TimelineDeal> deals; // by quantity

    // Its effective dates are two complete days, the start not after the end.
    bool hasDates() const;
    // The day ("YYYY/MM/DD") is one of its effective days.
    bool holds(const QString &day) const;
};

struct ProductTimeline
{
    bool found = false;
    QString product; // PROD_ID
    QString name;
    double regularPrice = 0; // PRODUCT.PSALE_PRICE
    double regularMemberPrice = 0; // PRODUCT.VIP_PRICE
    std::vector<TimelineItem> items; // by effective start, then bill: newest last

    // The items whose effective dates meet from..to (either may be empty: no bound).
    std::vector<TimelineItem> between(const QString &from, const QString &to) const;
};

// The statement of the product's rows in the bills of kind "B" with each bill's period
// (by TP_PSALE_SUB_PRODUCT once the schema is upgraded); the number bound (PROD_ID).
SqlStatement timelineRowsSelect(const QString &productNumber, bool withRowMark);

// The item of one bill's rows of a product (nullopt when they hold no single-item row).
std::optional<TimelineItem> timelineItemOf(const OtherBillItem &bill);
// The same of rows already told apart, in the bill billId of the period
// periodStart..periodEnd.
std::optional<TimelineItem> timelineItemOf(const StoredItem &stored, const QString &billId,
    const QString &periodStart, const QString &periodEnd);

// The timeline of the product a code names (a number, barcode or second code, as the
// item pane's product entry finds it); found false when it names none. Throws DbError
// when the database refuses.
ProductTimeline readProductTimeline(
    SqlConnection &connection, const QString &code, bool withRowMark);
