#include "item/ItemEntry.h"

#include "db/Conversions.h"

SqlStatement productSearchLines(const QString &text)
{
    return SqlStatement(productByCodeLines(QStringLiteral("*"))).bind(QStringLiteral("CODE"), text);
}

SqlStatement billItemLines(const QString &billId, const QString &productNumber)
{
    return SqlStatement({ QStringLiteral("SELECT PROD_ID FROM PSALE_SUB "),
                            QStringLiteral(" WHERE MASTERBILLID = :MASTERBILLID"),
                            QStringLiteral(" and PROD_ID = :PROD_ID") })
        .bind(QStringLiteral("MASTERBILLID"), billId)
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

SqlStatement providerNameLines(const QString &providerId)
{
    return SqlStatement({ QStringLiteral("SELECT PROVIDER_ID,PROVIDER_NAME FROM PROVIDER "),
                            QStringLiteral(" WHERE PROVIDER_ID = :PROVIDER_ID") })
        .bind(QStringLiteral("PROVIDER_ID"), providerId);
}

SqlStatement packRowsCommandText(
    const QString &billId, const QString &productNumber, bool buyNPacks)
{
    // The product's few rows are read by IX_PROD_SALE_PROD and sorted, whatever the
    // index statistics say. Ordered by SAL_BARCODE alone, Firebird 3 walks the whole
    // primary key of PROD_SALE in its order (plan "ORDER PK_PROD_SALE"), some 2,500
    // index pages for a million products; the product number first, which the
    // condition fixes, gives the same order. "SAL_BARCODE LIKE 'M%'" would add the range
    // of every buy-N code of the catalogue in the primary key to the plan;
    // "LEFT(SAL_BARCODE, 1) = 'M'" selects the same rows without an index.
    const QString b = QStringLiteral(":MASTERBILLID");
    const QString text
        = QStringLiteral("SELECT PROD_SALE.*,(select first 1 CASE WHEN psale_price IS NULL "
                         "THEN 0 ELSE PSALE_PRICE END  from psale_sub where masterbillid = ")
        + b
        + QStringLiteral(" and tempprodid = prod_sale.sal_barcode ) as PSALE_PRICE,"
                         "(select first 1 CASE WHEN VIP_PRICE IS NULL THEN 0 ELSE "
                         "VIP_PRICE END from psale_sub where masterbillid = ")
        + b
        + QStringLiteral(" and tempprodid = prod_sale.sal_barcode ) AS PVIP_PRICE,"
                         "(select first 1 CASE WHEN vnew_cost IS NULL THEN 0 ELSE "
                         "vnew_cost END from psale_sub where masterbillid = ")
        + b
        + QStringLiteral(" and tempprodid = prod_sale.sal_barcode ) AS PNEW_COST "
                         " FROM PROD_SALE  WHERE PROD_ID = ")
        + QStringLiteral(":PROD_ID and ")
        + packKindCondition(QStringLiteral("SAL_BARCODE"), buyNPacks)
        + QStringLiteral("  order by PROD_SALE.PROD_ID, SAL_BARCODE ");
    return SqlStatement(text)
        .bind(QStringLiteral("MASTERBILLID"), billId)
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

SqlStatement packQuantityLines(const QString &productNumber)
{
    return SqlStatement(
        { QStringLiteral("SELECT * FROM PROD_SALE "), QStringLiteral(" WHERE PROD_ID = :PROD_ID"),
            QStringLiteral(" AND PACK_QTY = :PACK_QTY ") })
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

BuyNPrices buyNPrices(const QString &promotionCost, const QString &storePrice,
    const QString &memberPrice, const QString &promotionPrice, double n)
{
    return buyNPrices(textToNumber(promotionCost), textToNumber(storePrice),
        textToNumber(memberPrice), textToNumber(promotionPrice), n);
}
