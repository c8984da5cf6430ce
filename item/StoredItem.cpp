/*
 * Reads a promotion item's PSALE_SUB rows back, sorts them into the single-item row, selling-unit
 * rows and buy-N rows, and turns them into a PromotionItem. StoredRow keeps values by their place
 * in the insert, so every lookup by name goes through psaleSubColumnIndex. StoredItem owns the
 * rows and keeps only their indices for its three groups; it uses the TP_ITEM_ROW marks where
 * present and otherwise judges by each row's columns. loadStoredItem and loadStoredBill run the
 * selects and build StoredItems. itemFromStored reads the single row and the packs, preferring the
 * regular prices the caller passes.
 */
#include "item/StoredItem.h"

#include "item/BillCheck.h"
#include "item/ProductSearch.h"
#include "item/PsaleSubColumns.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <algorithm>
#include <tuple>

namespace {

// "yymmdd-hhnnss zz" as milliseconds since 2000 (ordered as the clock was); texts of
// another form order after every stamp, by their text.
std::tuple<int, qint64, QString> stampOrder(const QString &stamp)
{
    const QString t = stamp.trimmed();
    // The stamp needs '-' at 6 and ' ' at 13. "240305-141530 27" splits into 24, 03, 05, 14, 15,
    // 30 and 27.
    if (t.size() >= 15 && t.at(6) == QLatin1Char('-') && t.at(13) == QLatin1Char(' ')) {
        bool ok[7] = {};
        const qint64 parts[] = { t.mid(0, 2).toLongLong(&ok[0]), t.mid(2, 2).toLongLong(&ok[1]),
            t.mid(4, 2).toLongLong(&ok[2]), t.mid(7, 2).toLongLong(&ok[3]),
            t.mid(9, 2).toLongLong(&ok[4]), t.mid(11, 2).toLongLong(&ok[5]),
            t.mid(14).toLongLong(&ok[6]) };
        if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })) {
            // Months count as 31 days and years as 12 months. That keeps the order without being
            // true elapsed time: 24, 03, 05 gives (24*12+3)*31+5 = 9026 days.
            const qint64 days = (parts[0] * 12 + parts[1]) * 31 + parts[2];
            const qint64 ms = ((days * 24 + parts[3]) * 60 + parts[4]) * 60 + parts[5];
            return { 0, ms * 1000 + parts[6], QString() };
        }
    }
    // Unparsed stamps carry key 1, so they sort after every parsed stamp (key 0), then by their
    // trimmed text.
    return { 1, 0, t };
}

} // namespace

const QVariant &StoredRow::value(const char *column) const
{
    static const QVariant none;
    const int i = psaleSubColumnIndex(column);
    // Unknown names and places beyond the row give the static invalid QVariant. For example,
    // TP_ITEM_ROW on a row read without the mark has only 36 values.
    return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : none;
}

QString StoredRow::text(const char *column) const
{
    const QVariant &v = value(column);
    if (!v.isValid() || v.isNull())
        return {};
    // Doubles are formatted by formatNumber rather than by QVariant's own text.
    if (v.typeId() == QMetaType::Double)
        return formatNumber(v.toDouble());
    return v.toString();
}

double StoredRow::number(const char *column) const
{
    const QVariant &v = value(column);
    if (v.typeId() == QMetaType::QString)
        return textToNumber(v.toString());
    return v.toDouble();
}

std::optional<int> StoredRow::place() const
{
    const QVariant &v = value(kItemRowColumn);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return int(v.toLongLong());
}

StoredRow StoredRow::read(const SqlQuery &query, int columns)
{
    StoredRow row;
    row.values.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c)
        row.values.push_back(query.value(c)); // a null column: an invalid QVariant
    return row;
}

bool StoredRow::isBuyN() const
{
    return isBuyNCode(text("TEMPPRODID"));
}

