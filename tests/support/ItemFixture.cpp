/*
 * Builds PSALE_SUB rows for tests of the item store and reads stored rows back in comparable
 * forms. row fills every insert column from the kind, the pack quantity and a variant number, and
 * set gives the four rows of one item. expected, stored and all reduce rows to lists of
 * type-tagged texts in itemInsertParamNames order, sorted, so rows written and rows read back
 * compare equal with ==. namedRows and stopFlags give labelled and compact views of one stored
 * item.
 */
#include "ItemFixture.h"

#include "item/PsaleSubColumns.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <algorithm>

namespace ItemFixture {

ItemRow row(const QString &bill, const QString &product, Kind kind, int packQty, int variant)
{
    // The variant enters prices and costs as a number and texts as its decimal tag.
    const double v = variant;
    const QString tag = QString::number(variant);
    ItemRow r;
    auto text = [&](const char *name, const QString &value) { r.set(QLatin1String(name), value); };
    auto number = [&](const char *name, double value) { r.set(QLatin1String(name), value); };
    auto integer = [&](const char *name, qint64 value) { r.set(QLatin1String(name), value); };
    const bool buyN = kind == Kind::BuyN;
    // Variant 42 gives barcode 471000042: the number padded with zeros to six digits after 471.
    const QString barcode = QStringLiteral("471%1").arg(variant, 6, 10, QLatin1Char('0'));
    text("MASTERBILLID", bill);
    text("PROD_ID", product);
    text("PROD_NAME", QStringLiteral("商品名稱 v") + tag);
    text("PROD_BARCODE", barcode);
    text("PD_ITEMID", QString());
    text("PSALE_FLAG", buyN ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
    // Prices grow with the pack: pack 6, variant 2 gives 10.25 * 6 + 2 = 63.5.
    number("PSALE_PRICE", 10.25 * packQty + v);
    number("OLD_PRICE", 12.5 * packQty + v / 8);
    integer("N_QTY", 0);
    text("G_PROD_ID", QString());
    text("G_PROD_NAME", QString());
    integer("G_QTY", 0);
    // Buy-N rows get M, the first ten characters of product and the four-digit pack quantity
    // (product 1001, pack 3 gives M10010003); other kinds reuse the barcode.
    text("TEMPPRODID",
        buyN ? QStringLiteral("M") + product.left(10)
                + QStringLiteral("%1").arg(packQty, 4, 10, QLatin1Char('0'))
             : barcode);
    text("STORE_ID", QString());
    text("CHG_DATE", QStringLiteral("2031/07/04"));
    text("CHG_USER", QStringLiteral("SA"));
    number("VIP_PRICE", 9.75 * packQty + v);
    text("INI_DATE", QStringLiteral("2031/08/01"));
    text("END_DATE", QStringLiteral("2031/08/31"));
    text("TIME_SALE", QStringLiteral("N"));
    text("INI_TIME", QStringLiteral("00:00:00"));
    text("END_TIME", QStringLiteral("24:00:00"));
    // Selling-unit rows carry the cost of one unit of the pack: pack 12, variant 0 gives 7.5 / 12
    // = 0.625.
    number("NEW_COST", kind == Kind::SellingUnit ? (7.5 + v) / packQty : 7.5 + v);
    // Variant 75, pack 6 gives "310704-120015 65": the variant modulo 60, then pack * 10 plus the
    // variant's last digit.
    text("KEYINTIME",
        QStringLiteral("310704-1200%1 %2")
            .arg(variant % 60, 2, 10, QLatin1Char('0'))
            .arg(packQty * 10 + variant % 10, 2, 10, QLatin1Char('0')));
    text("SEC_DIS", variant % 2 ? QStringLiteral("Y") : QStringLiteral("N"));
    text("PINI_DATE", QStringLiteral("2031/07/25"));
    text("PEND_DATE", QStringLiteral("    /  /  "));
    number("VNEW_COST", 7.5 + v);
    integer("PACK_QTY", packQty);
    text("V_NAME",
        kind == Kind::SellingUnit ? QStringLiteral("%1入裝").arg(packQty)
                                  : QStringLiteral("商品名稱 v") + tag);
    // Only single-item rows get a nonzero PLIMIT_QTY, 5 plus the variant.
    integer("PLIMIT_QTY", kind == Kind::Single ? 5 + variant : 0);
    // The note holds a quote, double quote, percent, underscore and backslash, so each must reach
    // the store and come back as plain text.
    text("NOTE", QStringLiteral("備註 ' \"%_\\ ") + tag);
    text("STOP_SALE", QStringLiteral("N"));
    text("BILL_KIND", QStringLiteral("B"));
    text("PROVIDER_ID", QStringLiteral("P%1").arg(variant));
    text("PROVIDER_NAME", QStringLiteral("供應商 ") + tag);
    return r;
}

std::vector<ItemRow> set(const QString &bill, const QString &product, int variant)
{
    // The order of the four rows does not matter to expected, which sorts.
    return { row(bill, product, Kind::Single, 1, variant),
        row(bill, product, Kind::SellingUnit, 6, variant),
        row(bill, product, Kind::SellingUnit, 12, variant),
        row(bill, product, Kind::BuyN, 3, variant) };
}

static QString canonical(const QVariant &v)
{
    // An invalid and a null value both give NULL, so a name missing from a row and a stored null
    // compare alike.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return QStringLiteral("T:") + v.toString();
    // Every non-text value is compared as a double with 17 significant digits, so an integer 6 and
    // a double 6.0 both give "N:6".
    return QStringLiteral("N:") + QString::number(v.toDouble(), 'g', 17);
}

QList<QStringList> expected(const std::vector<ItemRow> &rows)
{
    QList<QStringList> out;
    for (const ItemRow &r : rows) {
        QStringList values;
        for (const QString &name : itemInsertParamNames())
            values << canonical(r.value(name));
        out << values;
    }
    // Sorting takes away any dependence on the order of insert or fetch.
    std::sort(out.begin(), out.end());
    return out;
}

static QList<QStringList> read(SqlConnection &c, const QString &where)
{
    SqlQuery q(&c);
    // Columns are selected in itemInsertParamNames order, so position i here matches position i in
    // expected.
    q.addLine(QStringLiteral("SELECT ") + itemInsertParamNames().join(QLatin1Char(',')));
    q.addLine(QStringLiteral(" FROM PSALE_SUB") + where);
    q.open();
    QList<QStringList> out;
    while (!q.eof()) {
        QStringList values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values << canonical(q.value(i));
        out << values;
        q.next();
    }
    q.close();
    std::sort(out.begin(), out.end());
    return out;
}

QList<QStringList> namedRows(SqlConnection &c, const QString &bill, const QString &product)
{
    const QStringList columns = psaleSubInsertParamNames();
    SqlQuery q(&c);
    // Columns come from psaleSubInsertParamNames; PSALE_FLAG first puts the fixture's single-item
    // rows (flag text starting 0) before buy-N rows (starting 2), then pack quantity, then the
    // higher limit.
    q.addLine("SELECT " + columns.join(',') + " FROM PSALE_SUB WHERE MASTERBILLID = "
        + sqlQuote(bill) + " AND PROD_ID = " + sqlQuote(product)
        + " ORDER BY PSALE_FLAG, PACK_QTY, PLIMIT_QTY DESC");
    q.open();
    QList<QStringList> rows;
    for (; !q.eof(); q.next()) {
        QStringList row;
        for (const QString &column : columns)
            row << column + "="
                    + (q.isNull(column) ? QStringLiteral("<null>") : q.asString(column));
        rows << row;
    }
    q.close();
    return rows;
}

QString stopFlags(SqlConnection &c, const QString &bill, const QString &product)
{
    SqlQuery q(&c);
    // LIST with an empty separator joins the flags into one text, read back under the column name
    // LIST.
    q.addLine("SELECT LIST(STOP_SALE, '') FROM PSALE_SUB WHERE MASTERBILLID = " + sqlQuote(bill)
        + " AND PROD_ID = " + sqlQuote(product));
    q.open();
    const QString flags = q.asString(QStringLiteral("LIST"));
    q.close();
    return flags;
}

QList<QStringList> stored(SqlConnection &c, const QString &bill, const QString &product)
{
    return read(c,
        QStringLiteral(" WHERE MASTERBILLID = ") + sqlQuote(bill)
            + QStringLiteral(" AND PROD_ID = ") + sqlQuote(product));
}

QList<QStringList> all(SqlConnection &c)
{
    return read(c, QString());
}

int columnIndex(const QString &name)
{
    // indexOf gives -1 for an unknown name; qFatal then ends the whole test process, not just the
    // test function.
    const int i = int(itemInsertParamNames().indexOf(name));
    if (i < 0)
        qFatal("PSALE_SUB has no column %s", qPrintable(name));
    return i;
}

} // namespace ItemFixture
