#pragma once

#include "store/ItemSave.h"

#include <QString>

// What the item pane shows, box by box, as texts: the values a save reads (with the
// period bar's bill and dates) and the product's read-only values beside them.
struct ItemPane
{
    ItemPaneTexts texts;
    QString prodId2; // Ed_PROD_ID2
    QString prodScale; // Ed_PROD_SCALE
    QString salePrice; // Ed_SALE_PRICE
    QString stdCost; // Ed_STD_COST
    QString stopSale; // Ed_STOP_SALE
};
