#include "store/RowValues.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

bool needsEscape(char16_t c)
{
    return c == u'"' || c == u'\\' || c < 0x20;
}

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    // Most texts need no escape: appended whole.
    if (std::none_of(
            text.begin(), text.end(), [](QChar ch) { return needsEscape(ch.unicode()); })) {
        out += text;
        out += QLatin1Char('"');
        return;
    }
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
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
        QString key; // "NAME":
    };
    static const std::vector<Place> places = [] {
        std::vector<Place> out;
        for (const PsaleSubColumn *c : rowValueColumns())
            out.push_back({ c, size_t(psaleSubColumnIndex(c->name)),
                QLatin1Char('"') + QLatin1String(c->name) + QLatin1String("\":") });
        return out;
    }();
    QString out;
    out.reserve(1024);
    out += QLatin1Char('{');
    for (const Place &p : places) {
        if (p.at >= row.values.size())
            continue;
        const QVariant &v = row.values[p.at];
        if (!v.isValid() || v.isNull())
            continue;
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += p.key;
        switch (p.column->kind) {
        case ColumnKind::Text:
            appendJsonString(out, v.toString());
            break;
        case ColumnKind::Integer:
            out += QString::number(v.toLongLong());
            break;
        case ColumnKind::Number:
            out += QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        }
    }
    out += QLatin1Char('}');
    return out;
}

bool RowValues::decode(const QString &text, StoredRow *row)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const auto columns = psaleSubColumns();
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
