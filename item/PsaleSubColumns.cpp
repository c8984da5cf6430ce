/*
 * Declares the PSALE_SUB column table once and derives everything else from it: the insert text,
 * its parameter names, the select list, lookups by name and the values every row starts with.
 * Because all of these read kColumns in the same order, insert parameters, bound names and the
 * values of a stored row line up by position. The row mark TP_ITEM_ROW is kept outside the 36
 * columns. It is added after them only when a caller asks for withRowMark, at place 36 of a row.
 */
#include "item/PsaleSubColumns.h"

#include "item/SaleState.h"

#include <array>
#include <cstring>
#include <string>

namespace {

// The order here is both the insert's order and the position of each value in a stored row. Fresh
// values are held as text even for Integer columns; psaleSubFreshValue converts them. STOP_SALE
// starts from the running flag.
constexpr std::array<PsaleSubColumn, 36> kColumns { {
    { "MASTERBILLID", ColumnKind::Text, 20 },
    { "PROD_ID", ColumnKind::Text, 20 },
    { "PROD_NAME", ColumnKind::Text, 50 },
    { "PROD_BARCODE", ColumnKind::Text, 20 },
    { "PD_ITEMID", ColumnKind::Text, 10, "" },
    { "PSALE_FLAG", ColumnKind::Text, 10 },
    { "PSALE_PRICE", ColumnKind::Number, 0 },
    { "OLD_PRICE", ColumnKind::Number, 0 },
    { "N_QTY", ColumnKind::Integer, 0, "0" },
    { "G_PROD_ID", ColumnKind::Text, 20, "" },
    { "G_PROD_NAME", ColumnKind::Text, 50, "" },
    { "G_QTY", ColumnKind::Integer, 0, "0" },
    { "TEMPPRODID", ColumnKind::Text, 20 },
    { "STORE_ID", ColumnKind::Text, 10, "" },
    { "CHG_DATE", ColumnKind::Text, 10 },
    { "CHG_USER", ColumnKind::Text, 10, "SA" },
    { "VIP_PRICE", ColumnKind::Number, 0 },
    { "INI_DATE", ColumnKind::Text, 10 },
    { "END_DATE", ColumnKind::Text, 10 },
    { "TIME_SALE", ColumnKind::Text, 1, "N" },
    { "INI_TIME", ColumnKind::Text, 8, "00:00:00" },
    { "END_TIME", ColumnKind::Text, 8, "24:00:00" },
    { "NEW_COST", ColumnKind::Number, 0 },
    { "KEYINTIME", ColumnKind::Text, 20 },
    { "SEC_DIS", ColumnKind::Text, 1 },
    { "PINI_DATE", ColumnKind::Text, 10 },
    { "PEND_DATE", ColumnKind::Text, 10 },
    { "VNEW_COST", ColumnKind::Number, 0 },
    { "PACK_QTY", ColumnKind::Number, 0 },
    { "V_NAME", ColumnKind::Text, 50 },
    { "PLIMIT_QTY", ColumnKind::Number, 0 },
    { "NOTE", ColumnKind::Text, 200 },
    { "STOP_SALE", ColumnKind::Text, 1, kRunningFlag },
    { "BILL_KIND", ColumnKind::Text, 1, "B" },
    { "PROVIDER_ID", ColumnKind::Text, 10 },
    { "PROVIDER_NAME", ColumnKind::Text, 50 },
} };

// An entry for the row mark so that psaleSubColumn can return it like any other column. It is not
// in kColumns, so psaleSubColumns and the 36 places do not count it.
constexpr PsaleSubColumn kRowMark { kItemRowColumn, ColumnKind::Integer, 0 };

// Columns per line of the insert's two halves, as the statement has always been laid out.
constexpr std::array<int, 7> kLineSizes { 3, 5, 6, 6, 6, 6, 4 };

// Splits the 36 names into seven comma-joined lines using the kLineSizes counts, which add up to
// 36 so next ends exactly at the table's end. A ":" prefix turns names into parameters, and the
// row mark is appended to the last line.
QStringList insertHalf(const QString &prefix, bool withRowMark)
{
    QStringList lines;
    size_t next = 0;
    for (const int size : kLineSizes) {
        QStringList names;
        for (int i = 0; i < size; ++i)
            names << prefix + QLatin1String(kColumns[next++].name);
        lines << names.join(QLatin1Char(','));
    }
    if (withRowMark)
        lines.last() += QLatin1Char(',') + prefix + QLatin1String(kItemRowColumn);
    return lines;
}

} // namespace

