#include "promo/ProductCatalogue.h"

#include "promo/PsaleSubColumns.h"

#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// Codes a column of this width can hold, each once: a longer one names nothing, and
// the engine refuses a parameter longer than its column.
QStringList askable(const QStringList &codes, int width = 20)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &code : codes) {
        if (code.isEmpty() || code.toUcs4().size() > width || seen.contains(code))
            continue;
        seen.insert(code);
        out << code;
    }
    return out;
}

// Runs one prepared statement for each value of its parameter :CODE, handing each
// result row to take. One statement a value, prepared once, reads by the column's
// index: faster than long IN lists, whose prepare grows with their length.
void eachCode(SqlQuery &q, const QString &sql, const QStringList &codes,
    const std::function<void(SqlQuery &)> &take)
{
    q.close();
    q.clear();
    q.setText(sql);
    for (const QString &code : codes) {
        q.setParamText(QStringLiteral("CODE"), code);
        for (q.open(); !q.eof(); q.next())
            take(q);
        q.close();
    }
}

void keepLowest(QHash<QString, QString> &index, const QString &key, const QString &number)
{
    if (key.isEmpty())
        return;
    auto it = index.find(key);
    if (it == index.end())
        index.insert(key, number);
    else if (number < it.value())
        it.value() = number;
}

} // namespace

PromotionPack unitAtRegularPrices(const RegularPack &pack, double promotionCost)
{
    PromotionPack p;
    p.name = pack.name;
    p.quantity = pack.quantity;
    p.regularPrice = pack.price;
    p.regularMember = pack.memberPrice;
    p.sellingCode = pack.sellingCode;
    p.promotionPrice = pack.price;
    p.memberPromotion = pack.memberPrice;
    p.promotionCost = promotionCost * pack.quantity;
    return p;
}

void ProductCatalogue::read(SqlQuery &query, const QStringList &codes)
{
    // By number first, then the codes that are no product's number by barcode, then the
    // rest by second code: a code finds what the product search finds.
    QStringList numbers;
    QStringList left = askable(codes);
    const struct
    {
        const char *column;
        std::function<bool(const QString &)> matched; // complete for the codes asked
    } passes[] = {
        { "PROD_ID", [this](const QString &code) { return m_products.contains(code); } },
        { "PROD_BARCODE", [this](const QString &code) { return m_byBarcode.contains(code); } },
        { "PROD_ID2", [](const QString &) { return true; } },
    };
    for (const auto &pass : passes) {
        eachCode(query,
            QStringLiteral("SELECT PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PSALE_PRICE, "
                           "VIP_PRICE, STD_COST, PROVIDER_ID FROM PRODUCT WHERE ")
                + QLatin1String(pass.column) + QStringLiteral(" = :CODE"),
            left, [&](SqlQuery &q) {
                ProductFacts p;
                p.number = q.asString(0);
                p.secondCode = q.asString(1);
                p.barcode = q.asString(2);
                p.name = q.asString(3);
                p.storePrice = q.asNumber(4);
                p.memberPrice = q.asNumber(5);
                p.standardCost = q.asNumber(6);
                p.providerId = q.asString(7);
                keepLowest(m_byBarcode, p.barcode, p.number);
                keepLowest(m_bySecondCode, p.secondCode, p.number);
                if (!m_products.contains(p.number)) {
                    numbers << p.number;
                    m_products.insert(p.number, p);
                }
            });
        QStringList unfound;
        for (const QString &code : left)
            if (!pass.matched(code))
                unfound << code;
        left = unfound;
    }
    // Their selling units, by IX_PROD_SALE_PROD.
    eachCode(query,
        QStringLiteral("SELECT PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_PRICE, VIP_PRICE "
                       "FROM PROD_SALE WHERE PROD_ID = :CODE AND LEFT(SAL_BARCODE, 1) <> 'M' "
                       "ORDER BY PROD_ID, SAL_BARCODE"),
        numbers, [&](SqlQuery &q) {
            auto it = m_products.find(q.asString(0));
            if (it != m_products.end())
                it->packs.push_back(
                    { q.asString(1), q.asString(2), q.asNumber(3), q.asNumber(4), q.asNumber(5) });
        });
}

void ProductCatalogue::readOtherBills(SqlQuery &query, const QStringList &products,
    const QString &billId, const bool withRowMark)
{
    const int columns = int(psaleSubInsertParamNames(withRowMark).size());
    // Each product's rows by its index (TP_PSALE_SUB_PRODUCT once the schema is
    // upgraded); the bill is a literal, so that any text is only a bill that no row has.
    query.close();
    query.clear();
    query.setText(otherBillRowsSelect(withRowMark)
        + QStringLiteral(" FROM PSALE_SUB S JOIN PSALE_MASTER M ON M.MASTERBILLID = "
                         "S.MASTERBILLID WHERE S.PROD_ID = :CODE AND S.MASTERBILLID <> ")
        + sqlQuote(billId) + QStringLiteral(" AND S.STOP_SALE = 'N' AND M.BILL_KIND = 'B'"));
    for (const QString &product : askable(products)) {
        query.setParamText(QStringLiteral("CODE"), product);
        query.open();
        for (OtherBillItem &o : readOtherBillItems(query, columns))
            m_others[o.rows.front().text("PROD_ID")].push_back(std::move(o));
    }
}

const ProductFacts *ProductCatalogue::find(const QString &code) const
{
    if (const ProductFacts *p = product(code))
        return p;
    if (auto it = m_byBarcode.find(code); it != m_byBarcode.end())
        return product(it.value());
    if (auto it = m_bySecondCode.find(code); it != m_bySecondCode.end())
        return product(it.value());
    return nullptr;
}

const ProductFacts *ProductCatalogue::product(const QString &number) const
{
    auto it = m_products.find(number);
    return it == m_products.end() ? nullptr : &it.value();
}

const std::vector<OtherBillItem> &ProductCatalogue::otherBills(const QString &number) const
{
    static const std::vector<OtherBillItem> none;
    auto it = m_others.find(number);
    return it == m_others.end() ? none : it.value();
}
