#include "db/Conversions.h"

#include <cmath>
#include <optional>

QString formatNumber(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // also turns -0 into "0"
    // A whole number of cents (nearly every price and quantity) written by hand: the
    // general conversion costs about a microsecond, and lists write thousands. The
    // double nearest to n/100 reads back as n/100 at 15 significant digits, so the text
    // is the same.
    if (std::fabs(value) < 1e12) {
        const qint64 cents = std::llround(value * 100.0);
        if (double(cents) / 100.0 == value) {
            const qint64 whole = std::abs(cents) / 100, part = std::abs(cents) % 100;
            QString out = QString::number(whole);
            if (cents < 0)
                out.prepend(QLatin1Char('-'));
            if (part) {
                out += QLatin1Char('.');
                out += QLatin1Char(char('0' + part / 10));
                if (part % 10)
                    out += QLatin1Char(char('0' + part % 10));
            }
            return out;
        }
    }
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

QString dayStampText(const QString &day)
{
    return QString(day).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString stampText(const QDateTime &at)
{
    return at.toString(kDayFormat + QStringLiteral(" HH:mm:ss"));
}

namespace {

// The day of a text of exactly "dddd/dd/dd" (ASCII digits), valid or not; nullopt for a
// text of any other form. Read by hand: the format parser costs microseconds a call,
// and lists read thousands of dates.
std::optional<QDate> canonicalDay(const QString &text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('/') || text[7] != QLatin1Char('/'))
        return std::nullopt;
    int parts[3] = {};
    const int starts[3] = { 0, 5, 8 }, ends[3] = { 4, 7, 10 };
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < ends[p]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

QDate dayOf(const QString &text)
{
    if (const std::optional<QDate> day = canonicalDay(text))
        return *day;
    return QDate::fromString(text, kDayFormat);
}

bool isDayText(const QString &text)
{
    const std::optional<QDate> day = canonicalDay(text);
    return day && day->isValid();
}

QString storedStampText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return stampText(value.toDateTime());
    QString t = value.toString();
    if (t.size() >= 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
        t[4] = QLatin1Char('/');
        t[7] = QLatin1Char('/');
    }
    return t;
}
