/*
 * Converts a promotion item between the texts of its edit pane and the PSALE_SUB rows a save
 * writes. Pane texts are read into a PromotionItem, with numbers falling back to defaults and
 * buy-N rows without a positive quantity dropped. itemRows then builds one row for the item, one
 * per selling unit and one per buy-N pack, column by column; storedItemRows instead rewrites rows
 * already stored. Both call a clock once per row for KEYINTIME and CHG_DATE, and can append a row
 * mark numbered in row order. itemTextProblem checks pane texts before a save: first numbers that
 * cannot be held, then texts wider than their columns.
 */
#include "store/ItemSave.h"

#include "item/ProductSearch.h"
#include "item/PsaleSubColumns.h"

#include "db/Conversions.h"

#include <QHash>

#include <cmath>
#include <limits>

// A text that is no number reads as 0 here and as 1 for a quantity, so an empty pack quantity
// makes a pack of 1.
double saveNumber(const QString &text)
{
    return textToNumber(text, 0.0);
}

double saveQuantity(const QString &text)
{
    return textToNumber(text, 1.0);
}

QString changeDateText(const QDateTime &at)
{
    return dayText(at.date());
}

// The milliseconds are padded to at least two digits but never cut: 7 gives "07", 123 gives "123".
QString keyInTimeText(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyMMdd-HHmmss "))
        + QStringLiteral("%1").arg(at.time().msec(), 2, 10, QLatin1Char('0'));
}

