#pragma once

#include <QString>

#include <map>
#include <vector>

class StoredItem;
struct StoredRow;

// One field of a promotion item's row that a change changed, as it goes on record.
//
// A row of the item is named by its kind: "item" (the single-item row), "unit N" (the
// selling unit of pack quantity N: PSALE_SUB does not keep a selling unit's own code)
// and "buyN N" (the buy-N row of N units). KEYINTIME, CHG_DATE and TP_ITEM_ROW, which
// every save writes anew, are not changes of a row that stays. Values are the texts of
// what is stored (numbers as their shortest text).
struct FieldChange
{
    QString row; // "item", "unit 6", "buyN 3"
    QString field; // the column, PSALE_PRICE
    QString oldValue;
    QString newValue;
    bool oldNull = false;
    bool newNull = false;
    // A row added or removed whole (field kRowAdded or kRowRemoved): its values as
    // RowValues holds them.
    QString rowValues;
};

// The FIELD_NAME of a row added whole, and of a row removed whole.
inline constexpr const char *kRowAdded = "*ADDED";
inline constexpr const char *kRowRemoved = "*REMOVED";

// What differs between an item's rows before and after a change, field by field.
//
// A row added or removed whole is given as the fields a clerk reads of it, each with the
// old or the new value null, except what every new row of the tool holds (CHG_USER "SA",
// TIME_SALE "N", N_QTY 0, ...: the fresh values of PsaleSubColumns), KEYINTIME and
// CHG_DATE, and its bill and product, the history row's own: a field missing from such a
// row held that. On record it is one change of its own (kRowAdded or kRowRemoved) with
// every value of the row (RowValues), which is what an undo puts back.
class ItemDiff
{
public:
    // The item's rows by their name; a second row of the same name gets "#2"
    // ("unit 6 #2").
    static std::map<QString, const StoredRow *> rowsByName(const StoredItem &item);
    // Whether a change of the column is one: false for KEYINTIME and CHG_DATE.
    static bool recordedField(const char *column);

    // The fields that differ between the item's rows before and after a change: each
    // field of a row added or removed whole that says something (see above) with the old
    // or the new value null.
    static std::vector<FieldChange> fields(const StoredItem &before, const StoredItem &after);
    // The changes as they go on record: the fields of the rows that stay that differ, and
    // one change (kRowAdded, kRowRemoved, with rowValues) per row added or removed whole.
    static std::vector<FieldChange> recorded(const StoredItem &before, const StoredItem &after);
    // The fields of the row named name that differ between a and b (either null for a row
    // added or removed whole), in the order of the columns, appended to out; a field of a
    // row added or removed whole that says nothing is left out.
    static void rowFields(
        const QString &name, const StoredRow *a, const StoredRow *b, std::vector<FieldChange> *out);
};
