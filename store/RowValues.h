#pragma once

#include <QString>

struct StoredRow;

// The width of ROW_VALUES (characters): more than any row's values take.
inline constexpr int kRowValuesWidth = 4000;

// A PSALE_SUB row's values as TP_ITEM_HISTORY's ROW_VALUES holds them for a row added or
// removed whole: every column of the row but KEYINTIME (which a restored row gets anew)
// as a JSON object, column name to value (a text as a string, a number as a number,
// TP_ITEM_ROW included), a null column left out. The encoder and its decoder side by side.
class RowValues
{
public:
    static QString encode(const StoredRow &row);
    // Back from encode's text: false for a text that is not such a JSON object; a column
    // of another name is left out, one not given is null.
    static bool decode(const QString &text, StoredRow *row);
};
