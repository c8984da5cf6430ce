#pragma once

#include "item/Finding.h"
#include "item/ItemChecks.h"
#include "item/PromotionItem.h"
#include "item/StoredItem.h"

#include <QString>
#include <QStringList>

#include <vector>

class SqlConnection;
class SqlQuery;

// The checks of a whole bill: every item of the bill, read in a few statements, checked
// as the window checks one item (ItemChecks), against today's regular prices of its
// product and packs and against every other running bill of kind "B".

struct BillCheck
{
    QString billId;
    QString periodStart;
    QString periodEnd;
    int items = 0;
    std::vector<Finding> findings; // item by item in product order, overlaps first
};

// Checks every item of the bill (a stopped item's values, but no overlap for it; at head
// office no overlap with a bill whose stores do not meet its own: audiences). Throws
// DbError when the bill does not exist (the message says so) or the database refuses.
BillCheck checkBill(SqlConnection &connection, const QString &billId, bool withRowMark,
    const BillAudiences &audiences = {});

// The statements of checkBill, in the order it runs them: the bill's period, its rows,
// its products' prices, their packs, the same products in other running bills. The
// bill's products are read first (IX_PSALE_SUB_ITEM), each product's rows elsewhere by
// TP_PSALE_SUB_PRODUCT. reach: the days the bill's running items run on, first to last;
// another bill's rows are read only when they may run on one of them (their bill's
// period, or the row's own dates, meets the reach: every row of an item carries the
// item's own dates), and none when reach is not valid (no item has valid dates: none can
// overlap).
QList<SqlStatement> billCheckStatements(
    const QString &billId, bool withRowMark, const DateRange &reach);

// The message of a bill number that names no bill.
QString noSuchBillMessage(const QString &billId);
