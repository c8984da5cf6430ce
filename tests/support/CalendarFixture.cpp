/*
 * Fills a test database with the spring bills and items the header lists: products and bills go in
 * as plain SQL inserts, while items go through the store's writeItem with rows built by itemRows,
 * so each is stored exactly as a real save stores it. load works in order: products, then bills,
 * then each bill's items, and C3's 1003 is stopped only after it has been saved.
 */
#include "CalendarFixture.h"

#include "TestDatabase.h"

#include "store/ItemSave.h"
#include "store/ItemStore.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDateTime>

namespace CalendarFixture {

namespace {

void product(TestDatabase &db, const char *number, const char *barcode, const char *second,
    const char *name, double price, double member)
{
    // The name is read as UTF-8 because it holds Chinese text, and the codes go through
    // QLatin1String; the prices are appended as numbers, so 100 and 95 end the statement with
    // "100, 95)".
    db.exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_ID2, PROD_NAME, "
                           "PSALE_PRICE, VIP_PRICE) VALUES ('%1', '%2', '%3', '%4', %5, %6)")
                .arg(QLatin1String(number), QLatin1String(barcode), QLatin1String(second),
                    QString::fromUtf8(name))
                .arg(price)
                .arg(member));
}

// kind defaults to "B"; C5 is the only bill given another kind, "A".
void bill(TestDatabase &db, const char *number, const char *start, const char *end,
    const char *kind = "B")
{
    db.exec(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                           "BILL_KIND) VALUES ('%1', '%2', '%3', '%4')")
                .arg(QLatin1String(number), QLatin1String(start), QLatin1String(end),
                    QLatin1String(kind)));
}

// productName is simply the number and the cost is half the price, so price 40 gives cost 20;
// member 0 is how an item gets no member price, as C2's does.
PromotionItem item(const QString &bill, const QString &start, const QString &end,
    const QString &product, double price, double member = 0)
{
    PromotionItem i;
    i.billId = bill;
    i.periodStart = start;
    i.periodEnd = end;
    i.productNumber = product;
    i.productName = product;
    i.promotionPrice = price;
    i.memberPromotion = member;
    i.promotionCost = price / 2;
    i.extraDiscount = QStringLiteral("N");
    // Blank dates, for an item without dates of its own; barley below replaces them with real
    // ones.
    i.itemStart = QStringLiteral("    /  /  ");
    i.itemEnd = QStringLiteral("    /  /  ");
    return i;
}

void save(TestDatabase &db, const PromotionItem &item)
{
    SqlQuery d(&db.connection()), i(&db.connection());
    // Writes the rows itemRows builds from the item, with the current time as its clock, under the
    // item's own bill and product.
    writeItem(
        d, i, item.billId, item.productNumber, itemRows(item, &QDateTime::currentDateTime, true));
}

} // namespace

void load(TestDatabase &db)
{
    product(db, "1001", "4710001", "S1001", "烏龍茶", 100, 95);
    product(db, "1002", "4710002", "S1002", "綠茶", 50, 45);
    product(db, "1003", "4710003", "S1003", "紅茶", 30, 0);
    product(db, "1004", "4710004", "S1004", "麥茶", 20, 18);
    product(db, "1009", "4710009", "S1009", "奶茶", 60, 55);
    bill(db, "C1", "2031/03/01", "2031/03/31");
    bill(db, "C2", "2031/03/31", "2031/04/15");
    bill(db, "C3", "2031/03/10", "2031/03/20");
    bill(db, "C4", "2031/04/16", "2031/04/30");
    bill(db, "C5", "2031/03/01", "2031/03/31", "A");
    bill(db, "C6", "2031/02/01", "2031/02/28");

    // C1's period, copied into every C1 item.
    const QString s1 = QStringLiteral("2031/03/01"), e1 = QStringLiteral("2031/03/31");
    PromotionItem oolong = item(QStringLiteral("C1"), s1, e1, QStringLiteral("1001"), 80, 75);
    // Replaces item's half-price cost of 40 with the header's 50.
    oolong.promotionCost = 50;
    PromotionPack six;
    six.name = QStringLiteral("六入");
    six.sellingCode = QStringLiteral("4710001-6");
    six.quantity = 6;
    six.regularPrice = 550;
    six.promotionPrice = 450;
    six.memberPromotion = 440;
    six.promotionCost = 300;
    oolong.productBarcode = QStringLiteral("4710001");
    // units carries the six-pack's selling code and prices, and buyN carries the buy-3 offer.
    oolong.units = { six };
    PromotionPack three;
    three.quantity = 3;
    three.promotionPrice = 200;
    three.memberPromotion = 190;
    three.promotionCost = 150;
    oolong.buyN = { three };
    save(db, oolong);
    save(db, item(QStringLiteral("C1"), s1, e1, QStringLiteral("1002"), 40));
    save(db, item(QStringLiteral("C1"), s1, e1, QStringLiteral("1003"), 25));
    PromotionItem barley = item(QStringLiteral("C1"), s1, e1, QStringLiteral("1004"), 15);
    barley.itemStart = QStringLiteral("2031/03/01");
    barley.itemEnd = QStringLiteral("2031/03/05");
    save(db, barley);

    save(db,
        item(QStringLiteral("C2"), QStringLiteral("2031/03/31"), QStringLiteral("2031/04/15"),
            QStringLiteral("1001"), 85));
    const QString s3 = QStringLiteral("2031/03/10"), e3 = QStringLiteral("2031/03/20");
    save(db, item(QStringLiteral("C3"), s3, e3, QStringLiteral("1002"), 42));
    save(db, item(QStringLiteral("C3"), s3, e3, QStringLiteral("1003"), 24));
    save(db, item(QStringLiteral("C3"), s3, e3, QStringLiteral("1004"), 16));
    SqlQuery stop(&db.connection());
    // Runs after C3's 1003 has been saved, so a stored item exists to stop.
    stopItem(stop, QStringLiteral("C3"), QStringLiteral("1003"));
    // Same period as C1, but under the bill of kind "A".
    save(db, item(QStringLiteral("C5"), s1, e1, QStringLiteral("1001"), 10));
    save(db,
        item(QStringLiteral("C6"), QStringLiteral("2031/02/01"), QStringLiteral("2031/02/28"),
            QStringLiteral("1001"), 70));
}

} // namespace CalendarFixture
