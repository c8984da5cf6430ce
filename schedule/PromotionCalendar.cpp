#include "schedule/PromotionCalendar.h"

#include "item/BillKind.h"
#include "item/ItemChecks.h"
#include "item/Period.h"
#include "item/PsaleSubColumns.h"
#include "item/SchemaStatus.h"
#include "item/StoredItem.h"
#include "item/SaleState.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// The columns that carry an item's dates and state (the first four), then those that
// tell an unmarked single-item row apart among its item's rows (StoredItem), read after
// the bill's number and period.
const char *const kItemColumns[] = { "PROD_ID", "PINI_DATE", "PEND_DATE", "STOP_SALE", "PROD_NAME",
    "TEMPPRODID", "PACK_QTY", "KEYINTIME", "V_NAME", "PLIMIT_QTY" };
constexpr int kStateColumns = 4;

// The field of a column of kItemColumns in calendarRowsSelect's rows (after the bill's
// number and period); the row mark's after them all.
int fieldOf(const char *column)
{
    int i = 0;
    while (i < int(std::size(kItemColumns)) && qstrcmp(kItemColumns[i], column) != 0)
        ++i;
    return 3 + i;
}

struct Product
{
    QString number;
    DateRange dates;
    bool running = false;
};

bool byNumber(const Product &a, const Product &b)
{
    return a.number < b.number;
}

struct ReadBill
{
    CalendarBill bill;
    std::vector<Product> products; // by number once read, one each

    bool has(const QString &number) const
    {
        const auto p = std::lower_bound(products.begin(), products.end(), number,
            [](const Product &a, const QString &n) { return a.number < n; });
        return p != products.end() && p->number == number;
    }
    // By number, the first of a number kept: the order they were read in decides.
    void sortOut()
    {
        std::stable_sort(products.begin(), products.end(), byNumber);
        products.erase(std::unique(products.begin(), products.end(),
                           [](const Product &a, const Product &b) { return a.number == b.number; }),
            products.end());
    }
};

// The running products two bills share on overlapping days: a walk along both lists.
int sharedProducts(const ReadBill &a, const ReadBill &b)
{
    int shared = 0;
    auto p = a.products.begin(), q = b.products.begin();
    while (p != a.products.end() && q != b.products.end()) {
        if (p->number < q->number) {
            ++p;
        } else if (q->number < p->number) {
            ++q;
        } else {
            if (p->running && q->running && p->dates.valid() && q->dates.valid()
                && overlaps(p->dates, q->dates))
                ++shared;
            ++p;
            ++q;
        }
    }
    return shared;
}

} // namespace

int CalendarBill::sharedProducts() const
{
    int n = 0;
    for (const CalendarOverlap &o : overlaps)
        n += o.products;
    return n;
}

bool PromotionCalendar::hasSharedProducts() const
{
    return std::any_of(
        bills.begin(), bills.end(), [](const CalendarBill &b) { return b.sharedProducts() > 0; });
}

const CalendarBill *PromotionCalendar::bill(const QString &billId) const
{
    for (const CalendarBill &b : bills)
        if (b.billId == billId)
            return &b;
    return nullptr;
}

SqlStatement calendarBillsSelect(const QString &from, const QString &to)
{
    return SqlStatement(QStringLiteral("SELECT MASTERBILLID, INI_DATE, END_DATE FROM PSALE_MASTER "
                                       "WHERE INI_DATE <= :LAST_DAY AND END_DATE >= :FIRST_DAY "
                                       "AND %1")
                            .arg(promotionBillCondition({})))
        .bind(QStringLiteral("LAST_DAY"), to)
        .bind(QStringLiteral("FIRST_DAY"), from);
}

SqlStatement calendarRowsSelect(
    const QString &first, const QString &last, const SchemaStatus &schema)
{
    const bool withRowMark = schema.itemRowColumn;
    // A marked row needs no more than its dates and state.
    QStringList columns;
    for (const char *c : kItemColumns)
        columns << (!withRowMark || columns.size() < kStateColumns
                ? QStringLiteral("S.") + QLatin1String(c)
                : QStringLiteral("IIF(S.%1 IS NULL, S.%2, NULL)")
                      .arg(QLatin1String(kItemRowColumn), QLatin1String(c)));
    columns << (withRowMark ? QStringLiteral("S.") + QLatin1String(kItemRowColumn)
                            : QStringLiteral("CAST(NULL AS INTEGER)"));
    // Every bill of the range, with or without rows, by the period's index. A marked row
    // is the single-item row (place 0) or no concern of the calendar's; unmarked rows are
    // all read, the single-item row told among them. The rows by TP_PSALE_SUB_SINGLE,
    // which leaves the others out unread, else by IX_PSALE_SUB_ITEM.
    const QString rows = withRowMark && schema.singleRowIndex
        ? singleRowKey(QStringLiteral("S")) + QStringLiteral(" = M.MASTERBILLID")
        : withRowMark
        ? QStringLiteral("S.MASTERBILLID = M.MASTERBILLID AND (S.%1 = 0 OR S.%1 IS NULL)")
              .arg(QLatin1String(kItemRowColumn))
        : QStringLiteral("S.MASTERBILLID = M.MASTERBILLID");
    return SqlStatement(QStringLiteral("SELECT M.MASTERBILLID, M.INI_DATE, M.END_DATE, ")
        + columns.join(QLatin1Char(','))
        + QStringLiteral(" FROM PSALE_MASTER M LEFT JOIN PSALE_SUB S ON %1 WHERE M.INI_DATE "
                         "<= :LAST_DAY AND M.END_DATE >= :FIRST_DAY AND %2")
              .arg(rows, promotionBillCondition(QStringLiteral("M"))))
        .bind(QStringLiteral("LAST_DAY"), last)
        .bind(QStringLiteral("FIRST_DAY"), first);
}

