#pragma once

#include "sheet/SheetCell.h"

#include <QString>
#include <QStringList>

// The texts of cells as `tarn-promo read` shows them (see SheetCell).
class CellText
{
public:
    // C's "%.15g"; "0" for zero (also for -0).
    static QString number(double value);
    // "TRUE" or "FALSE".
    static QString boolean(bool value);
    // A serial day number as "YYYY/MM/DD", with " hh:mm:ss" when its time is not
    // midnight (rounded to the second). Days count from 1900/01/01 = 1 with the
    // spreadsheet's 29 February 1900 (serial 60), or from 1904/01/01 = 0 when date1904.
    // Empty when the serial is not a date (negative or past 9999/12/31).
    static QString date(double serial, bool date1904 = false);
    // A date as its serial day number (the inverse of date() for whole seconds).
    static double serial(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
        bool date1904 = false);

    static SheetCell numberCell(double value);
    static SheetCell textCell(const QString &text); // Empty when text is empty
    static SheetRow textRow(const QStringList &texts); // a textCell each
};
