#pragma once

#include "item/NewItem.h"
#include "item/ProductSearch.h"

#include <QString>
#include <QStringList>

// Statements and arithmetic of the item pane and its pack grids: the product search,
// the stored item, the supplier name, the pack rows and their stored promotion values,
// the buy-N code and the prices a new buy-N pack derives from the pane. Every typed
// value that stands between single quotes goes through sqlQuote, so that no text can
// break or change a statement: a product number with a quote in it is simply a number
// that no product has.

// The product whose number, barcode or second code is text: "SELECT * FROM PRODUCT"
// matching any of the three, the product the text names first (productByCodeLines).
QStringList productSearchLines(const QString &text);
// "SELECT PROD_ID FROM PSALE_SUB" of the product in the bill (is it an item already?).
QStringList billItemLines(const QString &billId, const QString &productNumber);
// "SELECT PROVIDER_ID,PROVIDER_NAME FROM PROVIDER" of one supplier number.
QStringList providerNameLines(const QString &providerId);

// The product's pack rows (PROD_SALE) with the three promotion columns of the bill:
// regular packs (selling codes not beginning with "M") or buy-N packs, by selling code.
QString packRowsCommandText(const QString &billId, const QString &productNumber, bool buyNPacks);
// "SELECT * FROM PROD_SALE" of a product and a pack quantity (parameter PACK_QTY): is N
// already a regular pack of the product? The number is quoted rather than a parameter,
// so that a text longer than the column simply matches nothing.
QStringList packQuantityLines(const QString &productNumber);

// The prices of a buy-N pack of n units (NewItem's buyNPrices) from the pane's texts (a
// text that is not a number counts as 0).
BuyNPrices buyNPrices(const QString &promotionCost, const QString &storePrice,
    const QString &memberPrice, const QString &promotionPrice, double n);