int assignLanes(std::vector<CalendarBill> &bills)
{
    std::stable_sort(bills.begin(), bills.end(), [](const CalendarBill &a, const CalendarBill &b) {
        return std::tie(a.start, a.billId) < std::tie(b.start, b.billId);
    });
    std::vector<QString> laneEnds; // the last day taken on each lane
    for (CalendarBill &b : bills) {
        size_t lane = 0;
        while (lane < laneEnds.size() && !(laneEnds[lane] < b.start))
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(b.end);
        else
            laneEnds[lane] = b.end;
        b.lane = int(lane);
    }
    return int(laneEnds.size());
}

PromotionCalendar readPromotionCalendar(SqlConnection &connection, const QString &from,
    const QString &to, const SchemaStatus &schema, const BillAudiences &audiences)
{
    PromotionCalendar calendar;
    calendar.from = from;
    calendar.to = to;

    SqlQuery query(&connection);
    query.setStatement(calendarBillsSelect(from, to));
    QStringList inRange;
    QString first, last;
    for (query.open(); !query.eof(); query.next()) {
        const QString start = query.asString(1), end = query.asString(2);
        if (periodProblem(start, end))
            continue;
        inRange << query.asString(0);
        if (first.isEmpty() || start < first)
            first = start;
        if (last.isEmpty() || end > last)
            last = end;
    }
    query.close();
    if (inRange.isEmpty())
        return calendar;

    // Every bill meeting first..last: the range's and the others they may overlap.
    std::map<QString, ReadBill> bills;
    std::map<QString, std::map<QString, std::vector<StoredRow>>> rows; // bill, product
    const int width = int(psaleSubColumns().size()) + 1;
    std::vector<int> places;
    for (const char *c : kItemColumns)
        places.push_back(psaleSubColumnIndex(c));
    places.push_back(psaleSubColumnIndex(kItemRowColumn));
    const int markField = fieldOf(kItemRowColumn), startField = fieldOf("PINI_DATE"),
              endField = fieldOf("PEND_DATE"), stopField = fieldOf("STOP_SALE");
    query.setStatement(calendarRowsSelect(first, last, schema));
    ReadBill *b = nullptr; // the last row's bill: a bill's rows come together
    for (query.open(); !query.eof(); query.next()) {
        const QString billId = query.asString(0);
        if (!b || b->bill.billId != billId) {
            b = &bills[billId];
            if (b->bill.billId.isEmpty()) {
                b->bill.billId = billId;
                b->bill.start = query.asString(1);
                b->bill.end = query.asString(2);
            }
        }
        if (query.isNull(3))
            continue; // a bill without rows
        QString product = query.asString(3);
        // A marked single-item row says all (StoredItem takes it over any other row).
        if (!query.isNull(markField) && query.asInteger(markField) == 0) {
            b->products.push_back({ std::move(product),
                effectiveDates(query.asString(startField), query.asString(endField),
                    { b->bill.start, b->bill.end }),
                isRunning(query.asString(stopField)) });
            continue;
        }
        StoredRow row;
        row.values.resize(size_t(width));
        for (size_t i = 0; i < places.size(); ++i)
            if (!query.isNull(int(i) + 3))
                row.values[size_t(places[i])] = query.value(int(i) + 3);
        rows[billId][product].push_back(std::move(row));
    }
    query.close();

    for (auto &[billId, bill] : bills)
        bill.sortOut();
    for (auto &[billId, products] : rows) {
        ReadBill &bill = bills[billId];
        const size_t marked = bill.products.size();
        for (auto &[product, itemRows] : products) {
            if (bill.has(product))
                continue; // told by its marked single-item row
            const StoredItem item(std::move(itemRows));
            if (const StoredRow *single = item.single())
                bill.products.push_back({ product,
                    effectiveDates(single->text("PINI_DATE"), single->text("PEND_DATE"),
                        { bill.bill.start, bill.bill.end }),
                    isRunning(single->text("STOP_SALE")) });
        }
        if (bill.products.size() > marked)
            bill.sortOut();
    }
    for (auto &[billId, bill] : bills)
        for (const Product &p : bill.products)
            (p.running ? bill.bill.items : bill.bill.stopped) += 1;

    std::vector<const ReadBill *> valid;
    for (const auto &[id, bill] : bills)
        if (!periodProblem(bill.bill.start, bill.bill.end))
            valid.push_back(&bill);
    std::sort(valid.begin(), valid.end(), [](const ReadBill *x, const ReadBill *y) {
        return std::tie(x->bill.start, x->bill.billId) < std::tie(y->bill.start, y->bill.billId);
    });
    for (const QString &id : inRange) {
        const ReadBill &mine = bills[id];
        CalendarBill out = mine.bill;
        const DateRange period { out.start, out.end };
        for (const ReadBill *other : valid)
            if (other != &mine && overlaps(period, { other->bill.start, other->bill.end })
                && audiences.meet(id, other->bill.billId))
                out.overlaps.push_back({ other->bill.billId, sharedProducts(mine, *other) });
        calendar.bills.push_back(std::move(out));
    }
    calendar.lanes = assignLanes(calendar.bills);
    return calendar;
}
