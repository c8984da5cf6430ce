/*
 * Turns the item pane's texts and its pack grids into PSALE_SUB rows: one single-item row, one per
 * unit pack and one per buy-N pack with a positive quantity. Texts become numbers with 0 as
 * fallback, or 1 for pack quantities. Each row takes its own timestamp from the clock, and an
 * optional row mark numbers the rows in order. itemTextProblem checks the pane before saving, for
 * number texts that cannot be held and texts longer than their column.
 */
#include "promo/ItemSave.h"

#include "promo/ItemEntry.h"
#include "promo/PsaleSubColumns.h"

#include "db/Conversions.h"

#include <cmath>
#include <limits>

double saveNumber(const QString &text)
{
    // An empty text, or one that is not a number, is saved as 0.
    return textToNumber(text, 0.0);
}

double saveQuantity(const QString &text)
{
    // A pack quantity falls back to 1, so an empty quantity reads as a pack of one.
    return textToNumber(text, 1.0);
}

QString changeDateText(const QDateTime &at)
{
    return at.date().toString(QStringLiteral("yyyy/MM/dd"));
}

QString keyInTimeText(const QDateTime &at)
{
    // The milliseconds are padded to at least two digits after a space: 7 ms gives "07" and 123 ms
    // gives "123", because the width is only a minimum.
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
    p.memberPromotion = saveNumber(t.pvipPrice);
    p.promotionCost = saveNumber(t.pnewCost);
    p.sellingCode = t.salBarcode;
    p.regularMember = saveNumber(t.vipPrice);
    return p;
}

