#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Text forms of numbers as the tool shows and reads them.

// Shortest decimal text of a number with at most 15 significant digits
// ("12.5", "0.3", "100"); no thousands separator.
QString formatNumber(double value);
// True when the whole text is a floating-point number: optional blanks, an optional
// sign, digits with at most one decimal point, an optional exponent, optional blanks.
bool isNumberText(const QString &text);
// The text as a number, or fallback when it is not a number (see isNumberText).
double textToNumber(const QString &text, double fallback = 0.0);

// The days as the tool writes and reads them, in every date column and box:
// "YYYY/MM/DD" ("2026/12/14").
inline const QString kDayFormat = QStringLiteral("yyyy/MM/dd");
QString dayText(const QDate &day);
// The day of such a text; an invalid date when the text is not one.
QDate dayOf(const QString &text);
// True when the text is exactly "YYYY/MM/DD" (ASCII digits) and names a real day.
bool isDayText(const QString &text);
// The first moment of a day text as the engine reads a timestamp: "YYYY-MM-DD" (the
// text's slashes as dashes; any other text as it is, for the engine to refuse).
QString dayStampText(const QString &day);
// A moment as the tool shows it: "YYYY/MM/DD hh:mm:ss".
QString stampText(const QDateTime &at);
// A timestamp as the engine's reader gives it ("YYYY-MM-DD hh:mm:ss", or a QDateTime) in
// the form of stampText, its fields as stored (not taken through the local time zone);
// "" for null.
QString storedStampText(const QVariant &value);
