/*
 * Turns a row's values into a compact JSON object text and back. encode walks a fixed list of
 * columns, worked out on its first call: the column table without KEYINTIME, with the row-mark
 * column added last. It writes each non-null value by its column kind straight into one UTF-16
 * buffer, escaping only the texts that need it. decode parses with QJsonDocument, looks each
 * column up by name, and fills a fresh values vector one slot longer than the column table, the
 * last slot taking the row mark.
 */
#include "store/RowValues.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The encoded text as it is written: UTF-16 code units in one buffer, long enough for most
// rows without growing.
using Encoded = QVarLengthArray<char16_t, 2048>;

// JSON requires the quote, the backslash and every control character below 0x20 to be escaped;
// everything else, non-ASCII included, is written as it is.
bool needsEscape(char16_t c)
{
    return c == u'"' || c == u'\\' || c < 0x20;
}

// Widens each byte to one UTF-16 code unit, so the text passed in is meant to be single-byte
// characters such as digits, escapes and quoted column names.
void appendLatin1(Encoded &out, const char *text, size_t length)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(length));
    std::copy(text, text + length, out.data() + at);
}

void appendJsonString(Encoded &out, const QString &text)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = begin + text.size();
    out.append(u'"');
    // Most texts need no escape: appended whole.
    if (std::none_of(begin, end, needsEscape)) {
        out.append(begin, end - begin);
        out.append(u'"');
        return;
    }
    for (const char16_t *p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (c == u'"' || c == u'\\') {
            out.append(u'\\');
            out.append(c);
        } else if (c == u'\n') {
            appendLatin1(out, "\\n", 2);
        } else if (c == u'\t') {
            appendLatin1(out, "\\t", 2);
        } else if (c == u'\r') {
            appendLatin1(out, "\\r", 2);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            appendLatin1(out, escaped, 6);
        } else {
            out.append(c);
        }
    }
    out.append(u'"');
}

void appendInteger(Encoded &out, qint64 value)
{
    // 24 bytes hold any qint64: at most 19 digits and a sign.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    appendLatin1(out, digits, size_t(written.ptr - digits));
}

// A number as its shortest text that reads back the same, as QString::number(value, 'g',
// QLocale::FloatingPointShortest) writes it ("99", "0.1", "1e+21"; a negative zero "0").
void appendNumber(Encoded &out, double value)
{
    if (!std::isfinite(value)) {
        const QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
        out.append(reinterpret_cast<const char16_t *>(text.constData()), text.size());
        return;
    }
    char digits[32];
    // -0.0 compares equal to 0, so it is written as 0.0; to_chars without a format gives the
    // shortest text that reads back to the same double.
    const auto written = std::to_chars(digits, digits + sizeof digits, value == 0 ? 0.0 : value);
    appendLatin1(out, digits, size_t(written.ptr - digits));
}

// The columns a row's values hold: the insert's but KEYINTIME, then the row mark.
std::vector<const PsaleSubColumn *> rowValueColumns()
{
    std::vector<const PsaleSubColumn *> out;
    for (const PsaleSubColumn &c : psaleSubColumns())
        if (qstrcmp(c.name, "KEYINTIME") != 0)
            out.push_back(&c);
    out.push_back(psaleSubColumn(QLatin1String(kItemRowColumn)));
    return out;
}

} // namespace

QString RowValues::encode(const StoredRow &row)
{
    // Each column's place in the row and its name as written, worked out once.
    struct Place
    {
        const PsaleSubColumn *column;
        size_t at;
        std::string key; // "NAME":
    };
    // Built once, on the first call; each key is the quoted column name and a colon, ready to copy
    // as it stands.
    static const std::vector<Place> places = [] {
        std::vector<Place> out;
        for (const PsaleSubColumn *c : rowValueColumns())
            out.push_back(
                { c, size_t(psaleSubColumnIndex(c->name)), '"' + std::string(c->name) + "\":" });
        return out;
    }();
    Encoded out;
    out.append(u'{');
    for (const Place &p : places) {
        // A row shorter than the table lacks the later columns, and they are left out just as
        // nulls are.
        if (p.at >= row.values.size())
            continue;
        const QVariant &v = row.values[p.at];
        if (!v.isValid() || v.isNull())
            continue;
        // A comma goes before every member but the first: a size of 1 means only the opening brace
        // has been written.
        if (out.size() > 1)
            out.append(u',');
        appendLatin1(out, p.key.data(), p.key.size());
        switch (p.column->kind) {
        case ColumnKind::Text:
            // A text held as one is read in place, without a copy.
            if (v.metaType() == QMetaType::fromType<QString>())
                appendJsonString(out, *static_cast<const QString *>(v.constData()));
            else
                appendJsonString(out, v.toString());
            break;
        case ColumnKind::Integer:
            appendInteger(out, v.toLongLong());
            break;
        case ColumnKind::Number:
            appendNumber(out, v.toDouble());
            break;
        }
    }
    out.append(u'}');
    // The buffer already holds UTF-16 code units, so the string is made from it in one copy.
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size());
}

bool RowValues::decode(const QString &text, StoredRow *row)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const auto columns = psaleSubColumns();
    // Every slot starts as an invalid QVariant, so a column that is absent or null in the text
    // stays null; the extra last slot takes the row mark.
    row->values.assign(columns.size() + 1, QVariant());
    const auto put = [&o](const PsaleSubColumn &c, QVariant *to) {
        const QJsonValue v = o.value(QLatin1String(c.name));
        if (v.isUndefined() || v.isNull())
            return;
        switch (c.kind) {
        case ColumnKind::Text:
            *to = v.isString() ? v.toString() : v.toVariant().toString();
            break;
        case ColumnKind::Integer:
            *to = qint64(v.toDouble());
            break;
        case ColumnKind::Number:
            *to = v.toDouble();
            break;
        }
    };
    for (size_t i = 0; i < columns.size(); ++i)
        put(columns[i], &row->values[i]);
    put(*psaleSubColumn(QLatin1String(kItemRowColumn)), &row->values.back());
    return true;
}