ItemRow makeRow(const PromotionItem &item, RowKind kind, const PromotionPack *pack,
    const QDateTime &at)
{
    const QString empty;
    const bool single = kind == RowKind::Item;
    // A single row counts as one unit with no pack cost.
    const double quantity = single ? 1.0 : pack->quantity;
    const double packCost = single ? 0.0 : pack->promotionCost;
    double unitCost = item.promotionCost;
    // A unit row stores the cost per unit: a pack of 6 costing 30 stores 5, and a zero quantity
    // keeps the pack cost unchanged. A buy-N row stores the whole pack cost, and a single row the
    // item's promotion cost.
    if (kind == RowKind::Unit)
        unitCost = quantity != 0.0 ? packCost / quantity : packCost;
    else if (kind == RowKind::BuyN)
        unitCost = packCost;
    // A cost that comes out infinite or NaN is stored as 0.
    if (!std::isfinite(unitCost))
        unitCost = 0.0;

    ItemRow r;
    r.set(QStringLiteral("MASTERBILLID"), item.billId);
    r.set(QStringLiteral("PROD_ID"), item.productNumber);
    r.set(QStringLiteral("PROD_NAME"), item.productName);
    r.set(QStringLiteral("PROD_BARCODE"), item.productBarcode);
    r.set(QStringLiteral("PD_ITEMID"), empty);
    r.set(QStringLiteral("PSALE_FLAG"),
        kind == RowKind::BuyN ? QStringLiteral("2,買N優惠") : QStringLiteral("0,單品促銷"));
    r.set(QStringLiteral("PSALE_PRICE"), single ? item.promotionPrice : pack->promotionPrice);
    r.set(QStringLiteral("OLD_PRICE"), single ? item.storePrice : pack->regularPrice);
    r.set(QStringLiteral("N_QTY"), qint64(0));
    r.set(QStringLiteral("G_PROD_ID"), empty);
    r.set(QStringLiteral("G_PROD_NAME"), empty);
    r.set(QStringLiteral("G_QTY"), qint64(0));
    // Buy-N rows carry their buy-N code here and other rows the item barcode. qint64(quantity)
    // truncates, so a quantity of 2.5 gives the code for 2.
    r.set(QStringLiteral("TEMPPRODID"),
        kind == RowKind::BuyN ? buyNCode(item.productNumber, qint64(quantity))
                              : item.productBarcode);
    r.set(QStringLiteral("STORE_ID"), empty);
    r.set(QStringLiteral("CHG_DATE"), changeDateText(at));
    r.set(QStringLiteral("CHG_USER"), QStringLiteral("SA"));
    r.set(QStringLiteral("VIP_PRICE"), single ? item.memberPromotion : pack->memberPromotion);
    r.set(QStringLiteral("INI_DATE"), item.periodStart);
    r.set(QStringLiteral("END_DATE"), item.periodEnd);
    r.set(QStringLiteral("TIME_SALE"), QStringLiteral("N"));
    r.set(QStringLiteral("INI_TIME"), QStringLiteral("00:00:00"));
    r.set(QStringLiteral("END_TIME"), QStringLiteral("24:00:00"));
    r.set(QStringLiteral("NEW_COST"), unitCost);
    r.set(QStringLiteral("KEYINTIME"), keyInTimeText(at));
    r.set(QStringLiteral("SEC_DIS"), item.extraDiscount);
    r.set(QStringLiteral("PINI_DATE"), item.itemStart);
    r.set(QStringLiteral("PEND_DATE"), item.itemEnd);
    // VNEW_COST keeps the whole pack cost, while NEW_COST above holds the per-unit figure for unit
    // rows.
    r.set(QStringLiteral("VNEW_COST"), single ? item.promotionCost : packCost);
    r.set(QStringLiteral("PACK_QTY"), single ? QVariant(qint64(1)) : QVariant(quantity));
    // Only unit rows carry the pack's own name; single and buy-N rows use the product name.
    r.set(QStringLiteral("V_NAME"), kind == RowKind::Unit ? pack->name : item.productName);
    // The purchase limit is stored only on the single row; pack rows store 0.
    r.set(QStringLiteral("PLIMIT_QTY"), single ? QVariant(item.limitQty) : QVariant(qint64(0)));
    r.set(QStringLiteral("NOTE"), item.note);
    r.set(QStringLiteral("STOP_SALE"), QStringLiteral("N"));
    r.set(QStringLiteral("BILL_KIND"), QStringLiteral("B"));
    r.set(QStringLiteral("PROVIDER_ID"), item.providerId);
    r.set(QStringLiteral("PROVIDER_NAME"), item.providerName);
    return r;
}

// Strips leading whitespace only; trailing blanks stay part of the text.
QString withoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

PromotionItem itemFromTexts(const ItemPaneTexts &p, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN)
{
    PromotionItem item;
    item.billId = p.billId;
    item.periodStart = p.periodStart;
    item.periodEnd = p.periodEnd;
    // Leading blanks are dropped from the product number only; every other text is kept as typed.
    item.productNumber = withoutLeadingBlanks(p.prodId);
    item.productBarcode = p.prodBarcode;
    item.productName = p.prodName;
    item.storePrice = saveNumber(p.storePrice);
    item.memberPrice = saveNumber(p.memberPrice);
    item.promotionPrice = saveNumber(p.price);
    item.memberPromotion = saveNumber(p.vipPrice);
    item.promotionCost = saveNumber(p.newCost);
    item.limitQty = saveNumber(p.limitQty);
    item.extraDiscount = p.secDis;
    item.itemStart = p.itemStart;
    item.itemEnd = p.itemEnd;
    item.note = p.note;
    item.providerId = p.providerId;
    item.providerName = p.providerName;
    // Unit packs are kept whatever their quantity, and an empty unit quantity becomes 1 through
    // saveQuantity.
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
    // Reserves room for the largest case; buy-N packs with a quantity of zero or less are skipped
    // below.
    rows.reserve(1 + item.units.size() + item.buyN.size());
    // The clock is called once per row, so the rows of one save may carry different key-in times.
    rows.push_back(makeRow(item, RowKind::Item, nullptr, clock()));
    for (const PromotionPack &unit : item.units)
        rows.push_back(makeRow(item, RowKind::Unit, &unit, clock()));
    for (const PromotionPack &pack : item.buyN) {
        // Filters again because itemRows accepts any PromotionItem, not only one made by
        // itemFromTexts.
        if (pack.quantity > 0)
            rows.push_back(makeRow(item, RowKind::BuyN, &pack, clock()));
    }
    if (withRowMark) {
        // The marks are positions in the final list: 0 for the single row, then the unit rows,
        // then the buy-N rows. Numbering happens after the filter, so there are no gaps.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].set(QLatin1String(kItemRowColumn), qint64(i));
    }
    return rows;
}

