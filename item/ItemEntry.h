#pragma once

#include "item/NewItem.h"
#include "item/ProductSearch.h"

#include "db/SqlStatement.h"

#include <QString>
#include <QStringList>

// Statements and arithmetic of the item pane and its pack grids: the product search,
// the stored item, the supplier name, the pack rows and their stored promotion values,
// the buy-N code and the prices a new buy-N pack derives from the pane. Every typed
// value is a parameter of its statement, so that no text can break or change it: a
// product number with a quote in it, or longer than the column, is simply a number that
// no product has.

// The product whose number, barcode or second code is text: "SELECT * FROM PRODUCT"
// matching any of the three, the product the text names first (productByCodeLines).
SqlStatement productSearchLines(const QString &text);
// "SELECT PROD_ID FROM PSALE_SUB" of the product in the bill (is it an item already?).
SqlStatement billItemLines(const QString &billId, const QString &productNumber);
// "SELECT PROVIDER_ID,PROVIDER_NAME FROM PROVIDER" of one supplier number.
SqlStatement providerNameLines(const QString &providerId);

// The product's pack rows (PROD_SALE) with the three promotion columns of the bill:
// regular packs (selling codes not beginning with "M") or buy-N packs, by selling code.
SqlStatement packRowsCommandText(
    const QString &billId, const QString &productNumber, bool buyNPacks);
// "SELECT * FROM PROD_SALE" of a product and a pack quantity (parameter PACK_QTY): is N
// already a regular pack of the product?
SqlStatement packQuantityLines(const QString &productNumber);

// The prices of a buy-N pack of n units (NewItem's buyNPrices) from the pane's texts (a
// text that is not a number counts as 0).
BuyNPrices buyNPrices(const QString &promotionCost, const QString &storePrice,
    const QString &memberPrice, const QString &promotionPrice, double n);
