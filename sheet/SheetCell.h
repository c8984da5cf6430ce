#pragma once

#include <QString>

#include <vector>

// One cell of a spreadsheet or text file as the import sees it. text is what
// `tarn-promo read` shows: text as it stands, a number as C's "%.15g" ("0" for zero),
// "TRUE" / "FALSE", a date "YYYY/MM/DD" (with " hh:mm:ss" when its time is not
// midnight), an error cell as its text ("#N/A"), "" when empty. A CSV or text file's
// cells are all Text (or Empty).
struct SheetCell
{
    enum class Kind { Empty, Text, Number, Boolean, Date, Error };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0; // Number: the value; Boolean: 0 or 1; Date: the serial day number
};

// A row from column A to its last non-empty cell (a gap stays an Empty cell); an
// empty row is an empty vector.
using SheetRow = std::vector<SheetCell>;
