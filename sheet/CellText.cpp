/*
 * Formats cell values as the text the sheet shows and converts between calendar dates and serial
 * day numbers. The 1900 system keeps the spreadsheet's false 29 February 1900, so date() and
 * serial() shift early serials the same way. The cell builders pair each value with that text.
 */
#include "sheet/CellText.h"
#include "db/Conversions.h"

#include <QDate>

#include <cmath>
#include <cstdio>

namespace {

// 1899/12/30: day 0 of serials past the spreadsheet's false 29 February 1900.
const QDate epoch1900(1899, 12, 30);
const QDate epoch1904(1904, 1, 1);
constexpr double lastSerial = 2958465.99999; // 9999/12/31 23:59:59

} // namespace

QString CellText::number(double value)
{
    // Negative zero also compares equal to 0, so it gives "0" too.
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers of up to 15 digits print the same, faster.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    char buffer[64];
    // %.15g keeps 15 significant digits and turns to exponent form for large magnitudes: 0.1 gives
    // "0.1" and 1e15 gives "1e+15".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return QString::fromLatin1(buffer);
}

QString CellText::boolean(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString CellText::date(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > lastSerial)
        return {};
    qint64 days = qint64(std::floor(serial));
    // The day's fraction is rounded to whole seconds. One that rounds up to 86400 carries into the
    // next day: serial 1.9999999 becomes day 2 at midnight and prints as "1900/01/02" with no
    // time.
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QString day;
    if (date1904) {
        day = dayText(epoch1904.addDays(days));
    } else if (days == 60) {
        day = QStringLiteral("1900/02/29"); // the day that never was, as the sheet shows it
    } else if (days == 0) {
        day = QStringLiteral("1900/01/00");
    } else {
        // Serials below 60 move one day on to make up for the day the sheet counts but the
        // calendar lacks: 1 becomes 1899/12/30 plus 2 days, which is 1900/01/01. 59 becomes
        // 1900/02/28, and 61 stays 1900/03/01.
        day = dayText(epoch1900.addDays(days < 60 ? days + 1 : days));
    }
    if (seconds == 0)
        return day;
    return day
        + QString::asprintf(
            " %02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

double CellText::serial(
    int year, int month, int day, int hour, int minute, int second, bool date1904)
{
    const QDate d(year, month, day);
    double days = date1904 ? double(epoch1904.daysTo(d)) : double(epoch1900.daysTo(d));
    // Mirrors date(): 1900/01/01 is 2 days from the epoch and becomes 1, while 1900/03/01 is 61
    // days away and stays 61.
    if (!date1904 && days < 61)
        days -= 1; // before the false 29 February 1900
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

SheetCell CellText::numberCell(double value)
{
    SheetCell c;
    c.kind = SheetCell::Kind::Number;
    c.number = value;
    c.text = number(value);
    return c;
}

SheetCell CellText::textCell(const QString &text)
{
    SheetCell c;
    if (!text.isEmpty()) {
        c.kind = SheetCell::Kind::Text;
        c.text = text;
    }
    return c;
}

SheetRow CellText::textRow(const QStringList &texts)
{
    SheetRow row;
    row.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        row.push_back(textCell(t));
    return row;
}
