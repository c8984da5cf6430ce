/*
 * Names the PRODUCT columns a ProductFacts needs and reads one query row into one by those names;
 * productFactsColumns and productFactsOf list the same eight columns, so a change to one belongs
 * in the other too.
 */
#include "item/ProductFacts.h"

#include "db/SqlQuery.h"

QString productFactsColumns()
{
    return QStringLiteral("PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PSALE_PRICE, VIP_PRICE, "
                          "STD_COST, PROVIDER_ID");
}

ProductFacts productFactsOf(const SqlQuery &query)
{
    ProductFacts p;
    p.number = query.asString(QStringLiteral("PROD_ID"));
    p.secondCode = query.asString(QStringLiteral("PROD_ID2"));
    p.barcode = query.asString(QStringLiteral("PROD_BARCODE"));
    p.name = query.asString(QStringLiteral("PROD_NAME"));
    p.storePrice = query.asNumber(QStringLiteral("PSALE_PRICE"));
    p.memberPrice = query.asNumber(QStringLiteral("VIP_PRICE"));
    p.standardCost = query.asNumber(QStringLiteral("STD_COST"));
    p.providerId = query.asString(QStringLiteral("PROVIDER_ID"));
    return p;
}
