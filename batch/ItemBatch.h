#pragma once

#include "item/PromotionItem.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SqlConnection;
class SqlQuery;

// Writing many promotion items into one bill at once, all or nothing: what an import
// and a roll-forward apply. The bill is named, or is the period's bill of kind "B",
// opened with the next number when the period has none.

struct BatchTarget
{
    QString billId; // the bill; empty: the period's bill
    QString periodStart; // "YYYY/MM/DD": the period, when billId is empty
    QString periodEnd;
};

struct BatchOptions
{
    // Items whose product the bill already holds: replaced, or left as they are.
    bool replace = false;
    QString historyKind; // "import", "roll": the whole batch is one change; "" none
    bool withRowMark = false; // the rows carry TP_ITEM_ROW (the schema has it)
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;
    // For opening the period's bill: the date text of today, the site's prefix and
    // numbering mode (as the period bar opens a bill).
    QString today;
    QString billPrefix;
    int numberMode = 0;
    // Runs after each item is written, with its index (tests stop a batch in between).
    std::function<void(int item)> afterItem = {};
    // When given: asked in the write's transaction, with the bill locked, before
    // anything is written into a bill that existed (billId: the bill found); false
    // writes nothing (BatchResult::planChanged).
    std::function<bool(const QString &billId)> stillAsPlanned = {};
};

// The options a batch writes with at a site: today (this machine's date), the site's
// bill prefix and numbering mode, and history of that kind ("import", "roll") when
// recordHistory, else none. The window and tarn-promo both take theirs from here.
BatchOptions siteBatchOptions(
    const QString &billPrefix, int numberMode, bool recordHistory, const char *kind);

struct BatchResult
{
    QString billId;
    bool billCreated = false;
    int written = 0; // items written
    QStringList skipped; // products the bill already held, left as they were (no replace)
    bool planChanged = false; // stillAsPlanned said no: nothing was written
};

// What a bill holds at a moment, in one text that changes with any save, stop, resume
// or batch of its items (their count, newest KEYINTIME, how many rows are stopped);
// "" for no bill. A preview keeps it, to know at the write whether the bill changed.
QString billStateOf(SqlQuery &query, const QString &billId);

// Writes the items into the target in one transaction: every item's rows (its single
// row, selling units and buy-N rows, as ItemSave builds them) with the bill number and
// period of the target. An existing bill is locked first (its PSALE_MASTER row), so that
// saves, stops, resumes and other batches of the bill on any workstation wait; which
// products it holds is read under that lock. A period without a bill gets one numbered
// from the day's counter in the same transaction: a failure anywhere leaves no bill,
// no number taken, and no item written. Two workstations opening the same period at
// once: the second finds the first's bill and writes into it (its items skipped or
// replaced as asked). The rows of every item are built (the clock read) and checked
// before anything runs; their bill number and period are the target's. Rows the store would refuse
// (see ItemRow) are a DbError before anything is written.
BatchResult writeItemBatch(SqlConnection &connection, const BatchTarget &target,
    const std::vector<PromotionItem> &items, const BatchOptions &options);

// The products a bill holds (read on query, its text replaced).
QSet<QString> billProductNumbers(SqlQuery &query, const QString &billId);
