#pragma once

#include "item/PromotionItem.h"

#include "db/SqlStatement.h"

#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

class SqlQuery;

// A promotion item as stored: its PSALE_SUB rows read in one statement and told apart
// into the single-item row, the selling-unit rows and the buy-N rows.
//
// Rows saved since the schema upgrade carry their place in the item (TP_ITEM_ROW: 0 the
// single-item row, then the selling units, then the buy-N rows), and are told by it.
// Rows without it (saved before the upgrade, or by another program of the suite) are
// told by the best evidence the columns give:
// - a buy-N row has a TEMPPRODID beginning with "M";
// - the single-item row is one of the other rows with PACK_QTY 1: the one written first
//   (the earliest KEYINTIME: a save writes the single-item row before its packs), then,
//   written in the same millisecond, the one whose V_NAME is the product name (a
//   selling unit's is its pack's name), then the one with a purchase limit (pack rows
//   have none), then the first one read; with no row of PACK_QTY 1, the first row read
//   that is not a buy-N row;
// - every other row is a selling-unit row.

struct StoredRow
{
    std::vector<QVariant> values; // the 36 columns in the insert's order, then TP_ITEM_ROW

    // The column's value; a null QVariant for a column the row does not hold.
    const QVariant &value(const char *column) const;
    // As a box shows it: numbers as their shortest text, null as "".
    QString text(const char *column) const;
    double number(const char *column) const;
    std::optional<int> place() const; // TP_ITEM_ROW
    bool isBuyN() const;

    // The first columns of the query's current row (laid out as the insert's columns).
    static StoredRow read(const SqlQuery &query, int columns);
};

class StoredItem
{
public:
    StoredItem() = default;
    // Tells the rows apart (see above); rows in the order the engine returned them.
    explicit StoredItem(std::vector<StoredRow> rows);

    bool isEmpty() const { return m_rows.empty(); }
    const std::vector<StoredRow> &rows() const { return m_rows; }
    // The single-item row; nullptr when the item has no rows.
    const StoredRow *single() const;
    // Selling-unit rows and buy-N rows in their place order (unmarked ones after the
    // marked, in the order read).
    std::vector<const StoredRow *> units() const;
    std::vector<const StoredRow *> buyN() const;
    // The stored promotion values of a pack quantity: the first row of that quantity of
    // the kind asked for (selling unit or buy-N), else the first row of that quantity of
    // any kind (single-item row, selling units, buy-N rows, in that order).
    const StoredRow *ofQuantity(double quantity, bool buyNPack) const;
    // True when every row carries its place.
    bool marked() const;

private:
    std::vector<StoredRow> m_rows;
    int m_single = -1;
    std::vector<int> m_units;
    std::vector<int> m_buyN;
};

// The product's and packs' regular prices, as checks compare with them.
struct RegularPrices
{
    bool productFound = false;
    double storePrice = 0; // PRODUCT.PSALE_PRICE
    double memberPrice = 0; // PRODUCT.VIP_PRICE
    std::vector<RegularPack> packs; // PROD_SALE rows that are not buy-N codes, by selling code
};

// A stored item as a typed item (the one way a stored item becomes values: the
// window's pane shows itemTexts of it) of the bill's period (periodStart..periodEnd), its
// regular prices taken from prices (the stored OLD_PRICE when the product is gone).
PromotionItem itemFromStored(const StoredItem &stored, const QString &periodStart,
    const QString &periodEnd, const RegularPrices &prices);

// "SELECT <the 36 columns>[,TP_ITEM_ROW] FROM PSALE_SUB" of the product in the bill;
// both values bound (MASTERBILLID, PROD_ID).
SqlStatement storedRowsLines(const QString &billId, const QString &productNumber, bool withRowMark);
// Reads the item's rows on query (its text replaced) and tells them apart.
StoredItem loadStoredItem(
    SqlQuery &query, const QString &billId, const QString &productNumber, bool withRowMark);

// A whole bill as stored: its period and its items by product number.
// "SELECT INI_DATE, END_DATE FROM PSALE_MASTER" of the bill (its period); the value
// bound (MASTERBILLID).
SqlStatement billPeriodSelect(const QString &billId);
// "SELECT <the 36 columns>[,TP_ITEM_ROW] FROM PSALE_SUB" of every row of the bill, in
// the order of PROD_ID; the value bound (MASTERBILLID).
SqlStatement billRowsSelect(const QString &billId, bool withRowMark);
// Reads the bill's period on query (its text replaced, left closed); a bill that does
// not exist is a DbError (noSuchBillMessage).
void readBillPeriod(SqlQuery &query, const QString &billId, QString *start, QString *end);

struct StoredBill
{
    QString billId;
    QString periodStart;
    QString periodEnd;
    std::map<QString, StoredItem> items;
};
// Reads the bill's period and every row of it in two statements on query. Throws DbError
// when the bill does not exist.
StoredBill loadStoredBill(SqlQuery &query, const QString &billId, bool withRowMark);
