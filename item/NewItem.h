#pragma once

#include "item/ProductFacts.h"
#include "item/PromotionItem.h"

#include <QString>

#include <optional>

// A new promotion item's starting values from its product, and the values given over
// them (typed into the item pane, or read from a buyer's sheet): one rule for the
// window's product entry, the import and the command line.
//
// A new item starts at its product's regular values: 促銷售價 at the store price
// (PSALE_PRICE), 會員促銷 at the member price (VIP_PRICE), 促銷進價 at the standard cost
// (STD_COST), 促銷限購 0, 會員續折 "N", its own dates the period's, running (not
// stopped). Each selling unit starts at its pack's regular prices, its promotion cost
// the item's times the pack's quantity; a buy-N pack of N units at N times the item's
// values (its member promotion price N times the member price).
//
// A promotion price given without a member promotion price is the member promotion
// price too (as the window copies a typed 促銷售價 into 會員促銷): for the item, a
// selling unit and a buy-N pack alike. Without it a buyer's sheet giving only
// 促銷售價 would leave members paying the regular member price, above the guests'.

// Promotion values given for an item or one of its packs; nullopt: not given.
struct GivenPrices
{
    std::optional<double> promotionPrice;
    std::optional<double> memberPromotion;
    std::optional<double> promotionCost; // of the item, or of the whole pack
};

// The item of product in the bill billId of the period periodStart..periodEnd at its
// starting values, given's values over them; its selling units (product.packs) at their
// regular prices, their promotion costs following the item's; no buy-N packs.
PromotionItem newItemFromProduct(const ProductFacts &product, const QString &periodStart,
    const QString &periodEnd, const QString &billId, const GivenPrices &given = {});

// A selling unit at its regular prices: promotion price and member promotion price the
// pack's own, its promotion cost promotionCost (the item's) times its quantity.
PromotionPack unitAtRegularPrices(const RegularPack &pack, double promotionCost);

// The prices of a buy-N pack of n units from the item's values.
struct BuyNPrices
{
    double cost = 0; // promotion cost x n
    double packPrice = 0; // store price x n
    double memberPrice = 0; // member price x n
    double promotionPrice = 0; // promotion price x n
    double memberPromotion = 0; // member price x n (not the member promotion price)
};
BuyNPrices buyNPrices(
    double promotionCost, double storePrice, double memberPrice, double promotionPrice, double n);

// A buy-N pack of n units of the item (its code buyNCode, its name the product's) at the
// prices buyNPrices gives from the item's values, given's values over them.
PromotionPack newBuyNPack(const PromotionItem &item, double n, const GivenPrices &given = {});

// given's values over a pack's, a given promotion price alone setting the member
// promotion price too.
void applyGivenPrices(PromotionPack &pack, const GivenPrices &given);
