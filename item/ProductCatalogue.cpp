#include "item/ProductCatalogue.h"

#include "item/BillKind.h"
#include "item/ProductSearch.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"

#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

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
// result row to take with the code and whether it is the code's first row. One
// statement a value, prepared once, reads by the columns' indexes: faster than long IN
// lists, whose prepare grows with their length.
void eachCode(SqlQuery &q, const QString &sql, const QStringList &codes,
    const std::function<void(SqlQuery &, const QString &code, bool first)> &take)
{
    q.close();
    q.clear();
    q.setText(sql);
    for (const QString &code : codes) {
        q.setParamText(QStringLiteral("CODE"), code);
        bool first = true;
        for (q.open(); !q.eof(); q.next(), first = false)
            take(q, code, first);
        q.close();
    }
}

} // namespace

void ProductCatalogue::read(SqlQuery &query, const QStringList &codes)
{
    // Each code by the product search's own statement: its first row is the product
    // the code names.
    QStringList numbers;
    eachCode(query, productByCodeLines(productFactsColumns()).join(QLatin1Char('\n')),
        askable(codes), [&](SqlQuery &q, const QString &code, bool first) {
            if (!first)
                return;
            const ProductFacts p = productFactsOf(q);
            m_byCode.insert(code, p.number);
            if (!m_products.contains(p.number)) {
                numbers << p.number;
                m_products.insert(p.number, p);
            }
        });
    // Their selling units, by IX_PROD_SALE_PROD.
    eachCode(query,
        QStringLiteral("SELECT PROD_ID, SAL_BARCODE, SAL_NAME, PACK_QTY, SAL_PRICE, VIP_PRICE "
                       "FROM PROD_SALE WHERE PROD_ID = :CODE AND ")
            + packKindCondition(QStringLiteral("SAL_BARCODE"), false)
            + QStringLiteral(" ORDER BY PROD_ID, SAL_BARCODE"),
        numbers, [&](SqlQuery &q, const QString &, bool) {
            auto it = m_products.find(q.asString(0));
            if (it != m_products.end())
                it->packs.push_back(
                    { q.asString(1), q.asString(2), q.asNumber(3), q.asNumber(4), q.asNumber(5) });
        });
}

void ProductCatalogue::readOtherBills(
    SqlQuery &query, const QStringList &products, const QString &billId, const bool withRowMark)
{
    const int columns = int(psaleSubInsertParamNames(withRowMark).size());
    // Each product's rows by its index (TP_PSALE_SUB_PRODUCT once the schema is
    // upgraded).
    query.close();
    query.setStatement(otherBillRowsLines(billId, QString(), withRowMark));
    for (const QString &product : askable(products)) {
        query.setParamText(QStringLiteral("PROD_ID"), product);
        query.open();
        for (OtherBillItem &o : readOtherBillItems(query, columns))
            m_others[o.rows.front().text("PROD_ID")].push_back(std::move(o));
    }
}

const ProductFacts *ProductCatalogue::find(const QString &code) const
{
    auto it = m_byCode.find(code);
    return it == m_byCode.end() ? nullptr : product(it.value());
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
