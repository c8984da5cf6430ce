/*
 * Builds a new promotion item from its product's facts and derives the item's selling units and
 * buy-N packs from it. newItemFromProduct copies the product's regular values into the item, lays
 * the given values over them with overlay, and only then makes one unit per regular pack from the
 * item's resulting promotion cost, so a given cost reaches every unit. newBuyNPack scales the
 * item's values by n through buyNPrices and lays given values over the pack through
 * applyGivenPrices, which shares overlay with the item path.
 */
#include "item/NewItem.h"

#include "item/ProductSearch.h"

namespace {

// given's values over one row's promotion values.
void overlay(double *promotionPrice, double *memberPromotion, double *promotionCost,
    const GivenPrices &given)
{
    if (given.promotionPrice)
        *promotionPrice = *given.promotionPrice;
    // A given member promotion price wins; otherwise a given promotion price stands for it too;
    // with neither, the row keeps its own value.
    if (given.memberPromotion)
        *memberPromotion = *given.memberPromotion;
    else if (given.promotionPrice)
        *memberPromotion = *given.promotionPrice;
    if (given.promotionCost)
        *promotionCost = *given.promotionCost;
}

} // namespace

PromotionItem newItemFromProduct(const ProductFacts &product, const QString &periodStart,
    const QString &periodEnd, const QString &billId, const GivenPrices &given)
{
    PromotionItem item;
    item.billId = billId;
    item.periodStart = periodStart;
    item.periodEnd = periodEnd;
    item.productNumber = product.number;
    item.productBarcode = product.barcode;
    item.productName = product.name;
    item.storePrice = product.storePrice;
    item.memberPrice = product.memberPrice;
    item.promotionPrice = product.storePrice;
    item.memberPromotion = product.memberPrice;
    item.promotionCost = product.standardCost;
    item.limitQty = 0;
    item.extraDiscount = QStringLiteral("N");
    item.itemStart = periodStart;
    item.itemEnd = periodEnd;
    overlay(&item.promotionPrice, &item.memberPromotion, &item.promotionCost, given);
    for (const RegularPack &pack : product.packs)
        item.units.push_back(unitAtRegularPrices(pack, item.promotionCost));
    return item;
}

PromotionPack unitAtRegularPrices(const RegularPack &pack, double promotionCost)
{
    PromotionPack p;
    p.name = pack.name;
    p.quantity = pack.quantity;
    p.regularPrice = pack.price;
    p.regularMember = pack.memberPrice;
    p.sellingCode = pack.sellingCode;
    p.promotionPrice = pack.price;
    p.memberPromotion = pack.memberPrice;
    // The unit's cost is the item's cost per unit times the units in the pack: an item cost of
    // 12.5 and a pack of 6 give 75.
    p.promotionCost = promotionCost * pack.quantity;
    return p;
}

BuyNPrices buyNPrices(
    double promotionCost, double storePrice, double memberPrice, double promotionPrice, double n)
{
    BuyNPrices p;
    p.cost = promotionCost * n;
    p.packPrice = storePrice * n;
    p.memberPrice = memberPrice * n;
    p.promotionPrice = promotionPrice * n;
    // The member promotion starts at n times the member price, not n times the item's member
    // promotion price.
    p.memberPromotion = p.memberPrice;
    return p;
}

PromotionPack newBuyNPack(const PromotionItem &item, double n, const GivenPrices &given)
{
    const BuyNPrices prices
        = buyNPrices(item.promotionCost, item.storePrice, item.memberPrice, item.promotionPrice, n);
    PromotionPack p;
    p.name = item.productName;
    p.quantity = n;
    // The cast drops any fraction of n for the code, so n = 2.5 yields the code of 2 while
    // quantity keeps 2.5.
    p.sellingCode = buyNCode(item.productNumber, qint64(n));
    p.regularPrice = prices.packPrice;
    p.regularMember = prices.memberPrice;
    p.promotionPrice = prices.promotionPrice;
    p.memberPromotion = prices.memberPromotion;
    p.promotionCost = prices.cost;
    applyGivenPrices(p, given);
    return p;
}

void applyGivenPrices(PromotionPack &pack, const GivenPrices &given)
{
    overlay(&pack.promotionPrice, &pack.memberPromotion, &pack.promotionCost, given);
}