StoredItem::StoredItem(std::vector<StoredRow> rows)
    : m_rows(std::move(rows))
{
    // A row is marked when it has a non-null TP_ITEM_ROW. Marked and unmarked rows are placed by
    // different rules.
    std::vector<int> marked, unmarked;
    for (size_t i = 0; i < m_rows.size(); ++i)
        (m_rows[i].place() ? marked : unmarked).push_back(int(i));
    // A stable sort keeps read order among rows with the same place.
    std::stable_sort(marked.begin(), marked.end(),
        [&](int a, int b) { return *m_rows[size_t(a)].place() < *m_rows[size_t(b)].place(); });

    // Marked rows: the place says everything.
    for (const int i : marked) {
        const StoredRow &r = m_rows[size_t(i)];
        // Only the first row marked 0 becomes the single row. A second 0 row goes to units or
        // buy-N by its TEMPPRODID, like other marked rows.
        if (*r.place() == 0 && m_single < 0)
            m_single = i;
        else
            (r.isBuyN() ? m_buyN : m_units).push_back(i);
    }

    // Unmarked rows: the evidence of their columns.
    std::vector<int> others;
    // Unmarked rows with an "M" code are buy-N by code alone. The rest are candidates for the
    // single row.
    for (const int i : unmarked)
        (m_rows[size_t(i)].isBuyN() ? m_buyN : others).push_back(i);
    // Only with no marked 0 row are candidates weighed. Among PACK_QTY 1 rows, the earliest
    // KEYINTIME wins, then V_NAME equal to PROD_NAME, then a non-zero PLIMIT_QTY. With no PACK_QTY
    // 1 row, the first candidate in read order is taken.
    if (m_single < 0 && !others.empty()) {
        int best = -1;
        for (const int i : others) {
            const StoredRow &r = m_rows[size_t(i)];
            if (r.number("PACK_QTY") != 1)
                continue;
            if (best < 0) {
                best = i;
                continue;
            }
            const StoredRow &b = m_rows[size_t(best)];
            const auto rs = stampOrder(r.text("KEYINTIME"));
            const auto bs = stampOrder(b.text("KEYINTIME"));
            // Tuples compare by key, then milliseconds, then text, so a parsed stamp always beats
            // an unparsed one.
            if (rs != bs) {
                if (rs < bs)
                    best = i;
                continue;
            }
            const bool rName = r.text("V_NAME") == r.text("PROD_NAME");
            const bool bName = b.text("V_NAME") == b.text("PROD_NAME");
            if (rName != bName) {
                if (rName)
                    best = i;
                continue;
            }
            // When every test ties, the earlier candidate stays best.
            if ((r.number("PLIMIT_QTY") != 0) && (b.number("PLIMIT_QTY") == 0))
                best = i;
        }
        m_single = best >= 0 ? best : others.front();
    }
    // Every candidate not chosen becomes a selling unit, in read order.
    for (const int i : others)
        if (i != m_single)
            m_units.push_back(i);
}

const StoredRow *StoredItem::single() const
{
    // nullptr when no row could be the single row. Examples: an empty item, or only unmarked buy-N
    // rows with no marked 0 row.
    return m_single >= 0 ? &m_rows[size_t(m_single)] : nullptr;
}

std::vector<const StoredRow *> StoredItem::units() const
{
    std::vector<const StoredRow *> out;
    for (const int i : m_units)
        out.push_back(&m_rows[size_t(i)]);
    return out;
}

std::vector<const StoredRow *> StoredItem::buyN() const
{
    std::vector<const StoredRow *> out;
    for (const int i : m_buyN)
        out.push_back(&m_rows[size_t(i)]);
    return out;
}

const StoredRow *StoredItem::ofQuantity(double quantity, bool buyNPack) const
{
    // Comparison is exact on doubles, so 2 matches PACK_QTY 2 but not 2.0001.
    const auto first = [&](const std::vector<int> &rows) -> const StoredRow * {
        for (const int i : rows)
            if (m_rows[size_t(i)].number("PACK_QTY") == quantity)
                return &m_rows[size_t(i)];
        return nullptr;
    };
    // Search order: rows of the asked kind, then the single row, then rows of the other kind. A
    // buy-N search for quantity 1 with no buy-N row of 1 finds the single row first.
    if (const StoredRow *r = first(buyNPack ? m_buyN : m_units))
        return r;
    if (m_single >= 0 && m_rows[size_t(m_single)].number("PACK_QTY") == quantity)
        return &m_rows[size_t(m_single)];
    return first(buyNPack ? m_units : m_buyN);
}

bool StoredItem::marked() const
{
    // An item with no rows counts as marked, since all_of holds on an empty range.
    return std::all_of(
        m_rows.begin(), m_rows.end(), [](const StoredRow &r) { return r.place().has_value(); });
}

