#pragma once

#include <QString>

#include <vector>

// A promotion item as typed values: one product in one bill with its promotion values,
// its selling units and its buy-N packs. The window reads its pane and grids into one;
// the command line, the import and the roll-forward build them directly. Saving turns it
// into the PSALE_SUB rows (ItemSave).

// One selling unit or buy-N pack of the item.
struct PromotionPack
{
    QString name; // SAL_NAME (selling units)
    double quantity = 1; // units in the pack (PACK_QTY)
    double regularPrice = 0; // the pack's regular price (SAL_PRICE)
    double promotionPrice = 0;
    double memberPromotion = 0;
    double promotionCost = 0; // of the whole pack (PNEW_COST)
    QString sellingCode = {}; // SAL_BARCODE (for findings; not stored by the save)
    double regularMember = 0; // the pack's regular member price (VIP_PRICE; checks only)
};

// A selling unit of a product at its regular prices (PROD_SALE, a code not beginning
// with "M").
struct RegularPack
{
    QString sellingCode; // SAL_BARCODE
    QString name; // SAL_NAME
    double quantity = 0; // PACK_QTY
    double price = 0; // SAL_PRICE
    double memberPrice = 0; // VIP_PRICE
};

// The pack of that quantity among packs, or nullptr.
inline const RegularPack *packOfQuantity(const std::vector<RegularPack> &packs, double quantity)
{
    for (const RegularPack &pack : packs)
        if (pack.quantity == quantity)
            return &pack;
    return nullptr;
}

struct PromotionItem
{
    QString billId;
    QString periodStart; // "YYYY/MM/DD" as typed
    QString periodEnd;
    QString productNumber; // leading blanks removed; trailing ones kept as typed
    QString productBarcode;
    QString productName;
    double storePrice = 0; // 門市售價, the regular price (OLD_PRICE)
    double memberPrice = 0; // 會員售價, the regular member price (checks only)
    double promotionPrice = 0; // 促銷售價
    double memberPromotion = 0; // 會員促銷
    double promotionCost = 0; // 促銷進價
    double limitQty = 0; // 促銷限購
    QString extraDiscount; // 會員續折: "Y" or "N"
    QString itemStart; // 日期區間, or the empty mask "    /  /  "
    QString itemEnd;
    QString note;
    QString providerId;
    QString providerName;
    std::vector<PromotionPack> units;
    std::vector<PromotionPack> buyN; // quantities above 0 only are saved
};
