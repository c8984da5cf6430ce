/*
 * Turns one changed field into the line a clerk reads. fieldCaption maps a column name to its
 * caption through a fixed table, rowCaption turns a row name into a prefix, and the string form of
 * of joins prefix, caption, old value, an arrow and the new value. The FieldChange form only
 * unpacks the change's members into the string form.
 */
#include "store/ChangeText.h"

#include "store/ItemDiff.h"

#include <QHash>

QString ChangeText::fieldCaption(const QString &field)
{
    // Built once on the first call; only the columns listed here have a caption of their own.
    static const QHash<QString, QString> captions {
        { QStringLiteral("PSALE_PRICE"), QStringLiteral("促銷售價") },
        { QStringLiteral("VIP_PRICE"), QStringLiteral("會員促銷") },
        { QStringLiteral("NEW_COST"), QStringLiteral("促銷進價") },
        { QStringLiteral("VNEW_COST"), QStringLiteral("包裝促銷進價") },
        { QStringLiteral("OLD_PRICE"), QStringLiteral("原價") },
        { QStringLiteral("PLIMIT_QTY"), QStringLiteral("促銷限購") },
        { QStringLiteral("SEC_DIS"), QStringLiteral("會員續折") },
        { QStringLiteral("PINI_DATE"), QStringLiteral("日期區間起") },
        { QStringLiteral("PEND_DATE"), QStringLiteral("日期區間迄") },
        { QStringLiteral("INI_DATE"), QStringLiteral("生效日期") },
        { QStringLiteral("END_DATE"), QStringLiteral("終止日期") },
        { QStringLiteral("NOTE"), QStringLiteral("備註") },
        { QStringLiteral("PROVIDER_ID"), QStringLiteral("供貨廠商") },
        { QStringLiteral("PROVIDER_NAME"), QStringLiteral("廠商名稱") },
        { QStringLiteral("STOP_SALE"), QStringLiteral("促銷停止") },
        { QStringLiteral("PACK_QTY"), QStringLiteral("包裝數") },
        { QStringLiteral("V_NAME"), QStringLiteral("包裝名稱") },
        { QStringLiteral("PROD_NAME"), QStringLiteral("商品名稱") },
        { QStringLiteral("PROD_BARCODE"), QStringLiteral("單品條碼") },
        { QStringLiteral("TEMPPRODID"), QStringLiteral("促銷條碼") },
        { QStringLiteral("PSALE_FLAG"), QStringLiteral("促銷型態") },
    };
    // A column missing from the table comes back as its own name, so CHG_USER reads CHG_USER.
    return captions.value(field, field);
}

QString ChangeText::rowCaption(const QString &row)
{
    // mid(5) drops the five characters of "unit " or "buyN ": "unit 6 #2" gives "包裝 6 #2 ", whose
    // trailing space parts it from the caption.
    if (row.startsWith(QLatin1String("unit ")))
        return QStringLiteral("包裝 ") + row.mid(5) + QStringLiteral(" ");
    if (row.startsWith(QLatin1String("buyN ")))
        return QStringLiteral("買N ") + row.mid(5) + QStringLiteral(" ");
    // The "item" row, and any other name, gets no prefix.
    return {};
}

QString ChangeText::of(
    const QString &row, const QString &field, const QString &oldValue, const QString &newValue)
{
    // Row "unit 6", PSALE_PRICE, 77 and 66 give "包裝 6 促銷售價 77 → 66"; an empty old value leaves two
    // spaces before the arrow.
    return rowCaption(row) + fieldCaption(field) + QLatin1Char(' ') + oldValue
        + QStringLiteral(" → ") + newValue;
}

QString ChangeText::of(const FieldChange &f)
{
    return of(f.row, f.field, f.oldValue, f.newValue);
}
