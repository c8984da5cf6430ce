/*
 * Turns single sheet cells into checked ReadValues for the import: numbers, whole quantities, Y/N
 * flags, dates and texts of limited width. Every reader accepts a blank cell (empty, or only
 * whitespace) as an empty value. A refused value has ok false and a Traditional Chinese problem.
 * Full-width characters are folded to ASCII before numbers, dates and flags are matched.
 */
#include "batch/ImportValues.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"
#include "db/Conversions.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace {

// Full-width digits, signs, separators and blanks as their ASCII forms.
QString halfWidth(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // U+FF01..U+FF5E map one to one onto ASCII 0x21..0x7E, so '１' (U+FF11) minus 0xFEE0 gives
        // '1' (0x31); U+3000 is the ideographic space.
        if (u >= 0xFF01 && u <= 0xFF5E)
            out += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

ReadValue refused(const QString &problem)
{
    ReadValue v;
    v.problem = problem;
    return v;
}

ReadValue emptyValue()
{
    ReadValue v;
    v.ok = true;
    v.empty = true;
    return v;
}

bool isBlank(const SheetCell &cell)
{
    return cell.kind == SheetCell::Kind::Empty || cell.text.trimmed().isEmpty();
}

} // namespace

ReadValue readNumber(const SheetCell &cell)
{
    if (isBlank(cell))
        return emptyValue();
    const QString shown = cell.text.trimmed();
    ReadValue v;
    if (cell.kind == SheetCell::Kind::Number) {
        v.number = cell.number;
    } else if (cell.kind == SheetCell::Kind::Text) {
        // plain accepts "12", "-3.5", "7." and ".5"; grouped accepts commas every three digits, as
        // in "1,234.5", and its commas are removed. "1,23" matches neither and is refused.
        static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        static const QRegularExpression grouped(
            QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
        QString text = halfWidth(shown).trimmed();
        if (grouped.match(text).hasMatch())
            text.remove(QLatin1Char(','));
        else if (!plain.match(text).hasMatch())
            return refused(QStringLiteral("「%1」不是數字").arg(shown));
        v.number = text.toDouble(&v.ok);
        if (!v.ok)
            return refused(QStringLiteral("「%1」不是數字").arg(shown));
        // A note is left only when the text read differs from what was shown, e.g. "１,２３４" is read
        // as 1234.
        if (text != shown)
            v.note = QStringLiteral("「%1」讀為 %2").arg(shown, CellText::number(v.number));
    } else {
        return refused(QStringLiteral("「%1」不是數字").arg(shown));
    }
    // Number cells skip the text checks, so infinities and NaN are caught here; negative values
    // are refused for every numeric field.
    if (!std::isfinite(v.number))
        return refused(QStringLiteral("「%1」不是數字").arg(shown));
    if (v.number < 0)
        return refused(QStringLiteral("「%1」不可為負數").arg(shown));
    v.ok = true;
    v.text = CellText::number(v.number);
    return v;
}

ReadValue readQuantity(const SheetCell &cell)
{
    ReadValue v = readNumber(cell);
    if (!v.ok || v.empty)
        return v;
    // Accepts whole numbers from 1 to 1e6: 2 passes, while 0 and 2.5 are refused. An empty cell
    // stays an accepted empty value.
    if (v.number < 1 || v.number != std::floor(v.number) || v.number > 1e6)
        return refused(QStringLiteral("「%1」不是正整數").arg(cell.text.trimmed()));
    return v;
}

ReadValue readDate(const SheetCell &cell)
{
    if (isBlank(cell))
        return emptyValue();
    const QString shown = cell.text.trimmed();
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})[/.-](\\d{1,2})[/.-](\\d{1,2})( \\d{1,2}:\\d{2}(:\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(halfWidth(shown));
    // Year of four digits, month and day of one or two, separated by /, . or -, with an optional
    // time that is matched but dropped. A number cell is refused even when its text matches.
    if ((cell.kind != SheetCell::Kind::Text && cell.kind != SheetCell::Kind::Date) || !m.hasMatch())
        return refused(QStringLiteral("「%1」不是日期 (YYYY/MM/DD)").arg(shown));
    // The pattern lets through a month 13 or a day 31 of a short month; QDate finds those not
    // valid.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return refused(QStringLiteral("「%1」不是日曆上的日期").arg(shown));
    ReadValue v;
    v.ok = true;
    v.text = dayText(date);
    return v;
}

ReadValue readFlag(const SheetCell &cell)
{
    if (isBlank(cell))
        return emptyValue();
    // Upper-casing lets "yes", "True" and "y" match. 是/否 and 1/0 are accepted too, and the result
    // is always stored as Y or N.
    const QString t = halfWidth(cell.text).trimmed().toUpper();
    ReadValue v;
    v.ok = true;
    if (t == QLatin1String("Y") || t == QStringLiteral("是") || t == QLatin1String("TRUE")
        || t == QLatin1String("1") || t == QLatin1String("YES"))
        v.text = QStringLiteral("Y");
    else if (t == QLatin1String("N") || t == QStringLiteral("否") || t == QLatin1String("FALSE")
        || t == QLatin1String("0") || t == QLatin1String("NO"))
        v.text = QStringLiteral("N");
    else
        return refused(QStringLiteral("「%1」應為 Y 或 N").arg(cell.text.trimmed()));
    return v;
}

ReadValue readText(const SheetCell &cell, int width)
{
    if (isBlank(cell))
        return emptyValue();
    ReadValue v;
    v.text = cell.text;
    // Width counts code points, so a character outside the BMP counts once although it takes two
    // UTF-16 units. The text is kept untrimmed.
    const qsizetype characters = v.text.toUcs4().size();
    if (width > 0 && characters > width)
        return refused(QStringLiteral("最多 %1 個字, 現有 %2 個字").arg(width).arg(characters));
    v.ok = true;
    return v;
}
