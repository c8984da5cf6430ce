#include "store/ItemDiff.h"

#include "store/RowValues.h"

#include "item/PsaleSubColumns.h"
#include "item/StoredItem.h"

#include "db/Conversions.h"

namespace {

// A field of a row added or removed whole that says nothing: one that holds nothing,
// or what every new row of the tool holds (PsaleSubColumns' fresh values: CHG_USER
// "SA", TIME_SALE "N", ...), or the row's bill and product, which the history row
// carries itself. A field left out of such a row held exactly that.
bool saysNothing(const PsaleSubColumn &column, const QString &value)
{
    return value.isEmpty() || (column.fresh && value == QLatin1String(column.fresh))
        || qstrcmp(column.name, "MASTERBILLID") == 0 || qstrcmp(column.name, "PROD_ID") == 0;
}

bool isNull(const StoredRow *row, const char *column)
{
    const QVariant v = row->value(column);
    return !v.isValid() || v.isNull();
}

// Every row of before and after by name, before's first: a row in one of them only was
// added or removed whole.
template<typename Visit>
void pairRows(const StoredItem &before, const StoredItem &after, Visit visit)
{
    const auto old = ItemDiff::rowsByName(before);
    const auto now = ItemDiff::rowsByName(after);
    for (const auto &[name, row] : old) {
        const auto n = now.find(name);
        visit(name, row, n == now.end() ? nullptr : n->second);
    }
    for (const auto &[name, row] : now)
        if (!old.count(name))
            visit(name, nullptr, row);
}

} // namespace

std::map<QString, const StoredRow *> ItemDiff::rowsByName(const StoredItem &item)
{
    std::map<QString, const StoredRow *> out;
    const auto add = [&out](QString name, const StoredRow *row) {
        QString key = name;
        for (int n = 2; out.count(key); ++n)
            key = name + QStringLiteral(" #%1").arg(n);
        out[key] = row;
    };
    if (const StoredRow *single = item.single())
        add(QStringLiteral("item"), single);
    for (const StoredRow *row : item.units())
        add(QStringLiteral("unit ") + formatNumber(row->number("PACK_QTY")), row);
    for (const StoredRow *row : item.buyN())
        add(QStringLiteral("buyN ") + formatNumber(row->number("PACK_QTY")), row);
    return out;
}

bool ItemDiff::recordedField(const char *column)
{
    return qstrcmp(column, "KEYINTIME") != 0 && qstrcmp(column, "CHG_DATE") != 0;
}

void ItemDiff::rowFields(
    const QString &name, const StoredRow *a, const StoredRow *b, std::vector<FieldChange> *out)
{
    for (const PsaleSubColumn &c : psaleSubColumns()) {
        if (!recordedField(c.name))
            continue;
        FieldChange f;
        f.row = name;
        f.field = QLatin1String(c.name);
        f.oldNull = !a || isNull(a, c.name);
        f.newNull = !b || isNull(b, c.name);
        f.oldValue = a ? a->text(c.name) : QString();
        f.newValue = b ? b->text(c.name) : QString();
        if (f.oldNull == f.newNull && f.oldValue == f.newValue)
            continue;
        if ((!a && saysNothing(c, f.newValue)) || (!b && saysNothing(c, f.oldValue)))
            continue;
        out->push_back(f);
    }
}

std::vector<FieldChange> ItemDiff::fields(const StoredItem &before, const StoredItem &after)
{
    std::vector<FieldChange> out;
    pairRows(before, after, [&out](const QString &name, const StoredRow *a, const StoredRow *b) {
        rowFields(name, a, b, &out);
    });
    return out;
}

std::vector<FieldChange> ItemDiff::recorded(const StoredItem &before, const StoredItem &after)
{
    std::vector<FieldChange> out;
    pairRows(before, after, [&out](const QString &name, const StoredRow *a, const StoredRow *b) {
        if (a && b) {
            rowFields(name, a, b, &out);
            return;
        }
        FieldChange f;
        f.row = name;
        f.field = QLatin1String(a ? kRowRemoved : kRowAdded);
        f.oldNull = true;
        f.newNull = true;
        f.rowValues = RowValues::encode(a ? *a : *b);
        out.push_back(std::move(f));
    });
    return out;
}
