#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <span>

// The columns an import reads and an export writes, declared once: each field with the
// headers it is known by (Traditional Chinese and English; the first is what an export
// writes) and how its cells are read.
//
// A file holds one row per stored row of an item: the item's own row, a selling unit's
// row (its selling code in 銷售編號) or a buy-N row (its quantity in 買N數量). The price
// columns of a pack's row are that pack's prices.
enum class ImportField {
    Product, // 品號: product number, barcode or second code
    Barcode, // 條碼: found by it when there is no 品號
    SecondCode, // 第二條碼
    Name, // 商品名稱: not read (the product's own name is stored)
    SellingCode, // 銷售編號: the row of a selling unit
    BuyNQuantity, // 買N數量: the row of a buy-N pack of N units
    PromotionPrice, // 促銷售價
    MemberPromotion, // 會員促銷
    PromotionCost, // 促銷進價 (of the whole pack on a pack's row)
    LimitQty, // 促銷限購
    ExtraDiscount, // 會員續折: Y / N
    ItemStart, // 開始日期: the item's own dates; empty: the period's
    ItemEnd, // 結束日期
    Note, // 備註
    ProviderId, // 供貨廠商
    ProviderName, // 廠商名稱
    StorePrice, // 門市售價: not read (today's regular prices are stored)
};
inline constexpr int kImportFieldCount = int(ImportField::StorePrice) + 1;

enum class FieldValue { Code, Number, Quantity, Flag, Date, Text, Ignored };

struct ImportColumn
{
    ImportField field;
    const char *key; // stable name: "product", "promotion_price", ... (settings, JSON)
    FieldValue value;
    const char *psaleSub; // the PSALE_SUB column a text is stored in (its width), or nullptr
    std::span<const char *const> headers; // the first is the export's header
};

std::span<const ImportColumn> importColumns();
const ImportColumn &importColumn(ImportField field);
QString importHeader(ImportField field); // the export's header: "促銷售價"

// Which column of the file (0 for A) each field is read from; -1 none.
class ImportMapping
{
public:
    ImportMapping() { m_columns.fill(-1); }
    int column(ImportField field) const { return m_columns[size_t(field)]; }
    void setColumn(ImportField field, int column) { m_columns[size_t(field)] = column; }
    bool has(ImportField field) const { return column(field) >= 0; }

    // Found from a header row: a cell names a field when its text, without blanks and
    // case, is one of the field's headers. The first cell wins for a field named twice.
    static ImportMapping fromHeader(const QStringList &header);
    // "product=0;promotion_price=3;..." and back (what the window remembers per user);
    // unknown keys and bad numbers are left out.
    QString toText() const;
    static ImportMapping fromText(const QString &text);

    bool operator==(const ImportMapping &other) const = default;

private:
    std::array<int, kImportFieldCount> m_columns;
};
