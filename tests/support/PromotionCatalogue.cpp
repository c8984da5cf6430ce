/*
 * Writes the catalogue and bill that the item pane's tests share, and puts the item of product
 * 1001 into the bill through itemSaveRows and writeItem. loadPromotionCatalogue runs its fixed
 * insert statements in order on one connection. storeItemOf1001 fills an item pane's texts and
 * saves them as one row. restoreItemOf1001 brings back that state after a test changed it, and
 * storedColumn reads one column of a product's row with TP_ITEM_ROW 0.
 */
#include "PromotionCatalogue.h"

#include "TestDatabase.h"

#include "store/ItemSave.h"
#include "store/ItemStore.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDateTime>

void loadPromotionCatalogue(TestDatabase &db)
{
    // The TestDatabase overload loads through that database's connection.
    loadPromotionCatalogue(db.connection());
}

void loadPromotionCatalogue(SqlConnection &connection)
{
    // Suppliers come before the products that name them, and bills before their PSALE_SUB rows;
    // 2001 and 3001 reuse 1001 and 4710003 as barcode or second code, so a lookup by code can
    // match more than one product.
    const char *const statements[] = {
        "INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME) VALUES ('P01', '甲供應商')",
        "INSERT INTO PROVIDER (PROVIDER_ID, PROVIDER_NAME) VALUES ('P02', '乙供應商')",
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, PROD_SCALE, "
        "SALE_PRICE, PSALE_PRICE, VIP_PRICE, STD_COST, UNITNAME, PROVIDER_ID, PROVIDER_NAME) "
        "VALUES ('1001', '4710001', 'S1001', '烏龍茶', '600ml', 12, 10, 9, 2.5, '瓶', 'P01', "
        "'甲供應商')",
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, SALE_PRICE, "
        "PSALE_PRICE, VIP_PRICE, STD_COST) VALUES ('2001', '1001', '4710003', '綠茶', 20, 18, "
        "17, 6)",
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, SALE_PRICE, "
        "PSALE_PRICE, VIP_PRICE, STD_COST) VALUES ('3001', '4710003', '1001', '紅茶', 30, 28, "
        "27, 7)",
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, SALE_PRICE, "
        "PSALE_PRICE, VIP_PRICE, STD_COST) VALUES ('1003', '4710004', NULL, '麥茶', 15, 13, "
        "12, 0.1)",
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, SALE_PRICE, "
        "PSALE_PRICE, VIP_PRICE, STD_COST) VALUES ('1004', '4710005', NULL, '奶茶', 25, 22, "
        "21, 8)",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('1001', '4710001', '單瓶', 1, '瓶', "
        "10, 2.5, 9, '2026/01/01')",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('1001', '4710001-6', '六入', 6, "
        "'組', 58, 15, 54, '2026/01/01')",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('1001', 'M10010003', '買三', 3, "
        "'M', 29, 7.5, 0, '2026/01/01')",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('3001', '4710003', '單瓶', 1, '瓶', "
        "28, 7, 27, '2026/01/01')",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('3001', '4710003-12', '箱', 12, "
        "'箱', 300, 80, 290, '2026/01/01')",
        "INSERT INTO PROD_SALE (PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_UNITNAME, "
        "SAL_PRICE, STD_COST, VIP_PRICE, CHG_DATE) VALUES ('1004', '4710005', '單杯', 1, '杯', "
        "22, 8, 21, '2026/01/01')",
        "INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, BILL_KIND) "
        "VALUES ('PM202612010001', '2026/11/30', '2026/12/01', '2026/12/14', 'B')",
        "INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, BILL_KIND) "
        "VALUES ('PM202612150001', '2026/11/30', '2026/12/15', '2026/12/31', 'B')",
        // The stored item of 1004: single-item row, pack row, buy-5 row.
        "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
        "PSALE_PRICE, OLD_PRICE, TEMPPRODID, VIP_PRICE, INI_DATE, END_DATE, NEW_COST, SEC_DIS, "
        "PINI_DATE, PEND_DATE, VNEW_COST, PACK_QTY, V_NAME, PLIMIT_QTY, NOTE, STOP_SALE, "
        "BILL_KIND, PROVIDER_ID, PROVIDER_NAME) VALUES ('PM202612010001', '1004', '奶茶', "
        "'4710005', '0,單品促銷', 19.5, 22, '4710005', 18, '2026/12/01', '2026/12/14', 7.25, "
        "'Y', '2026/12/02', '2026/12/10', 7.25, 1, '奶茶', 3, '週末', 'Y', 'B', 'P02', "
        "'乙供應商')",
        "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
        "PSALE_PRICE, OLD_PRICE, TEMPPRODID, VIP_PRICE, NEW_COST, VNEW_COST, PACK_QTY, V_NAME, "
        "STOP_SALE, BILL_KIND) VALUES ('PM202612010001', '1004', '奶茶', '4710005', "
        "'0,單品促銷', 19.5, 22, '4710005', 18, 7.25, 7.25, 1, '單杯', 'Y', 'B')",
        "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PROD_NAME, PROD_BARCODE, PSALE_FLAG, "
        "PSALE_PRICE, OLD_PRICE, TEMPPRODID, VIP_PRICE, NEW_COST, VNEW_COST, PACK_QTY, V_NAME, "
        "CHG_DATE, STOP_SALE, BILL_KIND) VALUES ('PM202612010001', '1004', '奶茶', '4710005', "
        "'2,買N優惠', 99, 110, 'M10040005', 95, 999, 999, 5, '奶茶', '2026/11/30', 'Y', 'B')",
    };
    // Each statement runs on its own, in the order listed, without parameters.
    for (const char *sql : statements)
        connection.executeImmediate(QString::fromUtf8(sql));
}

void storeItemOf1001(TestDatabase &db)
{
    storeItemOf1001(db.connection());
}

void storeItemOf1001(SqlConnection &connection)
{
    // Only the pane texts are filled; both further arguments to itemSaveRows are passed empty.
    ItemPaneTexts pane;
    pane.billId = QStringLiteral("PM202612010001");
    pane.periodStart = QStringLiteral("2026/12/01");
    pane.periodEnd = QStringLiteral("2026/12/14");
    pane.prodId = QStringLiteral("1001");
    pane.prodBarcode = QStringLiteral("4710001");
    pane.prodName = QStringLiteral("烏龍茶");
    pane.storePrice = QStringLiteral("10");
    pane.price = QStringLiteral("8");
    pane.memberPromotion = QStringLiteral("8");
    pane.newCost = QStringLiteral("2.5");
    pane.secDis = QStringLiteral("N");
    pane.itemStart = QStringLiteral("    /  /  ");
    pane.itemEnd = QStringLiteral("    /  /  ");
    // writeItem takes two queries on the same connection, one named lock and one for the inserts;
    // both end with this function.
    SqlQuery lock(&connection);
    SqlQuery insert(&connection);
    writeItem(lock, insert, pane.billId, pane.prodId,
        itemSaveRows(pane, {}, {}, &QDateTime::currentDateTime, true));
}

void restoreItemOf1001(TestDatabase &db)
{
    // Removes 1001's rows from every bill, not only PM202612010001, before the item is stored
    // again.
    db.exec(QStringLiteral("DELETE FROM PSALE_SUB WHERE PROD_ID = '1001'"));
    storeItemOf1001(db);
}

QString storedColumn(TestDatabase &db, const char *product, const char *column)
{
    // Both arguments go into the SQL text as given, the product inside quotes, so neither may hold
    // a quote character.
    return db.scalar(QStringLiteral("SELECT %1 FROM PSALE_SUB WHERE MASTERBILLID = "
                                    "'PM202612010001' AND PROD_ID = '%2' AND TP_ITEM_ROW = 0")
                         .arg(QLatin1String(column), QLatin1String(product)));
}
