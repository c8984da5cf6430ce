#include "promo/ProductCatalogue.h"

#include "promo/PsaleSubColumns.h"

#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// Codes per statement: three IN lists of this many literals stay far below the
// engine's limits (1,500 literals a list, 64 KB a statement).
constexpr int kChunk = 400;

void run(SqlQuery &q, const QString &sql)
{
    q.close();
    q.clear();
    q.setText(sql);
    q.open();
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

std::vector<QStringList> quotedCodeChunks(const QStringList &codes, int width)
{
    std::vector<QStringList> chunks;
    QSet<QString> seen;
    QStringList current;
    for (const QString &code : codes) {
        if (code.isEmpty() || code.toUcs4().size() > width || seen.contains(code))
            continue;
        seen.insert(code);
        current << sqlQuote(code);
        if (current.size() == kChunk) {
            chunks.push_back(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        chunks.push_back(current);
    return chunks;
}

void ProductCatalogue::read(SqlQuery &query, const QStringList &codes)
{
    // By number first, then the codes that are no product's number by barcode, then the
    // rest by second code: a code finds what the product search finds, and each list
    // holds one condition per code (a sheet names its products mostly by number).
    QStringList numbers;
    QStringList left = codes;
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
        for (const QStringList &chunk : quotedCodeChunks(left)) {
            run(query,
                QStringLiteral("SELECT PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PSALE_PRICE, "
                               "VIP_PRICE, STD_COST, PROVIDER_ID FROM PRODUCT WHERE ")
                    + QLatin1String(pass.column) + QStringLiteral(" IN (")
                    + chunk.join(QLatin1Char(',')) + QLatin1Char(')'));
            for (; !query.eof(); query.next()) {
                ProductFacts p;
                p.number = query.asString(0);
                p.secondCode = query.asString(1);
                p.barcode = query.asString(2);
                p.name = query.asString(3);
                p.storePrice = query.asNumber(4);
                p.memberPrice = query.asNumber(5);
                p.standardCost = query.asNumber(6);
                p.providerId = query.asString(7);
                keepLowest(m_byBarcode, p.barcode, p.number);
                keepLowest(m_bySecondCode, p.secondCode, p.number);
                if (!m_products.contains(p.number)) {
                    numbers << p.number;
                    m_products.insert(p.number, p);
                }
            }
            query.close();
        }
        QStringList unfound;
        for (const QString &code : left)
            if (!pass.matched(code))
                unfound << code;
        left = unfound;
    }
    for (const QStringList &chunk : quotedCodeChunks(numbers)) {
        run(query,
            QStringLiteral("SELECT PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_PRICE, VIP_PRICE "
                           "FROM PROD_SALE WHERE PROD_ID IN (")
                + chunk.join(QLatin1Char(','))
                + QStringLiteral(") AND LEFT(SAL_BARCODE, 1) <> 'M' ORDER BY PROD_ID, SAL_BARCODE"));
        for (; !query.eof(); query.next()) {
            auto it = m_products.find(query.asString(0));
            if (it == m_products.end())
                continue;
            it->packs.push_back({ query.asString(1), query.asString(2), query.asNumber(3),
                query.asNumber(4), query.asNumber(5) });
        }
        query.close();
    }
}

void ProductCatalogue::readOtherBills(SqlQuery &query, const QStringList &products,
    const QString &billId, const bool withRowMark)
{
    const int columns = int(psaleSubInsertParamNames(withRowMark).size());
    for (const QStringList &chunk : quotedCodeChunks(products)) {
        run(query,
            otherBillRowsSelect(withRowMark)
                + QStringLiteral(" FROM PSALE_SUB S JOIN PSALE_MASTER M ON M.MASTERBILLID = "
                                 "S.MASTERBILLID WHERE S.PROD_ID IN (")
                + chunk.join(QLatin1Char(','))
                + QStringLiteral(") AND S.MASTERBILLID <> ") + sqlQuote(billId)
                + QStringLiteral(" AND S.STOP_SALE = 'N' AND M.BILL_KIND = 'B'"));
        for (OtherBillItem &o : readOtherBillItems(query, columns)) {
            const QString product = o.rows.front().text("PROD_ID");
            m_others[product].push_back(std::move(o));
        }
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