std::vector<ItemRow> itemSaveRows(const ItemPaneTexts &pane, const std::vector<PackRowTexts> &units,
    const std::vector<PackRowTexts> &buyN, const std::function<QDateTime()> &clock,
    bool withRowMark)
{
    return itemRows(itemFromTexts(pane, units, buyN), clock, withRowMark);
}

bool isFiniteNumberText(const QString &text)
{
    // A text that is no number, or one too large to hold, reads as the fallback.
    return std::isfinite(textToNumber(text, std::numeric_limits<double>::quiet_NaN()));
}

std::optional<ItemTextProblem> itemTextProblem(const ItemPaneTexts &p)
{
    // Number boxes first: a number the save could only store as 0.
    const std::pair<const char *, const QString *> numbers[] = {
        { "Ed_PRICE", &p.price },
        { "Ed_VIPPRICE", &p.vipPrice },
        { "Ed_NEW_COST", &p.newCost },
        { "Ed_LIMIT_QTY", &p.limitQty },
    };
    for (const auto &[box, text] : numbers) {
        // Only a text that isNumberText accepts but that converts to no finite number is reported
        // here; a text that is no number at all passes and is saved as 0.
        if (isNumberText(*text) && !isFiniteNumberText(*text))
            return ItemTextProblem { QLatin1String(box),
                *text + QStringLiteral(" 非正確數字格式..!") };
    }
    struct Limited
    {
        const char *box;
        const char *caption;
        const char *column;
        QString text;
    };
    // The texts are checked in this order, and the first one that is too long is reported. The
    // product number is measured without its leading blanks, as it is saved.
    const Limited texts[] = {
        { "Ed_PROD_ID", "單品編號", "PROD_ID", withoutLeadingBlanks(p.prodId) },
        { "Ed_PROD_BARCODE", "單品條碼", "PROD_BARCODE", p.prodBarcode },
        { "Ed_PROD_NAME", "商品名稱", "PROD_NAME", p.prodName },
        { "Ed_SEC_DIS", "會員續折", "SEC_DIS", p.secDis },
        { "MaskEdit3", "日期區間", "PINI_DATE", p.itemStart },
        { "MaskEdit4", "日期區間", "PEND_DATE", p.itemEnd },
        { "Ed_Note", "備註", "NOTE", p.note },
        { "Ed_Providerid", "供貨廠商", "PROVIDER_ID", p.providerId },
        { "Ed_ProviderName", "供貨廠商名稱", "PROVIDER_NAME", p.providerName },
    };
    for (const Limited &t : texts) {
        // Each column listed here must be known to psaleSubColumn, since its result is
        // dereferenced.
        const int width = psaleSubColumn(QLatin1String(t.column))->width;
        // Counts code points, so a character outside the Basic Multilingual Plane counts once
        // although it takes two QChars.
        const qsizetype characters = t.text.toUcs4().size(); // as the column counts them
        if (characters > width)
            return ItemTextProblem { QLatin1String(t.box),
                QStringLiteral("%1 最多 %2 個字, 現有 %3 個字..!")
                    .arg(QString::fromUtf8(t.caption))
                    .arg(width)
                    .arg(characters) };
    }
    return std::nullopt;
}
