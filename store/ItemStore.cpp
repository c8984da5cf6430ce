/*
 * Writes a promotion item's PSALE_SUB rows in one transaction with the bill locked, and stops or
 * resumes an item the same way. writeItem checks the rows before any transaction, then runLocked
 * opens a transaction, locks the bill's PSALE_MASTER row, runs replaceItemRows (optional read and
 * compare, delete, insert every row, optional history), posts the bill's change and commits.
 * stopItem and resumeItem run their UPDATE through the same runLocked, with recordedChange adding
 * history. A lock conflict rolls the attempt back and runs the whole work again; the process-wide
 * retry counter is the only shared state.
 */
#include "store/ItemStore.h"

#include "store/ChangeEvents.h"
#include "store/HistoryWriter.h"
#include "store/ItemDiff.h"
#include "store/ItemMerge.h"
#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"
#include "item/StoredItem.h"

#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"
#include "db/Transactions.h"

#include <QElapsedTimer>
#include <QSet>

#include <atomic>
#include <cmath>

namespace {

// Counts conflict retries for the whole process; relaxed order is enough because it is only read
// as a figure and orders no other data.
std::atomic<qint64> g_conflictRetries { 0 };

// Runs work in one transaction on query's connection after locking the bill, and
// commits. A conflict with another workstation rolls back and runs everything again
// (bounded); any other error rolls back and is passed on.
template<typename Work> int runLocked(SqlQuery &query, const QString &billId, Work work)
{
    // Without a connection nothing is started: the error comes before any transaction.
    SqlConnection *connection = query.connection();
    if (!connection)
        throw DbError(QStringLiteral("The promotion item statements have no connection"));
    // Example: a 10-second lock time-out gives a wait limit of 9750 ms; without WaitOnLocks or
    // with a time-out of 0 the limit is -1, and conflicts are only retried by count.
    const ConnectionParams &params = connection->params();
    // Waiting as long as the lock time-out allows and still meeting the other
    // transaction means that another workstation keeps the bill: the engine reports it
    // as a deadlock or a conflict, not always as a time-out.
    const qint64 waitLimitMs = params.waitOnLocks && params.lockTimeoutSeconds > 0
        ? qint64(params.lockTimeoutSeconds) * 1000 - 250
        : -1;
    // The loop ends only by return or throw: with kItemStoreAttempts = 200, the 200th conflict is
    // thrown on.
    for (int attempt = 1;; ++attempt) {
        // A transaction left open on the connection would otherwise carry this one.
        rollbackQuietly(*connection);
        // Restarted on each attempt, so the busy check measures one attempt's wait, not the total
        // over retries.
        QElapsedTimer waited;
        waited.start();
        connection->startTransaction(1, TransIsolation::ReadCommitted);
        try {
            // The lock on a statement of its own: query keeps the one job it was given.
            SqlQuery lock(connection);
            // The result is not checked: a bill without a PSALE_MASTER row still runs work, only
            // unserialised.
            lockBillRow(lock, billId);
            // work runs again on every attempt, so it must not rely on anything a rolled-back
            // attempt did.
            const int result = work();
            // Other workstations hear of it when it commits, not before.
            SqlQuery post(connection);
            // Posted inside the transaction so that it commits or rolls back together with the
            // change.
            postBillChange(post, billId);
            connection->commit();
            return result;
        } catch (const DbError &e) {
            rollbackQuietly(*connection);
            // Example with a 10-second time-out: a conflict after 9.8 s of waiting becomes the
            // busy message (statement and GDS code kept); a conflict after 2 s is retried.
            if (isLockTimeout(e)
                || (isLockConflict(e) && waitLimitMs >= 0 && waited.elapsed() >= waitLimitMs))
                throw DbError(billBusyMessage(), e.statement(), e.gdsCode());
            // Errors that are not conflicts, and the conflict of the last attempt, are thrown on
            // unchanged.
            if (!isLockConflict(e) || attempt >= kItemStoreAttempts)
                throw;
            g_conflictRetries.fetch_add(1, std::memory_order_relaxed);
            // The pause depends on the attempt number, then the next attempt starts with a fresh
            // transaction.
            conflictBackOff(attempt);
        } catch (...) {
            // Anything that is not a DbError, such as StoredItemChanged from replaceItemRows,
            // rolls back and is thrown on without a retry.
            rollbackQuietly(*connection);
            throw;
        }
    }
}

// Runs change on the item in the open transaction and, with record, puts the fields it
// changed on record as a change of kind, read before and after on a statement of its own.
template<typename Change>
int recordedChange(SqlQuery &query, bool record, const QString &kind, const QString &billId,
    const QString &productNumber, Change change)
{
    // Without history the change runs alone, with no reads before or after.
    if (!record)
        return change();
    SqlQuery history(query.connection());
    // Read in the same transaction just before the change, so the recorded difference holds only
    // this change.
    const StoredItem before = loadStoredItem(history, billId, productNumber, true);
    const int changed = change();
    HistoryWriter::record(history, kind, billId, productNumber,
        ItemDiff::recorded(before, loadStoredItem(history, billId, productNumber, true)));
    return changed;
}

enum class ValueKind { Text, Integer, Number, Unsupported };

ValueKind kindOf(const QVariant &v)
{
    // A QString is Text, qint64 Integer, double Number; bool, dates or an invalid QVariant are
    // Unsupported, which checkRows refuses and bindRow skips.
    switch (v.typeId()) {
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Number;
    default:
        return ValueKind::Unsupported;
    }
}

// Every row carries each insert parameter exactly once, as a text, a whole number or a
// finite number; checked before anything runs, so that a bad row never starts a save.
// The rows carry the row mark (TP_ITEM_ROW) all or none: true when they do.
bool rowsMarked(const std::vector<ItemRow> &rows)
{
    // The first row decides; an empty list counts as unmarked.
    return !rows.empty() && rows.front().value(QLatin1String(kItemRowColumn)).isValid();
}

void checkRows(const std::vector<ItemRow> &rows)
{
    const bool marked = rowsMarked(rows);
    // Built once per process and indexed by the bool: 0 for the unmarked insert, 1 for the marked
    // one.
    static const QStringList allNames[2]
        = { itemInsertParamNames(false), itemInsertParamNames(true) };
    static const QSet<QString> allKnown[2]
        = { QSet<QString>(allNames[0].begin(), allNames[0].end()),
              QSet<QString>(allNames[1].begin(), allNames[1].end()) };
    const QStringList &names = allNames[marked];
    const QSet<QString> &known = allKnown[marked];
    QSet<QString> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ItemRow &row = rows[i];
        // Cleared for each row, so a duplicate is only a name given twice within one row.
        seen.clear();
        for (const auto &[name, value] : row.params) {
            // Upper-cased so that names differing only in case count as one parameter, as
            // ItemRow::value finds them.
            const QString key = name.toUpper();
            const auto where = [&] {
                return QStringLiteral("Promotion item row %1, parameter %2").arg(i + 1).arg(name);
            };
            if (!known.contains(key))
                throw DbError(where() + QStringLiteral(": the insert has no such parameter"));
            if (seen.contains(key))
                throw DbError(where() + QStringLiteral(": given twice"));
            seen.insert(key);
            const ValueKind kind = kindOf(value);
            if (kind == ValueKind::Unsupported)
                throw DbError(where() + QStringLiteral(": not a text or a number"));
            // Only Double and Float values are tested: NaN or infinity is refused; integers cannot
            // be infinite.
            if (kind == ValueKind::Number && !std::isfinite(value.toDouble()))
                throw DbError(where() + QStringLiteral(": not a finite number"));
        }
        // This keeps the mark all or none: if the first row is marked, a later row without
        // TP_ITEM_ROW fails here; if it is not, a later row with TP_ITEM_ROW fails as an unknown
        // parameter.
        for (const QString &name : names) {
            if (!seen.contains(name))
                throw DbError(QStringLiteral("Promotion item row %1: no value for parameter %2")
                                  .arg(i + 1)
                                  .arg(name));
        }
    }
}

