#pragma once

#include "item/BillCheck.h"
#include "item/PromotionItem.h"

#include <QString>

#include <vector>

class SqlQuery;

// What a promotion item takes from its product: its codes, name, regular prices,
// standard cost and supplier, and its selling units at their regular prices.
struct ProductFacts
{
    QString number; // PROD_ID
    QString secondCode; // PROD_ID2
    QString barcode; // PROD_BARCODE
    QString name; // PROD_NAME
    double storePrice = 0; // PSALE_PRICE
    double memberPrice = 0; // VIP_PRICE
    double standardCost = 0; // STD_COST
    QString providerId; // PROVIDER_ID
    std::vector<RegularPack> packs; // by selling code (not read by productFactsOf)

    // Its regular prices, as the checks compare with them.
    RegularPrices prices() const { return { true, storePrice, memberPrice, packs }; }
};

// The PRODUCT columns productFactsOf reads: "PROD_ID, PROD_ID2, ...".
QString productFactsColumns();
// The facts of the query's current row, read by column name: a row of
// productFactsColumns() or of "SELECT * FROM PRODUCT" (the item pane's product search).
// A null price or cost is 0; packs stay empty.
ProductFacts productFactsOf(const SqlQuery &query);