std::span<const PsaleSubColumn> psaleSubColumns()
{
    return kColumns;
}

const PsaleSubColumn *psaleSubColumn(const QString &name)
{
    // The match ignores case, so "prod_id" finds PROD_ID; psaleSubColumnIndex does not.
    for (const PsaleSubColumn &c : kColumns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    if (name.compare(QLatin1String(kItemRowColumn), Qt::CaseInsensitive) == 0)
        return &kRowMark;
    return nullptr;
}

int psaleSubColumnIndex(const char *name)
{
    // Asked for every value a stored row gives: the lengths (known at compile time)
    // first, then the few names of that length.
    static constexpr std::array<size_t, kColumns.size()> lengths = [] {
        std::array<size_t, kColumns.size()> out {};
        for (size_t i = 0; i < kColumns.size(); ++i)
            out[i] = std::char_traits<char>::length(kColumns[i].name);
        return out;
    }();
    // Lengths are compared first so that memcmp runs only on names of equal length. The match is
    // case-sensitive and needs a NUL-terminated name.
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < kColumns.size(); ++i)
        if (lengths[i] == length && std::memcmp(kColumns[i].name, name, length) == 0)
            return int(i);
    // Place 36, right after the table, is where a select withRowMark puts the mark.
    if (qstrcmp(name, kItemRowColumn) == 0)
        return int(kColumns.size());
    return -1;
}

QVariant psaleSubFreshValue(const char *name)
{
    const PsaleSubColumn *c = psaleSubColumn(QLatin1String(name));
    // Unknown names and columns with no fresh value (nullptr) give an invalid QVariant, which
    // callers read as "rows differ".
    if (!c || !c->fresh)
        return {};
    // N_QTY "0" binds as the number 0; CHG_USER "SA" binds as the text "SA".
    if (c->kind == ColumnKind::Integer)
        return QVariant(QByteArray(c->fresh).toLongLong());
    return QVariant(QString::fromLatin1(c->fresh));
}

QStringList psaleSubInsertLines(bool withRowMark)
{
    const QStringList columns = insertHalf(QString(), withRowMark);
    const QStringList params = insertHalf(QStringLiteral(":"), withRowMark);
    QStringList lines;
    for (int i = 0; i < columns.size(); ++i) {
        QString line = columns[i] + QLatin1Char(',');
        if (i == 0)
            line.prepend(QStringLiteral("INSERT INTO PSALE_SUB("));
        // The seventh column line closes the list and carries the first parameter line, so the
        // statement is 7 + 6 = 13 lines.
        if (i == columns.size() - 1)
            line = columns[i] + QStringLiteral(") VALUES (") + params[0] + QLatin1Char(',');
        lines << line;
    }
    for (int i = 1; i < params.size(); ++i)
        lines << params[i] + (i == params.size() - 1 ? QStringLiteral(")") : QStringLiteral(","));
    return lines;
}

QStringList psaleSubInsertParamNames(bool withRowMark)
{
    QStringList names;
    for (const PsaleSubColumn &c : kColumns)
        names << QLatin1String(c.name);
    // Same order as kColumns, so binding by these names matches the insert's parameters one for
    // one.
    if (withRowMark)
        names << QLatin1String(kItemRowColumn);
    return names;
}

QString psaleSubSelectList(bool withRowMark)
{
    return psaleSubInsertParamNames(withRowMark).join(QLatin1Char(','));
}

QString singleRowKey(const QString &alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    // A mark of 0 gives the bill. A NULL mark makes the condition unknown, so IIF also takes the
    // bill. Any other mark gives NULL.
    return QStringLiteral("IIF(%1%2 <> 0, NULL, %1MASTERBILLID)")
        .arg(p, QLatin1String(kItemRowColumn));
}
