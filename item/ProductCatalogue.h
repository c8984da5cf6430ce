#pragma once

#include "item/ItemChecks.h"
#include "item/ProductFacts.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class SqlQuery;

// Today's facts of many products at once, each kind read by one statement prepared once
// and run for each code: what an import or a roll-forward needs to build and check
// thousands of items.

class ProductCatalogue
{
public:
    // Reads the products that codes name (a product number, barcode or second code
    // each, as ProductSearch finds them) and their selling units. A code longer than
    // the columns names no product.
    void read(SqlQuery &query, const QStringList &codes);
    // Reads the rows of these products (numbers) in other running bills of kind "B" than
    // billId, with each bill's period, as the overlap check wants them.
    void readOtherBills(
        SqlQuery &query, const QStringList &products, const QString &billId, bool withRowMark);

    // The product a code read names (ProductSearch: by number first, then by barcode,
    // then by second code, the lowest product number of several); nullptr when none.
    const ProductFacts *find(const QString &code) const;
    // The product of that number; nullptr when none.
    const ProductFacts *product(const QString &number) const;
    const std::vector<OtherBillItem> &otherBills(const QString &number) const;

private:
    QHash<QString, ProductFacts> m_products; // by number
    QHash<QString, QString> m_byCode; // the number each code read names
    QHash<QString, std::vector<OtherBillItem>> m_others;
};
