// A new item from its product: the product a code names (the item pane's search and the
// bulk operations' catalogue alike), the starting values, the promotion prices given
// over them and a new buy-N pack; and the one period check.

#include "PromotionCatalogue.h"
#include "TestDatabase.h"

#include "item/ItemChecks.h"
#include "item/ItemEntry.h"
#include "item/NewItem.h"
#include "item/Period.h"
#include "item/ProductCatalogue.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QTest>

#include <memory>
#include <optional>

namespace {

using Price = std::optional<double>;

// 1001 as the catalogue has it: 10 / 9, cost 2.5, a bottle and a pack of six.
ProductFacts tea()
{
    // Each pack is given as code, name, quantity, price and member price.
    ProductFacts p;
    p.number = "1001";
    p.barcode = "4710001";
    p.name = "烏龍茶";
    p.storePrice = 10;
    p.memberPrice = 9;
    p.standardCost = 2.5;
    p.packs = { { "4710001", "單瓶", 1, 10, 9 }, { "4710001-6", "六入", 6, 58, 54 } };
    return p;
}

// QString::arg on a double drops trailing zeros, so 10 prints as "10" and 7.5 as "7.5".
QString prices(double price, double member, double cost)
{
    return QString("%1/%2/%3").arg(price).arg(member).arg(cost);
}

} // namespace

class TestNewItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    // The item pane's search and the catalogue name the same product for every code.
    void productByCode_data()
    {
        // When codes clash, a product number wins over a barcode, and a barcode over a second
        // code.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("product"); // "" none
        // "1001" is 1001's number, 2001's barcode and 3001's second code; "4710003" is
        // 3001's barcode and 2001's second code.
        QTest::newRow("number before barcode and second code") << "1001"
                                                               << "1001";
        QTest::newRow("barcode before second code") << "4710003"
                                                    << "3001";
        QTest::newRow("second code") << "S1001"
                                     << "1001";
        QTest::newRow("a selling unit's code is no product code") << "4710001-6"
                                                                  << "";
        QTest::newRow("a buy-N code is no product code") << "M10010003"
                                                         << "";
        // A quote in the code simply finds nothing, in both paths.
        QTest::newRow("a quote") << "10'01"
                                 << "";
        QTest::newRow("longer than the columns") << QString(21, '1') << "";
    }
    // The same code goes through the SQL of productSearchLines, read from its first row, and
    // through ProductCatalogue.read and find. Both must name the same product or none.
    void productByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, product);
        SqlQuery q(&m_db->connection());
        q.setStatement(productSearchLines(code));
        q.open();
        QCOMPARE(q.eof() ? QString() : productFactsOf(q).number, product);
        q.close();
        ProductCatalogue catalogue;
        catalogue.read(q, { code });
        const ProductFacts *found = catalogue.find(code);
        QCOMPARE(found ? found->number : QString(), product);
    }
    // Several products of one barcode: the lowest number, for both.
    void lowestNumberOfSeveral()
    {
        // A second product with barcode 4710004 is added for this test only and deleted at its
        // end. A failing comparison returns before the delete.
        m_db->exec("INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME) VALUES ('0999', "
                   "'4710004', '麥茶二')");
        SqlQuery q(&m_db->connection());
        q.setStatement(productSearchLines("4710004"));
        q.open();
        QCOMPARE(q.asString("PROD_ID"), QString("0999"));
        q.close();
        ProductCatalogue catalogue;
        catalogue.read(q, { "4710004", "1003" });
        QCOMPARE(catalogue.find("4710004")->number, QString("0999"));
        QCOMPARE(catalogue.find("1003")->number, QString("1003"));
        m_db->exec("DELETE FROM PRODUCT WHERE PROD_ID = '0999'");
    }

    // The window's product entry: the product row of its search as a new item.
    void startingValues()
    {
        // The search finds the product by its second code. The new item takes the product's store
        // and member prices as both regular and promotion prices, and its standard cost as the
        // promotion cost.
        SqlQuery q(&m_db->connection());
        q.setStatement(productSearchLines("S1001"));
        q.open();
        const PromotionItem item
            = newItemFromProduct(productFactsOf(q), "2027/01/01", "2027/01/15", "PM1");
        q.close();
        QCOMPARE(item.billId, QString("PM1"));
        QCOMPARE(item.productNumber, QString("1001"));
        QCOMPARE(item.productBarcode, QString("4710001"));
        QCOMPARE(item.productName, QString("烏龍茶"));
        QCOMPARE(prices(item.storePrice, item.memberPrice, 0), QString("10/9/0"));
        QCOMPARE(prices(item.promotionPrice, item.memberPromotion, item.promotionCost),
            QString("10/9/2.5"));
        QCOMPARE(item.limitQty, 0.0);
        QCOMPARE(item.extraDiscount, QString("N"));
        // The item's own dates are set to the period that was passed in.
        QCOMPARE(item.itemStart + ".." + item.itemEnd, QString("2027/01/01..2027/01/15"));
        QVERIFY(item.units.empty()); // the search reads no packs
        QVERIFY(item.buyN.empty());
        QVERIFY(checkItemValues(item).empty());
    }

    void givenPrices_data()
    {
        QTest::addColumn<Price>("price");
        QTest::addColumn<Price>("member");
        QTest::addColumn<Price>("cost");
        QTest::addColumn<QString>("item"); // price / member / cost
        QTest::addColumn<QString>("six"); // the pack of six's
        QTest::addColumn<QString>("buy3"); // a new buy-3 pack's
        QTest::newRow("nothing given") << Price() << Price() << Price() << "10/9/2.5"
                                       << "58/54/15"
                                       << "30/27/7.5";
        // A price alone also becomes the member promotion. The buy-3 pack follows it (3 x 8 = 24),
        // while its member promotion stays 3 x member price 9 = 27.
        QTest::newRow("a price alone: the members' too")
            << Price(8) << Price() << Price() << "8/8/2.5"
            << "58/54/15"
            << "24/27/7.5";
        QTest::newRow("price and member price") << Price(8) << Price(7.5) << Price() << "8/7.5/2.5"
                                                << "58/54/15"
                                                << "24/27/7.5";
        QTest::newRow("a member price alone") << Price() << Price(8.5) << Price() << "10/8.5/2.5"
                                              << "58/54/15"
                                              << "30/27/7.5";
        // A given cost is multiplied by each pack's quantity: 6 x 3 = 18 and 3 x 3 = 9. With no
        // cost given, 6 x 2.5 = 15.
        QTest::newRow("a cost: the packs' follow") << Price() << Price() << Price(3) << "10/9/3"
                                                   << "58/54/18"
                                                   << "30/27/9";
    }
    void givenPrices()
    {
        QFETCH(Price, price);
        QFETCH(Price, member);
        QFETCH(Price, cost);
        const GivenPrices given { price, member, cost };
        // Units keep the catalogue's pack order, so the pack of six is at index 1.
        const PromotionItem item = newItemFromProduct(tea(), "2027/01/01", "2027/01/15", "", given);
        QTEST(prices(item.promotionPrice, item.memberPromotion, item.promotionCost), "item");
        QCOMPARE(item.units.size(), size_t(2));
        const PromotionPack &six = item.units[1];
        QCOMPARE(six.sellingCode, QString("4710001-6"));
        QCOMPARE(prices(six.regularPrice, six.regularMember, 0), QString("58/54/0"));
        QTEST(prices(six.promotionPrice, six.memberPromotion, six.promotionCost), "six");
        // A new buy-3 pack: three times the item's promotion price and cost, three times
        // the member price (not the member promotion price), as the pack grid fills it.
        const PromotionPack three = newBuyNPack(item, 3);
        QCOMPARE(three.sellingCode, QString("M10010003"));
        QCOMPARE(three.name, QString("烏龍茶"));
        QCOMPARE(prices(three.regularPrice, three.regularMember, 0), QString("30/27/0"));
        QTEST(prices(three.promotionPrice, three.memberPromotion, three.promotionCost), "buy3");
        // The same values given for a pack: a price alone is the members' too.
        PromotionPack unit = six;
        applyGivenPrices(unit, given);
        const PromotionPack deal = newBuyNPack(item, 3, given);
        const PromotionPack *packs[] = { &unit, &deal };
        for (const PromotionPack *p : packs) {
            QCOMPARE(p->promotionPrice, price.value_or(p == &unit ? 58 : three.promotionPrice));
            QCOMPARE(p->memberPromotion,
                member      ? *member
                    : price ? *price
                            : (p == &unit ? 54 : three.memberPromotion));
            QCOMPARE(p->promotionCost, cost.value_or(p == &unit ? 15 : three.promotionCost));
        }
    }

    // The pane's texts give the same buy-N prices.
    void buyNPricesOfTexts()
    {
        // The text and number forms of buyNPrices must agree.
        const BuyNPrices fromTexts = buyNPrices("2.5", "10", "9", "8", 3);
        const BuyNPrices fromNumbers = buyNPrices(2.5, 10, 9, 8, 3);
        QCOMPARE(prices(fromTexts.promotionPrice, fromTexts.memberPromotion, fromTexts.cost),
            prices(fromNumbers.promotionPrice, fromNumbers.memberPromotion, fromNumbers.cost));
        QCOMPARE(prices(fromNumbers.promotionPrice, fromNumbers.memberPromotion, fromNumbers.cost),
            QString("24/27/7.5"));
    }

    void periods_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("problem"); // "" none
        // Every format problem gives this same message. Only a reversed period with both dates
        // valid gets the added reason.
        const QString bad = "日期格式輸入錯誤..!";
        QTest::newRow("a period") << "2027/01/01"
                                  << "2027/01/15"
                                  << "";
        QTest::newRow("one day") << "2027/01/01"
                                 << "2027/01/01"
                                 << "";
        QTest::newRow("reversed") << "2027/01/15"
                                  << "2027/01/01"
                                  << "日期格式輸入錯誤..! (開始日期晚於終止日期)";
        QTest::newRow("the empty mask") << "    /  /  "
                                        << "2027/01/01" << bad;
        QTest::newRow("half typed") << "2027/01/01"
                                    << "2027/01/  " << bad;
        QTest::newRow("no such day") << "2027/02/29"
                                     << "2027/03/01" << bad;
        QTest::newRow("dashes") << "2027-01-01"
                                << "2027-01-15" << bad;
        // 2027 is not a leap year, so the format message wins over the reversal.
        QTest::newRow("incomplete and reversed") << "2027/02/29"
                                                 << "2027/01/01" << bad;
        QTest::newRow("nothing") << ""
                                 << "" << bad;
    }
    void periods()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, problem);
        // An empty optional means the period is acceptable.
        QCOMPARE(periodProblem(start, end).value_or(QString()), problem);
    }
};

// Run without a GUI application; the moc output for this file's Q_OBJECT class is included below.
QTEST_GUILESS_MAIN(TestNewItem)
#include "tst_newitem.moc"
