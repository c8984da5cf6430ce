#include "db/Conversions.h"

#include <cmath>

QString formatNumber(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // also turns -0 into "0"
    return QString::number(value, 'g', 15);
}

bool isNumberText(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

double textToNumber(const QString &text, double fallback)
{
    if (!isNumberText(text))
        return fallback;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

QString dayText(const QDate &day)
{
    return day.toString(kDayFormat);
}

QString stampText(const QDateTime &at)
{
    return at.toString(kDayFormat + QStringLiteral(" HH:mm:ss"));
}

QDate dayOf(const QString &text)
{
    return QDate::fromString(text, kDayFormat);
}
