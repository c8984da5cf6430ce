/*
 * Seeds a test database with four products and one promotion bill, then saves each item through
 * writeItem, as the window does, so history rows exist. item() builds an item from the kProducts
 * entry plus fixed promotion values for each product number. save, stop and resume each run their
 * store call on a fresh SqlQuery, and stop and resume always act on kBill.
 */
#include "TagFixture.h"

#include "TestDatabase.h"

#include "store/ItemSave.h"
#include "store/ItemStore.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDateTime>

namespace TagFixture {

const char *const kBill = "PM203108010001";

namespace {

// store and member are the regular prices; item() copies them into storePrice and memberPrice.
struct Product
{
    const char *id;
    const char *name;
    const char *size;
    const char *barcode;
    double store;
    double member;
};

const Product kProducts[] = {
    { "T001", "特級烏龍茶", "600ml", "4710088430014", 35, 33 },
    { "T002", "鮮奶", "936ml", "A-12345", 95, 92 },
    { "T003", "洗衣精", "2000g", "4901234567894", 249, 239 },
    { "T004", "礦泉水", "1500ml", "471234567890", 20, 19 },
};

} // namespace

void load(TestDatabase &db)
{
    for (const Product &p : kProducts) {
        // %5 appears twice, so SALE_PRICE and PSALE_PRICE both get the store price. The first
        // arg() fills %1 to %4; then arg(p.store) replaces every %5, the lowest placeholder left,
        // and arg(p.member) fills %6.
        db.exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, PROD_SCALE, "
                               "SALE_PRICE, PSALE_PRICE, VIP_PRICE, STD_COST) VALUES "
                               "('%1', '%2', '%3', '%4', %5, %5, %6, 1)")
                    .arg(QLatin1String(p.id), QLatin1String(p.barcode), QString::fromUtf8(p.name),
                        QLatin1String(p.size))
                    .arg(p.store)
                    .arg(p.member));
    }
    // The bill's INI_DATE and END_DATE are the same as the periodStart and periodEnd that item()
    // gives every item, and the items are saved only after the products and this bill row are
    // written.
    db.exec(
        QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, "
                       "BILL_KIND) VALUES ('%1', '2031/07/20', '2031/08/01', '2031/08/14', 'B')")
            .arg(QLatin1String(kBill)));
    for (const Product &p : kProducts)
        save(db.connection(), item(QLatin1String(p.id)));
}

PromotionItem item(const QString &product)
{
    PromotionItem item;
    item.billId = QLatin1String(kBill);
    item.periodStart = QStringLiteral("2031/08/01");
    item.periodEnd = QStringLiteral("2031/08/14");
    item.productNumber = product;
    item.extraDiscount = QStringLiteral("N");
    // This blank masked date is each item's default start and end; only T002 replaces both with
    // dates of its own.
    item.itemStart = QStringLiteral("    /  /  ");
    item.itemEnd = item.itemStart;
    item.promotionCost = 1;
    // A product number not in kProducts matches nothing, leaving barcode and name empty, and falls
    // to the last branch below with price 18.
    for (const Product &p : kProducts) {
        if (product == QLatin1String(p.id)) {
            item.productBarcode = QLatin1String(p.barcode);
            item.productName = QString::fromUtf8(p.name);
            item.storePrice = p.store;
            item.memberPrice = p.member;
        }
    }
    if (product == QLatin1String("T001")) {
        item.promotionPrice = 29;
        item.memberPromotion = 27;
        item.limitQty = 2;
        item.buyN = { { QString(), 3, 105, 79, 79, 3 } };
    } else if (product == QLatin1String("T002")) {
        item.promotionPrice = 85;
        item.memberPromotion = 85;
        item.itemStart = QStringLiteral("2031/08/05");
        item.itemEnd = QStringLiteral("2031/08/10");
        item.buyN = { { QString(), 4, 380, 300, 300, 4 }, { QString(), 2, 190, 160, 160, 2 } };
    } else if (product == QLatin1String("T003")) {
        item.promotionPrice = 199;
        item.memberPromotion = 189;
    } else {
        item.promotionPrice = 18;
        item.memberPromotion = 18;
    }
    return item;
}

void save(SqlConnection &connection, const PromotionItem &item)
{
    SqlQuery d(&connection), i(&connection);
    // itemRows receives QDateTime::currentDateTime as its clock, so the rows it builds read the
    // time at the moment of the save.
    writeItem(d, i, item.billId, item.productNumber,
        itemRows(item, &QDateTime::currentDateTime, true), {}, QStringLiteral("save"));
}

void stop(SqlConnection &connection, const QString &product)
{
    SqlQuery q(&connection);
    stopItem(q, QLatin1String(kBill), product, true);
}

void resume(SqlConnection &connection, const QString &product)
{
    SqlQuery q(&connection);
    resumeItem(q, QLatin1String(kBill), product, true);
}

} // namespace TagFixture