void bindRow(SqlQuery &query, const ItemRow &row)
{
    // Cleared so that no value of the previous row stays bound.
    query.clearParams();
    for (const auto &[name, value] : row.params) {
        switch (kindOf(value)) {
        case ValueKind::Text:
            query.setParamText(name, value.toString());
            break;
        case ValueKind::Integer:
            query.setParamInteger(name, value.toLongLong());
            break;
        case ValueKind::Number:
            query.setParamNumber(name, value.toDouble());
            break;
        case ValueKind::Unsupported:
            break; // refused by checkRows()
        }
    }
}

} // namespace

QVariant ItemRow::value(const QString &name) const
{
    // Linear search; the first name that matches without case wins, an invalid QVariant when none
    // does.
    for (const auto &p : params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

// A match keeps its place and its spelling and only takes the new value; otherwise the name goes
// at the end.
void ItemRow::set(const QString &name, const QVariant &value)
{
    for (auto &p : params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params.emplace_back(name, value);
}

QStringList itemInsertLines(bool withRowMark)
{
    return psaleSubInsertLines(withRowMark);
}

QStringList itemInsertParamNames(bool withRowMark)
{
    return psaleSubInsertParamNames(withRowMark);
}

SqlStatement itemDeleteLines(const QString &billId, const QString &productNumber)
{
    // Both values are bound as given, not trimmed.
    return SqlStatement({ QStringLiteral("DELETE FROM PSALE_SUB "),
                            QStringLiteral("  WHERE MASTERBILLID = :MASTERBILLID"),
                            QStringLiteral("  and PROD_ID = :PROD_ID") })
        .bind(QStringLiteral("MASTERBILLID"), billId)
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

SqlStatement stopItemLines(const QString &billId, const QString &productNumber)
{
    // The stop flag is written into the text through stopFlag(true); only the bill and product are
    // parameters.
    return SqlStatement(
        { QStringLiteral("UPDATE PSALE_SUB SET STOP_SALE = '%1' ").arg(stopFlag(true)),
            QStringLiteral(" WHERE MASTERBILLID = :MASTERBILLID"),
            QStringLiteral(" AND PROD_ID = :PROD_ID") })
        .bind(QStringLiteral("MASTERBILLID"), billId)
        .bind(QStringLiteral("PROD_ID"), productNumber);
}

QStringList stopFlagLines(bool stopped)
{
    return { QStringLiteral("UPDATE PSALE_SUB "),
        QStringLiteral(" SET STOP_SALE = '%1' ").arg(stopFlag(stopped)),
        QStringLiteral(" WHERE MASTERBILLID = :MASTERBILLID "),
        QStringLiteral(" AND PROD_ID = :PROD_ID ") };
}

SqlStatement itemLockLines(const QString &billId)
{
    return SqlStatement(
        { QStringLiteral("SELECT MASTERBILLID FROM PSALE_MASTER "),
            QStringLiteral(" WHERE MASTERBILLID = :MASTERBILLID"), QStringLiteral(" WITH LOCK") })
        .bind(QStringLiteral("MASTERBILLID"), billId);
}

void checkItemRows(const std::vector<ItemRow> &rows)
{
    checkRows(rows);
}

void replaceItemRows(SqlQuery &deleteQuery, SqlQuery &insertQuery, SqlQuery &historyQuery,
    const QString &billId, const QString &productNumber, const std::vector<ItemRow> &rows,
    const ItemRowsWrite &how)
{
    // History is recorded only for a non-empty kind.
    const bool record = !how.historyKind.isEmpty();
    // The item as it was, read on a statement of its own: historyQuery keeps its insert
    // prepared from one item to the next.
    SqlQuery reading(historyQuery.connection());
    // The item is read only when history or the expected check needs it, and never when it cannot
    // exist yet; then before stays an empty StoredItem.
    const bool readBefore = (record || how.expected) && how.mayExist;
    const StoredItem before = !readBefore ? StoredItem()
        : how.before                      ? *how.before
                     : loadStoredItem(reading, billId, productNumber, record || rowsMarked(rows));
    // Compared before the delete, so a mismatch writes nothing; the throw leaves runLocked through
    // its catch-all, which rolls back.
    if (how.expected && !sameStoredItem(before, *how.expected))
        throw StoredItemChanged { before };
    if (how.mayExist) {
        deleteQuery.setStatement(itemDeleteLines(billId, productNumber));
        deleteQuery.execute();
    }
    // The same text keeps the insert prepared: one prepare for every row and save.
    const QStringList insertLines = itemInsertLines(rowsMarked(rows));
    // Rebuilt only when the text differs, for example when marked rows follow unmarked ones, so
    // the insert stays prepared across rows and saves.
    if (insertQuery.lines() != insertLines) {
        insertQuery.clear();
        for (const QString &line : insertLines)
            insertQuery.addLine(line);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        bindRow(insertQuery, rows[i]);
        insertQuery.execute();
        // The 0-based index is reported after that row's insert has run.
        if (how.afterRow)
            how.afterRow(int(i));
    }
    if (record)
        HistoryWriter::record(historyQuery, how.historyKind, billId, productNumber,
            ItemDiff::recorded(before, storedItemOf(rows)), how.stamp);
}

StoredItem storedItemOf(const std::vector<ItemRow> &rows)
{
    std::vector<StoredRow> written;
    // Always the marked names: for unmarked rows the TP_ITEM_ROW lookup yields an invalid QVariant
    // in the last place.
    static const QStringList names = itemInsertParamNames(true);
    for (const ItemRow &row : rows) {
        StoredRow r;
        r.values.reserve(size_t(names.size()));
        for (qsizetype k = 0; k < names.size(); ++k) {
            // A row built column by column holds them in the insert's order.
            const size_t at = size_t(k);
            // Fast path: when params[k] has exactly the k-th name (case counts), it is taken
            // directly; otherwise the case-blind search finds it wherever it is.
            r.values.push_back(at < row.params.size() && row.params[at].first == names[k]
                    ? row.params[at].second
                    : row.value(names[k]));
        }
        written.push_back(std::move(r));
    }
    return StoredItem(std::move(written));
}

bool lockBillRow(SqlQuery &query, const QString &billId)
{
    query.setStatement(itemLockLines(billId));
    query.open();
    bool found = false;
    // Every row is fetched so that the lock is taken; found is true once at least one row arrives.
    while (!query.eof()) {
        found = true;
        query.next();
    }
    query.close();
    return found;
}

int runOnLockedBill(SqlQuery &query, const QString &billId, const std::function<int()> &work)
{
    return runLocked(query, billId, work);
}

void writeItem(SqlQuery &deleteQuery, SqlQuery &insertQuery, const QString &billId,
    const QString &productNumber, const std::vector<ItemRow> &rows,
    const std::function<void(int row)> &afterRow, const QString &historyKind,
    const StoredItem *expected)
{
    // The shared connection is checked before the rows, and both happen before any transaction.
    if (!deleteQuery.connection() || insertQuery.connection() != deleteQuery.connection())
        throw DbError(QStringLiteral("The delete and the insert of a promotion item must run "
                                     "on one connection"));
    checkRows(rows);
    runLocked(deleteQuery, billId, [&] {
        // A new history statement for each attempt, on the same connection as the delete.
        SqlQuery history(deleteQuery.connection());
        ItemRowsWrite how;
        how.historyKind = historyKind;
        how.afterRow = afterRow;
        how.expected = expected;
        replaceItemRows(deleteQuery, insertQuery, history, billId, productNumber, rows, how);
        // The row count is the lambda's result; writeItem discards it.
        return int(rows.size());
    });
}

int stopItem(
    SqlQuery &query, const QString &billId, const QString &productNumber, bool recordHistory)
{
    // The statement is set inside the work, so each attempt starts from it again.
    return runLocked(query, billId, [&] {
        query.setStatement(stopItemLines(billId, productNumber));
        return recordedChange(query, recordHistory, QStringLiteral("stop"), billId, productNumber,
            [&] { return query.execute(); });
    });
}

int resumeItem(
    SqlQuery &query, const QString &billId, const QString &productNumber, bool recordHistory)
{
    // The trimmed bill number serves the lock, the update and the history alike; the product
    // number is passed as given.
    const QString bill = billId.trimmed();
    return runLocked(query, bill, [&] {
        // The text and both parameters are rebuilt on every attempt.
        query.clear();
        for (const QString &line : stopFlagLines(false))
            query.addLine(line);
        query.setParamText(QStringLiteral("MASTERBILLID"), bill);
        query.setParamText(QStringLiteral("PROD_ID"), productNumber);
        return recordedChange(query, recordHistory, QStringLiteral("resume"), bill, productNumber,
            [&] { return query.execute(); });
    });
}

QString billBusyMessage()
{
    return QStringLiteral("其他工作站正在處理此促銷單, 請稍後再試一次..!");
}

qint64 itemStoreConflictRetries()
{
    return g_conflictRetries.load(std::memory_order_relaxed);
}