namespace {

enum class RowKind { Item, Unit, BuyN };

PromotionPack packFromTexts(const PackRowTexts &t)
{
    PromotionPack p;
    p.name = t.salName;
    p.quantity = saveQuantity(t.packQty);
    p.regularPrice = saveNumber(t.salPrice);
    p.promotionPrice = saveNumber(t.psalePrice);
    p.memberPromotion = saveNumber(t.memberPromotion);
    p.promotionCost = saveNumber(t.pnewCost);
    p.sellingCode = t.salBarcode;
    p.regularMember = saveNumber(t.memberPrice);
    return p;
}

// What every new row holds in a column (PsaleSubColumns).
const QVariant &fresh(const char *column)
{
    // Built once, on the first call, keyed by column name and holding only the columns marked
    // fresh.
    static const QHash<QByteArray, QVariant> values = [] {
        QHash<QByteArray, QVariant> out;
        for (const PsaleSubColumn &c : psaleSubColumns())
            if (c.fresh)
                out.insert(c.name, psaleSubFreshValue(c.name));
        return out;
    }();
    // For a column without a fresh value, a reference to this static empty value is returned, so
    // the caller's reference stays valid.
    static const QVariant none;
    // fromRawData wraps the name for the lookup without copying it.
    const auto it = values.constFind(QByteArray::fromRawData(column, qstrlen(column)));
    return it == values.constEnd() ? none : it.value();
}

ItemRow makeRow(
    const PromotionItem &item, RowKind kind, const PromotionPack *pack, const QDateTime &at)
{
    // pack is null for the item row and must be given for the other kinds.
    const bool single = kind == RowKind::Item;
    const double quantity = single ? 1.0 : pack->quantity;
    const double packCost = single ? 0.0 : pack->promotionCost;
    // Cost per unit: the item's own on the item row, the pack cost divided by its quantity on a
    // selling unit, and the whole pack cost on a buy-N row. A pack of 6 costing 120 gives 20. A
    // quantity of 0 keeps 120 instead of dividing, and any result that is not finite becomes 0.
    double unitCost = item.promotionCost;
    if (kind == RowKind::Unit)
        unitCost = quantity != 0.0 ? packCost / quantity : packCost;
    else if (kind == RowKind::BuyN)
        unitCost = packCost;
    if (!std::isfinite(unitCost))
        unitCost = 0.0;

    // Columns are appended in this fixed order. Columns the pane does not set come from fresh(),
    // and CHG_DATE and KEYINTIME come from the given time.
    ItemRow r;
    r.append(QStringLiteral("MASTERBILLID"), item.billId);
    r.append(QStringLiteral("PROD_ID"), item.productNumber);
    r.append(QStringLiteral("PROD_NAME"), item.productName);
    r.append(QStringLiteral("PROD_BARCODE"), item.productBarcode);
    r.append(QStringLiteral("PD_ITEMID"), fresh("PD_ITEMID"));
    r.append(QStringLiteral("PSALE_FLAG"),
        kind == RowKind::BuyN ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
    r.append(QStringLiteral("PSALE_PRICE"), single ? item.promotionPrice : pack->promotionPrice);
    r.append(QStringLiteral("OLD_PRICE"), single ? item.storePrice : pack->regularPrice);
    r.append(QStringLiteral("N_QTY"), fresh("N_QTY"));
    r.append(QStringLiteral("G_PROD_ID"), fresh("G_PROD_ID"));
    r.append(QStringLiteral("G_PROD_NAME"), fresh("G_PROD_NAME"));
    r.append(QStringLiteral("G_QTY"), fresh("G_QTY"));
    // A buy-N row's code is built from the product number and its quantity cut to a whole number;
    // other rows carry the product barcode.
    r.append(QStringLiteral("TEMPPRODID"),
        kind == RowKind::BuyN ? buyNCode(item.productNumber, qint64(quantity))
                              : item.productBarcode);
    r.append(QStringLiteral("STORE_ID"), fresh("STORE_ID"));
    r.append(QStringLiteral("CHG_DATE"), changeDateText(at));
    r.append(QStringLiteral("CHG_USER"), fresh("CHG_USER"));
    r.append(QStringLiteral("VIP_PRICE"), single ? item.memberPromotion : pack->memberPromotion);
    r.append(QStringLiteral("INI_DATE"), item.periodStart);
    r.append(QStringLiteral("END_DATE"), item.periodEnd);
    r.append(QStringLiteral("TIME_SALE"), fresh("TIME_SALE"));
    r.append(QStringLiteral("INI_TIME"), fresh("INI_TIME"));
    r.append(QStringLiteral("END_TIME"), fresh("END_TIME"));
    r.append(QStringLiteral("NEW_COST"), unitCost);
    r.append(QStringLiteral("KEYINTIME"), keyInTimeText(at));
    r.append(QStringLiteral("SEC_DIS"), item.extraDiscount);
    r.append(QStringLiteral("PINI_DATE"), item.itemStart);
    r.append(QStringLiteral("PEND_DATE"), item.itemEnd);
    r.append(QStringLiteral("VNEW_COST"), single ? item.promotionCost : packCost);
    // Only the item row gets an integer pack quantity of 1 and the item's limit quantity; pack
    // rows hold their own quantity and a limit of 0.
    r.append(QStringLiteral("PACK_QTY"), single ? QVariant(qint64(1)) : QVariant(quantity));
    r.append(QStringLiteral("V_NAME"), kind == RowKind::Unit ? pack->name : item.productName);
    r.append(QStringLiteral("PLIMIT_QTY"), single ? QVariant(item.limitQty) : QVariant(qint64(0)));
    r.append(QStringLiteral("NOTE"), item.note);
    r.append(QStringLiteral("STOP_SALE"), fresh("STOP_SALE"));
    r.append(QStringLiteral("BILL_KIND"), fresh("BILL_KIND"));
    r.append(QStringLiteral("PROVIDER_ID"), item.providerId);
    r.append(QStringLiteral("PROVIDER_NAME"), item.providerName);
    return r;
}

// Only leading whitespace is removed; trailing blanks stay.
QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

// Numbers become text through formatNumber; texts pass through unchanged.
ItemPaneTexts itemTexts(const PromotionItem &item)
{
    ItemPaneTexts t;
    t.billId = item.billId;
    t.periodStart = item.periodStart;
    t.periodEnd = item.periodEnd;
    t.prodId = item.productNumber;
    t.prodBarcode = item.productBarcode;
    t.prodName = item.productName;
    t.storePrice = formatNumber(item.storePrice);
    t.price = formatNumber(item.promotionPrice);
    t.memberPromotion = formatNumber(item.memberPromotion);
    t.secDis = item.extraDiscount;
    t.newCost = formatNumber(item.promotionCost);
    t.limitQty = formatNumber(item.limitQty);
    t.itemStart = item.itemStart;
    t.itemEnd = item.itemEnd;
    t.note = item.note;
    t.providerId = item.providerId;
    t.providerName = item.providerName;
    t.memberPrice = formatNumber(item.memberPrice);
    return t;
}

PromotionItem itemFromTexts(const ItemPaneTexts &p, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN)
{
    PromotionItem item;
    item.billId = p.billId;
    item.periodStart = p.periodStart;
    item.periodEnd = p.periodEnd;
    // The product number loses its leading blanks, matching how itemTextProblem measures its
    // width.
    item.productNumber = withoutLeadingBlanks(p.prodId);
    item.productBarcode = p.prodBarcode;
    item.productName = p.prodName;
    item.storePrice = saveNumber(p.storePrice);
    item.memberPrice = saveNumber(p.memberPrice);
    item.promotionPrice = saveNumber(p.price);
    item.memberPromotion = saveNumber(p.memberPromotion);
    item.promotionCost = saveNumber(p.newCost);
    item.limitQty = saveNumber(p.limitQty);
    item.extraDiscount = p.secDis;
    item.itemStart = p.itemStart;
    item.itemEnd = p.itemEnd;
    item.note = p.note;
    item.providerId = p.providerId;
    item.providerName = p.providerName;
    // Every selling unit is kept, even one with an empty quantity, which reads as 1.
    for (const PackRowTexts &unit : units)
        item.units.push_back(packFromTexts(unit));
    // A buy-N row whose quantity is empty, 0 or negative is never written (an empty one
    // would otherwise read as a pack of 1).
    for (const PackRowTexts &pack : buyN)
        if (saveNumber(pack.packQty) > 0)
            item.buyN.push_back(packFromTexts(pack));
    return item;
}

std::vector<ItemRow> itemRows(
    const PromotionItem &item, const std::function<QDateTime()> &clock, bool withRowMark)
{
    std::vector<ItemRow> rows;
    rows.reserve(1 + item.units.size() + item.buyN.size());
    // clock is called once per row, so rows may get different KEYINTIME values.
    rows.push_back(makeRow(item, RowKind::Item, nullptr, clock()));
    for (const PromotionPack &unit : item.units)
        rows.push_back(makeRow(item, RowKind::Unit, &unit, clock()));
    for (const PromotionPack &pack : item.buyN) {
        // The quantity is checked again for items not built by itemFromTexts.
        if (pack.quantity > 0)
            rows.push_back(makeRow(item, RowKind::BuyN, &pack, clock()));
    }
    if (withRowMark) {
        // The mark counts from 0 in row order: the item row is 0, then the selling units, then the
        // buy-N rows.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].append(QLatin1String(kItemRowColumn), qint64(i));
    }
    return rows;
}

std::vector<ItemRow> itemSaveRows(const ItemPaneTexts &pane, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN, const std::function<QDateTime()> &clock,
    bool withRowMark)
{
    return itemRows(itemFromTexts(pane, units, buyN), clock, withRowMark);
}

std::vector<ItemRow> storedItemRows(
    const StoredItem &item, const std::function<QDateTime()> &clock, bool withRowMark)
{
    // Rows are rewritten in the same order as itemRows uses: item row, selling units, buy-N rows.
    std::vector<const StoredRow *> ordered = item.units();
    if (const StoredRow *single = item.single())
        ordered.insert(ordered.begin(), single);
    for (const StoredRow *row : item.buyN())
        ordered.push_back(row);
    const auto columns = psaleSubColumns();
    std::vector<ItemRow> rows;
    rows.reserve(ordered.size());
    for (const StoredRow *stored : ordered) {
        const QDateTime at = clock();
        ItemRow r;
        r.params.reserve(columns.size() + 1);
        // Only PsaleSubColumns columns are copied, so a stored value outside them is not carried
        // over.
        for (const PsaleSubColumn &c : columns) {
            const QString name = QLatin1String(c.name);
            // KEYINTIME and CHG_DATE are always written anew from the clock, never copied from the
            // stored row.
            if (name == QLatin1String("KEYINTIME")) {
                r.append(name, keyInTimeText(at));
                continue;
            }
            if (name == QLatin1String("CHG_DATE")) {
                r.append(name, changeDateText(at));
                continue;
            }
            const QVariant v = stored->value(c.name);
            // A null or missing value is written as the column's fresh value if it has one, else
            // as an empty text, integer 0 or 0.0 by the column's kind.
            if (!v.isValid() || v.isNull()) {
                const QVariant fresh = psaleSubFreshValue(c.name);
                r.append(name,
                    fresh.isValid()                     ? fresh
                        : c.kind == ColumnKind::Text    ? QVariant(QString())
                        : c.kind == ColumnKind::Integer ? QVariant(qint64(0))
                                                        : QVariant(0.0));
                continue;
            }
            switch (c.kind) {
            case ColumnKind::Text:
                r.append(name, stored->text(c.name));
                break;
            case ColumnKind::Integer:
                // The cast cuts an Integer column's number toward zero.
                r.append(name, qint64(stored->number(c.name)));
                break;
            case ColumnKind::Number:
                r.append(name, stored->number(c.name));
                break;
            }
        }
        if (withRowMark)
            r.append(QLatin1String(kItemRowColumn), qint64(rows.size()));
        rows.push_back(std::move(r));
    }
    return rows;
}

// NaN is the fallback so that a non-number and an overflow both fail the finite test.
bool isFiniteNumberText(const QString &text)
{
    // A text that is no number, or one too large to hold, reads as the fallback.
    return std::isfinite(textToNumber(text, std::numeric_limits<double>::quiet_NaN()));
}

// Returns only the first problem found, with the pane field it concerns and a message; nullopt
// when there is none.
std::optional<ItemTextProblem> itemTextProblem(const ItemPaneTexts &p)
{
    // Numbers first: a number the save could only store as 0.
    for (QString ItemPaneTexts::*number : { &ItemPaneTexts::price, &ItemPaneTexts::memberPromotion,
             &ItemPaneTexts::newCost, &ItemPaneTexts::limitQty }) {
        const QString &text = p.*number;
        // Only a text that isNumberText accepts but that reads as non-finite is reported; a text
        // that is no number at all is not reported here.
        if (isNumberText(text) && !isFiniteNumberText(text))
            return ItemTextProblem { number, text + QStringLiteral(" 非正確數字格式..!") };
    }
    struct Limited
    {
        QString ItemPaneTexts::*field;
        const char *caption;
        const char *column;
    };
    const Limited texts[] = {
        { &ItemPaneTexts::prodId, "單品編號", "PROD_ID" },
        { &ItemPaneTexts::prodBarcode, "單品條碼", "PROD_BARCODE" },
        { &ItemPaneTexts::prodName, "商品名稱", "PROD_NAME" },
        { &ItemPaneTexts::secDis, "會員續折", "SEC_DIS" },
        { &ItemPaneTexts::itemStart, "日期區間", "PINI_DATE" },
        { &ItemPaneTexts::itemEnd, "日期區間", "PEND_DATE" },
        { &ItemPaneTexts::note, "備註", "NOTE" },
        { &ItemPaneTexts::providerId, "供貨廠商", "PROVIDER_ID" },
        { &ItemPaneTexts::providerName, "供貨廠商名稱", "PROVIDER_NAME" },
    };
    for (const Limited &t : texts) {
        // The product number is stored without its leading blanks.
        const QString text
            = t.field == &ItemPaneTexts::prodId ? withoutLeadingBlanks(p.prodId) : p.*t.field;
        // Widths come from the column table; both item dates share one caption.
        const int width = psaleSubColumn(QLatin1String(t.column))->width;
        const qsizetype characters = text.toUcs4().size(); // as the column counts them
        // Because code points are counted, a character outside the Basic Multilingual Plane counts
        // once, not as two UTF-16 units.
        if (characters > width)
            return ItemTextProblem { t.field,
                QStringLiteral("%1 最多 %2 個字, 現有 %3 個字..!")
                    .arg(QString::fromUtf8(t.caption))
                    .arg(width)
                    .arg(characters) };
    }
    return std::nullopt;
}
