#pragma once

#include "store/ItemStore.h"
#include "item/PromotionItem.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The rows that saving a promotion item writes, built from the item pane and the two
// pack grids (as texts) or from a typed item, without a window.

// What a save reads from the period bar and the item pane: every text as shown.
struct ItemPaneTexts
{
    QString billId; // the open bill's number
    QString periodStart; // the period's first day
    QString periodEnd; // and its last
    QString prodId; // the product number as typed, not trimmed
    QString prodBarcode; // the product's barcode
    QString prodName; // the product's name
    QString storePrice; // the product's regular store price
    QString price; // the promotion price (促銷售價)
    QString memberPromotion; // the member promotion price (會員促銷)
    QString secDis; // the member's extra discount, Y or N (會員續折)
    QString newCost; // the promotion cost (促銷進價)
    QString limitQty; // the purchase limit (促銷限購)
    QString itemStart; // the item's own first day (日期區間)
    QString itemEnd; // and its last
    QString note; // the note (備註)
    QString providerId; // the supplier's number (供貨廠商)
    QString providerName; // the supplier's name
    QString memberPrice = {}; // the product's regular member price (read by the checks)
};

// One row of a pack grid, each field read as text (a null field reads as "").
struct PackRowTexts
{
    QString psalePrice; // PSALE_PRICE, the pack's promotion price
    QString salPrice; // SAL_PRICE, the pack's regular price
    QString memberPromotion; // PVIP_PRICE, the pack's member promotion price
    QString pnewCost; // PNEW_COST, the pack's promotion cost
    QString packQty; // PACK_QTY
    QString salName; // SAL_NAME
    QString salBarcode = {}; // SAL_BARCODE, the selling code (read by the checks)
    QString memberPrice = {}; // VIP_PRICE, the pack's regular member price (read by the checks)
};

// A box's text as a number: a text that is not a number gives 0 (saveNumber) or 1
// (saveQuantity, the pack quantity of a row).
double saveNumber(const QString &text);
double saveQuantity(const QString &text);

// The stamps of a row: "YYYY/MM/DD" and "yymmdd-hhnnss zz" (milliseconds with at least
// two digits).
QString changeDateText(const QDateTime &at);
QString keyInTimeText(const QDateTime &at);

// The typed item of a pane and its grids: numbers read as saveNumber / saveQuantity
// read them, the product number without leading blanks (the delete and the reload go
// by the trimmed number, and Firebird compares leading blanks: rows that kept them
// would survive the next save), every other text as shown.
PromotionItem itemFromTexts(const ItemPaneTexts &pane, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN);

// The texts a pane shows for an item's own values (not its packs): numbers as their
// shortest text, every other value as it is.
ItemPaneTexts itemTexts(const PromotionItem &item);

// The rows of a save, in the order written: the single-item row, one selling-unit row
// per unit, one buy-N row per buy-N pack whose quantity is above 0. The clock is read
// afresh for every row. With withRowMark every row carries its place in the item
// (TP_ITEM_ROW: 0, 1, 2, ... in that order).
//
// A selling unit whose quantity reads as 0 keeps its pack cost as its unit cost
// (NEW_COST = PNEW_COST) instead of dividing by zero.
std::vector<ItemRow> itemRows(const PromotionItem &item,
    const std::function<QDateTime()> &clock = &QDateTime::currentDateTime,
    bool withRowMark = false);
std::vector<ItemRow> itemSaveRows(const ItemPaneTexts &pane, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN,
    const std::function<QDateTime()> &clock = &QDateTime::currentDateTime,
    bool withRowMark = false);

// The rows that write a stored item again (a merged item): every column as the item
// holds it, KEYINTIME and CHG_DATE anew from the clock, the row mark as the item numbers
// it when withRowMark. A null value is written as the column's fresh value, else as ""
// or 0.
std::vector<ItemRow> storedItemRows(const StoredItem &item,
    const std::function<QDateTime()> &clock = &QDateTime::currentDateTime,
    bool withRowMark = false);

// A text of the pane that the save cannot store: a number that is out of range,
// or a text longer than its column. Checked before anything runs.
struct ItemTextProblem
{
    QString ItemPaneTexts::*field; // the text that cannot be stored (&ItemPaneTexts::note)
    QString message; // what the user is told
};
// The first problem of the pane's texts, in the pane's order; none when it can be saved.
std::optional<ItemTextProblem> itemTextProblem(const ItemPaneTexts &pane);
// A number box's text is acceptable: a number that reads as a finite value (the
// window's number check, IsNumberText, and the save agree on "1e400": refused).
bool isFiniteNumberText(const QString &text);
