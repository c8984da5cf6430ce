#pragma once

#include "promo/BillCheck.h"
#include "promo/ItemChecks.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class SqlQuery;

// Today's facts of many products at once, each kind read by one statement prepared once
// and run for each code: what an import or a roll-forward needs to build and check
// thousands of items.

// A selling unit of the product at its regular prices: promotion price and member
// promotion price the pack's own, its promotion cost the item's promotion cost times
// its quantity (as a new item's pack grid has it).
PromotionPack unitAtRegularPrices(const RegularPack &pack, double promotionCost);

struct ProductFacts
{
    QString number;     // PROD_ID
    QString secondCode; // PROD_ID2
    QString barcode;    // PROD_BARCODE
    QString name;       // PROD_NAME
    double storePrice = 0;   // PSALE_PRICE
    double memberPrice = 0;  // VIP_PRICE
    double standardCost = 0; // STD_COST
    QString providerId;      // PROVIDER_ID
    std::vector<RegularPack> packs; // by selling code

    // Its regular prices, as the checks compare with them.
    RegularPrices prices() const
    {
        return { true, storePrice, memberPrice, packs };
    }
};

class ProductCatalogue
{
public:
    // Reads the products that codes name (a product number, barcode or second code
    // each) and their selling units. A code longer than the columns names no product.
    void read(SqlQuery &query, const QStringList &codes);
    // Reads the rows of these products (numbers) in other running bills of kind "B" than
    // billId, with each bill's period, as the overlap check wants them.
    void readOtherBills(SqlQuery &query, const QStringList &products, const QString &billId,
        bool withRowMark);

    // The product a code names, as the product search finds it: by number first, then
    // by barcode, then by second code (the lowest product number of several); nullptr
    // when none.
    const ProductFacts *find(const QString &code) const;
    // The product of that number; nullptr when none.
    const ProductFacts *product(const QString &number) const;
    const std::vector<OtherBillItem> &otherBills(const QString &number) const;

private:
    QHash<QString, ProductFacts> m_products; // by number
    QHash<QString, QString> m_byBarcode;     // the lowest number of each
    QHash<QString, QString> m_bySecondCode;
    QHash<QString, std::vector<OtherBillItem>> m_others;
};
