#pragma once

#include "sheet/SheetCell.h"

#include <QString>

// How an import reads one cell of a field: numbers, quantities, dates and flags, with
// what it says about the reading.

struct ReadValue
{
    bool ok = false;
    bool empty = false; // nothing in the cell (ok too: the field's default applies)
    double number = 0;
    QString text; // a date "YYYY/MM/DD", a flag "Y"/"N", a text trimmed
    QString note; // how a text was read as a number: "「１,２３４」讀為 1234"
    QString problem; // why not (Traditional Chinese), when !ok
};

// A number: a Number cell as it is; a text cell also with thousands separators
// ("1,234"), full-width digits and signs. Negative numbers, infinities and anything
// else are not prices.
ReadValue readNumber(const SheetCell &cell);
// A whole number of at least 1 (a buy-N quantity).
ReadValue readQuantity(const SheetCell &cell);
// A date: a Date cell, or "YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD" (month and day with
// one or two digits) of a real calendar day; its time of day is left out.
ReadValue readDate(const SheetCell &cell);
// 會員續折: Y, N, 是, 否, TRUE, FALSE, 1, 0 (any case) as "Y" / "N".
ReadValue readFlag(const SheetCell &cell);
// A text exactly as it stands (a cell of blanks only is empty), refused when longer than width
// characters (0: any length).
ReadValue readText(const SheetCell &cell, int width);
