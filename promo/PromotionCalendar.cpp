/*
 * Builds a calendar of the kind-B promotion bills whose periods meet a date range. For each bill
 * it gives the count of running and stopped items, the number of running products it shares in
 * time with each bill it overlaps, and a lane for drawing it. readPromotionCalendar reads the
 * range's bills first, then in one joined read every bill meeting the span from their earliest
 * start to their latest end, so bills outside the range are counted too. A product's dates and
 * state come from its single-item row. assignLanes then orders the bills and puts bills with no
 * day in common on shared lanes.
 */
#include "promo/PromotionCalendar.h"

#include "promo/ItemChecks.h"
#include "promo/Period.h"
#include "promo/PsaleSubColumns.h"
#include "promo/StoredItem.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// The columns that tell an item's single-item row apart (StoredItem) and carry its dates
// and state, read after the bill's number and period.
const char *const kItemColumns[] = { "PROD_ID", "PROD_NAME", "TEMPPRODID", "PACK_QTY", "KEYINTIME",
    "V_NAME", "PLIMIT_QTY", "PINI_DATE", "PEND_DATE", "STOP_SALE" };

// The field of a column of kItemColumns in calendarRowsSelect's rows (after the bill's
// number and period); the row mark's after them all.
int fieldOf(const char *column)
{
    // The loop stops at the column's index, or at the count (10) when the name is absent. The 3
    // skips MASTERBILLID, INI_DATE and END_DATE. So "PROD_ID" gives 3, "STOP_SALE" gives 12, and
    // any other name, the row mark included, gives 13: the field calendarRowsSelect appends last.
    int i = 0;
    while (i < int(std::size(kItemColumns)) && qstrcmp(kItemColumns[i], column) != 0)
        ++i;
    return 3 + i;
}

// A name not in psaleSubColumns gets columns.size(), the extra slot that readPromotionCalendar's
// width of size + 1 keeps for the row mark.
int placeOf(const char *column)
{
    const auto columns = psaleSubColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (qstrcmp(columns[i].name, column) == 0)
            return int(i);
    return int(columns.size()); // the row mark
}

// A product's effective dates in one bill, and whether its item is running (STOP_SALE 'N').
struct Product
{
    DateRange dates;
    bool running = false;
};

// A product is entered only once, from the first single-item row that describes it.
struct ReadBill
{
    CalendarBill bill;
    QHash<QString, Product> products;
};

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

QString calendarBillsSelect(const QString &from, const QString &to)
{
    // A period meets from..to when it starts no later than to and ends no earlier than from; both
    // ends are inclusive.
    return QStringLiteral("SELECT MASTERBILLID, INI_DATE, END_DATE FROM PSALE_MASTER "
                          "WHERE INI_DATE <= %1 AND END_DATE >= %2 AND BILL_KIND = 'B'")
        .arg(sqlQuote(to), sqlQuote(from));
}

QString calendarRowsSelect(const QString &first, const QString &last, bool withRowMark)
{
    QStringList columns;
    for (const char *c : kItemColumns)
        columns << QStringLiteral("S.") + QLatin1String(c);
    // Without the mark column, a NULL integer keeps the field count the same, so the mark is
    // always field 13 and reads as null.
    columns << (withRowMark ? QStringLiteral("S.") + QLatin1String(kItemRowColumn)
                            : QStringLiteral("CAST(NULL AS INTEGER)"));
    // Every bill of the range, with or without rows, by the period's index; its rows by
    // IX_PSALE_SUB_ITEM. A marked row is the single-item row (place 0) or no concern of
    // the calendar's; unmarked rows are all read, the single-item row told among them.
    return QStringLiteral("SELECT M.MASTERBILLID, M.INI_DATE, M.END_DATE, ")
        + columns.join(QLatin1Char(','))
        + QStringLiteral(" FROM PSALE_MASTER M LEFT JOIN PSALE_SUB S ON S.MASTERBILLID = "
                         "M.MASTERBILLID%3 WHERE M.INI_DATE <= %1 AND M.END_DATE >= %2 AND "
                         "M.BILL_KIND = 'B'")
              .arg(sqlQuote(last), sqlQuote(first),
                  withRowMark ? QStringLiteral(" AND (S.%1 = 0 OR S.%1 IS NULL)")
                                    .arg(QLatin1String(kItemRowColumn))
                              : QString());
}

int assignLanes(std::vector<CalendarBill> &bills)
{
    std::stable_sort(bills.begin(), bills.end(), [](const CalendarBill &a, const CalendarBill &b) {
        return std::tie(a.start, a.billId) < std::tie(b.start, b.billId);
    });
    std::vector<QString> laneEnds; // the last day taken on each lane
    for (CalendarBill &b : bills) {
        size_t lane = 0;
        // A lane is free only when its last day is strictly before the bill's start. Example: A
        // 0101–0110 takes lane 0 and B 0105–0120 takes lane 1. A C starting 0110 opens lane 2,
        // while a C starting 0111 reuses lane 0.
        while (lane < laneEnds.size() && !(laneEnds[lane] < b.start))
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(b.end);
        else
            laneEnds[lane] = b.end;
        b.lane = int(lane);
    }
    // The number of lanes used; 0 when there are no bills.
    return int(laneEnds.size());
}