SqlStatement storedRowsLines(const QString &billId, const QString &productNumber, bool withRowMark)
{
    // No ORDER BY is needed: StoredItem's constructor sets the rows' order.
    return SqlStatement({ QStringLiteral("SELECT ") + psaleSubSelectList(withRowMark)
                                + QStringLiteral(" FROM PSALE_SUB "),
                            QStringLiteral(" WHERE MASTERBILLID = :MASTERBILLID"),
                            QStringLiteral(" and PROD_ID = :PROD_ID") })
        .bind(QStringLiteral("MASTERBILLID"), billId)
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

StoredItem loadStoredItem(
    SqlQuery &query, const QString &billId, const QString &productNumber, bool withRowMark)
{
    // Closed first because the query may still be open from an earlier use.
    query.close();
    query.setStatement(storedRowsLines(billId, productNumber, withRowMark));
    query.open();
    std::vector<StoredRow> rows;
    for (; !query.eof(); query.next())
        rows.push_back(StoredRow::read(query, query.fieldCount()));
    query.close();
    return StoredItem(std::move(rows));
}

SqlStatement billPeriodSelect(const QString &billId)
{
    return SqlStatement(QStringLiteral("SELECT INI_DATE, END_DATE FROM PSALE_MASTER WHERE "
                                       "MASTERBILLID = :MASTERBILLID"))
        .bind(QStringLiteral("MASTERBILLID"), billId);
}

SqlStatement billRowsSelect(const QString &billId, bool withRowMark)
{
    return SqlStatement(QStringLiteral("SELECT ") + psaleSubSelectList(withRowMark)
        + QStringLiteral(" FROM PSALE_SUB WHERE MASTERBILLID = :MASTERBILLID ORDER BY PROD_ID"))
        .bind(QStringLiteral("MASTERBILLID"), billId);
}

void readBillPeriod(SqlQuery &query, const QString &billId, QString *start, QString *end)
{
    query.open(billPeriodSelect(billId));
    // A missing PSALE_MASTER row throws before any PSALE_SUB row is read.
    if (query.eof())
        throw DbError(noSuchBillMessage(billId));
    *start = query.asString(0);
    *end = query.asString(1);
    query.close();
}

StoredBill loadStoredBill(SqlQuery &query, const QString &billId, bool withRowMark)
{
    StoredBill bill;
    bill.billId = billId;
    readBillPeriod(query, billId, &bill.periodStart, &bill.periodEnd);
    query.setStatement(billRowsSelect(billId, withRowMark));
    // Rows are grouped by their PROD_ID text. The std::map keeps items ordered by QString
    // comparison.
    std::map<QString, std::vector<StoredRow>> rows;
    for (query.open(); !query.eof(); query.next()) {
        StoredRow row = StoredRow::read(query, query.fieldCount());
        rows[row.text("PROD_ID")].push_back(std::move(row));
    }
    query.close();
    for (auto &[product, itemRows] : rows)
        bill.items.emplace(product, StoredItem(std::move(itemRows)));
    return bill;
}

PromotionItem itemFromStored(const StoredItem &stored, const QString &periodStart,
    const QString &periodEnd, const RegularPrices &prices)
{
    PromotionItem item;
    const StoredRow *single = stored.single();
    // An item with no single row comes back as a default PromotionItem with an empty billId.
    if (!single)
        return item;
    item.billId = single->text("MASTERBILLID");
    item.periodStart = periodStart;
    item.periodEnd = periodEnd;
    item.productNumber = single->text("PROD_ID");
    item.productBarcode = single->text("PROD_BARCODE");
    item.productName = single->text("PROD_NAME");
    // Prices come from the product when the caller found it. Otherwise the stored OLD_PRICE is
    // used and the member price is 0.
    item.storePrice = prices.productFound ? prices.storePrice : single->number("OLD_PRICE");
    item.memberPrice = prices.productFound ? prices.memberPrice : 0;
    item.promotionPrice = single->number("PSALE_PRICE");
    item.memberPromotion = single->number("VIP_PRICE");
    item.promotionCost = single->number("NEW_COST");
    item.limitQty = single->number("PLIMIT_QTY");
    item.extraDiscount = single->text("SEC_DIS");
    item.itemStart = single->text("PINI_DATE");
    item.itemEnd = single->text("PEND_DATE");
    item.note = single->text("NOTE");
    item.providerId = single->text("PROVIDER_ID");
    item.providerName = single->text("PROVIDER_NAME");
    // A pack row as stored: a selling unit's cost is its pack's (VNEW_COST), a buy-N
    // row's the pack's too (NEW_COST, not divided).
    const auto pack = [](const StoredRow *row, const char *cost) {
        PromotionPack p;
        p.name = row->text("V_NAME");
        p.quantity = row->number("PACK_QTY");
        p.promotionPrice = row->number("PSALE_PRICE");
        p.memberPromotion = row->number("VIP_PRICE");
        p.promotionCost = row->number(cost);
        // The stored OLD_PRICE stays the regular price unless a regular pack of the same quantity
        // replaces it.
        p.regularPrice = row->number("OLD_PRICE");
        return p;
    };
    for (const StoredRow *row : stored.units()) {
        PromotionPack p = pack(row, "VNEW_COST");
        // packOfQuantity also compares doubles exactly, so a unit of PACK_QTY 6 takes the code and
        // prices of the regular pack of 6.
        if (const RegularPack *regular = packOfQuantity(prices.packs, p.quantity)) {
            p.sellingCode = regular->sellingCode;
            p.regularPrice = regular->price;
            p.regularMember = regular->memberPrice;
        }
        item.units.push_back(p);
    }
    for (const StoredRow *row : stored.buyN()) {
        PromotionPack p = pack(row, "NEW_COST");
        // Buy-N packs take their code from TEMPPRODID and keep no regular member price.
        p.sellingCode = row->text("TEMPPRODID");
        item.buyN.push_back(p);
    }
    return item;
}
