#pragma once

#include "item/BillAudiences.h"

#include "db/SqlStatement.h"

#include <QString>
#include <QStringList>

#include <vector>

class SqlConnection;
struct SchemaStatus;

// The bills of kind "B" on a calendar: which bills run in a range of days, on which lane
// each is drawn, and which of them share running products on the same days.
//
// - A bill is in the range when its period meets it, both ends counted: a bill ending on
//   the range's first day is in it. Bills whose period is not two complete days, the
//   start not after the end (periodProblem), are left out.
// - Its item count is its running items (STOP_SALE "N"), stopped the others; an item is
//   one product of the bill, told by its single-item row (StoredItem).
// - For every other bill of kind "B" whose period overlaps its own (in the range or not),
//   the running products the two share with overlapping effective dates: the overlap
//   check's rule (ItemChecks: the item's own dates when both are complete, else its
//   bill's period, both ends counted). A pair of overlapping periods sharing nothing is
//   listed with 0.
// - Lanes: bills in the order of their start (then number), each on the lowest lane
//   whose bills all end before it starts, so that bills running on a common day never
//   share a lane.

struct CalendarOverlap
{
    QString billId;
    int products = 0; // running products shared on overlapping days
};

struct CalendarBill
{
    QString billId;
    QString start; // the period, "YYYY/MM/DD"
    QString end;
    int items = 0; // running items
    int stopped = 0;
    int lane = 0;
    std::vector<CalendarOverlap> overlaps; // by the other bill's start, then number

    // The products shared with other bills, all of them.
    int sharedProducts() const;
};

struct PromotionCalendar
{
    QString from;
    QString to;
    std::vector<CalendarBill> bills; // by start, then number
    int lanes = 0;

    // True when two bills of the range share a running product on overlapping days.
    bool hasSharedProducts() const;
    // The bill of that number, or nullptr.
    const CalendarBill *bill(const QString &billId) const;
};

// The statements readPromotionCalendar runs, in order: the bills meeting from..to, then
// the rows of the bills meeting first..last (the earliest start and the latest end of the
// first statement's bills) that may be single-item rows, with their periods: by the row
// mark and its index when the schema has them (SchemaStatus), else every row.
// The days are bound (FIRST_DAY, LAST_DAY).
SqlStatement calendarBillsSelect(const QString &from, const QString &to);
SqlStatement calendarRowsSelect(
    const QString &first, const QString &last, const SchemaStatus &schema);

// Reads the calendar of from..to (complete days, from not after to); schema: what the
// database has of the row mark and its index. At head office two bills overlap only when
// their audiences meet (BillAudiences: they may ring at one till); by default every bill
// meets every other. Throws DbError when the database refuses.
PromotionCalendar readPromotionCalendar(SqlConnection &connection, const QString &from,
    const QString &to, const SchemaStatus &schema, const BillAudiences &audiences = {});

// Gives each bill its lane (see above) and returns the number of lanes.
int assignLanes(std::vector<CalendarBill> &bills);