PromotionCalendar readPromotionCalendar(
    SqlConnection &connection, const QString &from, const QString &to, bool withRowMark)
{
    PromotionCalendar calendar;
    calendar.from = from;
    calendar.to = to;

    SqlQuery query(&connection);
    query.setText(calendarBillsSelect(from, to));
    QStringList inRange;
    QString first, last;
    for (query.open(); !query.eof(); query.next()) {
        const QString start = query.asString(1), end = query.asString(2);
        // A bill whose period fails periodProblem is left out of both the calendar and the span.
        if (periodProblem(start, end))
            continue;
        inRange << query.asString(0);
        // first and last become the earliest start and latest end among the valid bills in range.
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
    // One slot for each PSALE_SUB column plus one for the row mark.
    const int width = int(psaleSubColumns().size()) + 1;
    std::vector<int> places;
    for (const char *c : kItemColumns)
        places.push_back(placeOf(c));
    places.push_back(placeOf(kItemRowColumn));
    query.setText(calendarRowsSelect(first, last, withRowMark));
    for (query.open(); !query.eof(); query.next()) {
        const QString billId = query.asString(0);
        ReadBill &b = bills[billId];
        // A new map entry has an empty id, so the bill's number and period are taken from its
        // first row only.
        if (b.bill.billId.isEmpty()) {
            b.bill.billId = billId;
            b.bill.start = query.asString(1);
            b.bill.end = query.asString(2);
        }
        // The left join gives a bill with no rows a single row whose item fields are all null.
        if (query.isNull(3))
            continue; // a bill without rows
        const QString product = query.asString(3);
        // A marked single-item row says all (StoredItem takes it over any other row).
        const int markField = fieldOf(kItemRowColumn);
        // Only a mark of 0 means the single-item row. The first such row of a product counts it,
        // and later ones are dropped.
        if (!query.isNull(markField) && query.asInteger(markField) == 0) {
            if (!b.products.contains(product)) {
                PromotionItem dates;
                dates.periodStart = b.bill.start;
                dates.periodEnd = b.bill.end;
                dates.itemStart = query.asString(fieldOf("PINI_DATE"));
                dates.itemEnd = query.asString(fieldOf("PEND_DATE"));
                const bool running = query.asString(fieldOf("STOP_SALE")) == QLatin1String("N");
                (running ? b.bill.items : b.bill.stopped) += 1;
                b.products.insert(product, { effectiveDates(dates), running });
            }
            continue;
        }
        if (b.products.contains(product))
            continue; // a pack row of an item told already by its marked single-item row
        StoredRow row;
        row.values.resize(size_t(width));
        // Fields from 3 onward follow kItemColumns and then the row mark, in the same order as
        // places. A null field leaves its slot empty.
        for (size_t i = 0; i < places.size(); ++i)
            if (!query.isNull(int(i) + 3))
                row.values[size_t(places[i])] = query.value(int(i) + 3);
        rows[billId][product].push_back(std::move(row));
    }
    query.close();

    // A product's unmarked rows may be read before its marked row, so products already described
    // by a marked row are skipped here too.
    for (auto &[billId, products] : rows) {
        ReadBill &b = bills[billId];
        for (auto &[product, itemRows] : products) {
            if (b.products.contains(product))
                continue; // told by its marked single-item row
            const StoredItem item(std::move(itemRows));
            const StoredRow *single = item.single();
            // A product with no single-item row among its rows is neither counted nor compared.
            if (!single)
                continue;
            PromotionItem dates;
            dates.periodStart = b.bill.start;
            dates.periodEnd = b.bill.end;
            dates.itemStart = single->text("PINI_DATE");
            dates.itemEnd = single->text("PEND_DATE");
            const bool running = single->text("STOP_SALE") == QLatin1String("N");
            (running ? b.bill.items : b.bill.stopped) += 1;
            b.products.insert(product, { effectiveDates(dates), running });
        }
    }

    // Overlap candidates are all read bills with a sound period, ordered by start then id; each
    // bill's overlaps follow that order.
    std::vector<const ReadBill *> valid;
    for (const auto &[id, b] : bills)
        if (!periodProblem(b.bill.start, b.bill.end))
            valid.push_back(&b);
    std::sort(valid.begin(), valid.end(), [](const ReadBill *a, const ReadBill *b) {
        return std::tie(a->bill.start, a->bill.billId) < std::tie(b->bill.start, b->bill.billId);
    });
    for (const QString &id : inRange) {
        const ReadBill &mine = bills[id];
        CalendarBill out = mine.bill;
        const DateRange period { out.start, out.end };
        for (const ReadBill *other : valid) {
            // Every overlapping bill gets an entry, even when no product is shared.
            if (other == &mine || !overlaps(period, { other->bill.start, other->bill.end }))
                continue;
            // Count from the smaller bill's products.
            const ReadBill &small = mine.products.size() <= other->products.size() ? mine : *other;
            const ReadBill &large = &small == &mine ? *other : mine;
            int shared = 0;
            // A product counts only when it is running with valid dates in both bills and those
            // dates overlap. Walking the smaller hash limits the lookups to the smaller bill's
            // products.
            for (auto p = small.products.cbegin(); p != small.products.cend(); ++p) {
                if (!p->running || !p->dates.valid())
                    continue;
                const auto q = large.products.constFind(p.key());
                if (q != large.products.cend() && q->running && q->dates.valid()
                    && overlaps(p->dates, q->dates))
                    ++shared;
            }
            out.overlaps.push_back({ other->bill.billId, shared });
        }
        calendar.bills.push_back(std::move(out));
    }
    // assignLanes also re-sorts the bills by start and id. Until then they follow the first read's
    // order.
    calendar.lanes = assignLanes(calendar.bills);
    return calendar;
}
