/*
 * Describes the import's columns and maps a sheet's header onto them. kColumns holds one entry per
 * ImportField: a key for saved mappings, a value kind, a stored column name where there is one,
 * and the accepted header texts. fromHeader() looks up each header cell with blanks and case
 * dropped. toText() and fromText() save and restore a mapping as key=column pairs.
 */
#include "batch/ImportColumns.h"

#include <QHash>

namespace {

constexpr const char *kProduct[] = { "品號", "商品編號", "單品編號", "貨號", "product",
    "product_id", "product number", "prod_id" };
constexpr const char *kBarcode[]
    = { "條碼", "國際條碼", "單品條碼", "barcode", "ean", "prod_barcode" };
constexpr const char *kSecondCode[]
    = { "第二條碼", "副條碼", "second barcode", "second code", "prod_id2" };
constexpr const char *kName[] = { "商品名稱", "品名", "name", "product name" };
constexpr const char *kSellingCode[]
    = { "銷售編號", "銷售條碼", "包裝條碼", "selling code", "pack code", "sal_barcode" };
constexpr const char *kBuyN[]
    = { "買N數量", "買n數量", "買N", "buy n", "buy-n", "buy n quantity", "buy_n" };
constexpr const char *kPrice[]
    = { "促銷售價", "促銷價", "promotion price", "price", "psale_price" };
constexpr const char *kMember[]
    = { "會員促銷", "會員促銷價", "member promotion", "member price", "vip_price" };
constexpr const char *kCost[] = { "促銷進價", "促銷成本", "promotion cost", "cost", "new_cost" };
constexpr const char *kLimit[]
    = { "促銷限購", "限購", "限購數量", "limit", "purchase limit", "plimit_qty" };
constexpr const char *kExtra[] = { "會員續折", "續折", "extra discount", "sec_dis" };
constexpr const char *kStart[]
    = { "開始日期", "起始日期", "促銷開始", "start", "start date", "pini_date" };
constexpr const char *kEnd[]
    = { "結束日期", "截止日期", "促銷結束", "end", "end date", "pend_date" };
constexpr const char *kNote[] = { "備註", "說明", "note", "remark" };
constexpr const char *kProvider[]
    = { "供貨廠商", "廠商編號", "廠商", "supplier", "provider", "provider_id" };
constexpr const char *kProviderName[]
    = { "廠商名稱", "供貨廠商名稱", "supplier name", "provider name", "provider_name" };
constexpr const char *kStore[] = { "門市售價", "原價", "售價", "store price", "regular price" };

// importColumn() indexes this table by the field's value, so the entries must stay in ImportField
// order; the static_assert checks only the count.
const ImportColumn kColumns[] = {
    { ImportField::Product, "product", FieldValue::Code, "PROD_ID", kProduct },
    { ImportField::Barcode, "barcode", FieldValue::Code, "PROD_BARCODE", kBarcode },
    { ImportField::SecondCode, "second_code", FieldValue::Code, nullptr, kSecondCode },
    { ImportField::Name, "name", FieldValue::Ignored, nullptr, kName },
    { ImportField::SellingCode, "selling_code", FieldValue::Code, nullptr, kSellingCode },
    { ImportField::BuyNQuantity, "buy_n", FieldValue::Quantity, nullptr, kBuyN },
    { ImportField::PromotionPrice, "promotion_price", FieldValue::Number, nullptr, kPrice },
    { ImportField::MemberPromotion, "member_promotion", FieldValue::Number, nullptr, kMember },
    { ImportField::PromotionCost, "promotion_cost", FieldValue::Number, nullptr, kCost },
    { ImportField::LimitQty, "limit", FieldValue::Number, nullptr, kLimit },
    { ImportField::ExtraDiscount, "extra_discount", FieldValue::Flag, "SEC_DIS", kExtra },
    { ImportField::ItemStart, "start", FieldValue::Date, "PINI_DATE", kStart },
    { ImportField::ItemEnd, "end", FieldValue::Date, "PEND_DATE", kEnd },
    { ImportField::Note, "note", FieldValue::Text, "NOTE", kNote },
    { ImportField::ProviderId, "provider", FieldValue::Text, "PROVIDER_ID", kProvider },
    { ImportField::ProviderName, "provider_name", FieldValue::Text, "PROVIDER_NAME",
        kProviderName },
    { ImportField::StorePrice, "store_price", FieldValue::Ignored, nullptr, kStore },
};
static_assert(std::size(kColumns) == kImportFieldCount);

// Headers compared without blanks (full-width ones too) and case.
QString headerKey(const QString &text)
{
    QString key;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x3000))
            key += c.toCaseFolded();
    return key;
}

} // namespace

std::span<const ImportColumn> importColumns()
{
    return kColumns;
}

const ImportColumn &importColumn(ImportField field)
{
    return kColumns[size_t(field)];
}

QString importHeader(ImportField field)
{
    // The first header of each list is the one the bill export writes, so an exported sheet maps
    // straight back.
    return QString::fromUtf8(importColumn(field).headers.front());
}

ImportMapping ImportMapping::fromHeader(const QStringList &header)
{
    // Built once, on the first call; QHash::insert replaces, so a header text listed under two
    // fields would keep the later field.
    static const QHash<QString, ImportField> known = [] {
        QHash<QString, ImportField> h;
        for (const ImportColumn &c : kColumns)
            for (const char *name : c.headers)
                h.insert(headerKey(QString::fromUtf8(name)), c.field);
        return h;
    }();
    ImportMapping m;
    for (int i = 0; i < header.size(); ++i) {
        const auto it = known.find(headerKey(header[i]));
        // Only the first column under a field's header counts; a later column with the same header
        // is ignored.
        if (it != known.end() && !m.has(it.value()))
            m.setColumn(it.value(), i);
    }
    return m;
}

QString ImportMapping::toText() const
{
    // For example, product in column 0 and promotion_price in column 3 give
    // "product=0;promotion_price=3".
    QStringList parts;
    for (const ImportColumn &c : kColumns)
        if (has(c.field))
            parts << QStringLiteral("%1=%2").arg(QLatin1String(c.key)).arg(column(c.field));
    return parts.join(QLatin1Char(';'));
}

ImportMapping ImportMapping::fromText(const QString &text)
{
    ImportMapping m;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int column = part.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        // A part without a valid non-negative column number is skipped, as is an unknown key; the
        // rest of the text still applies.
        if (!ok || column < 0)
            continue;
        // Keys must match exactly, case included.
        for (const ImportColumn &c : kColumns)
            if (key == QLatin1String(c.key))
                m.setColumn(c.field, column);
    }
    return m;
}
