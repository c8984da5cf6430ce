#pragma once

#include "item/StoredItem.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class SqlQuery;

// The stored rows of a promotion item: every PSALE_SUB row of one product in one bill
// (the single-item row, one row per selling unit, one per buy-N pack).

// One PSALE_SUB row to insert: the parameters of itemInsertLines() by name, in the
// statement's order. Values are QString (text), qint64 (integer) or double (number).
// Rows carry the row mark TP_ITEM_ROW all or none (the marked insert is used when the
// first row has it). writeItem() refuses, before anything runs, a row that lacks one of
// the insert's parameters, names one twice or one the insert does not have, holds a value of any
// other type, or holds an infinite or NaN number.
struct ItemRow
{
    std::vector<std::pair<QString, QVariant>> params;

    // The value of a parameter, names compared without case (an invalid QVariant when
    // the row has none of that name).
    QVariant value(const QString &name) const;
    // Replaces the value of the parameter of that name, or appends it.
    void set(const QString &name, const QVariant &value);
    // Appends a parameter the row does not have yet (a row built column by column).
    void append(const QString &name, const QVariant &value) { params.emplace_back(name, value); }
};

// "INSERT INTO PSALE_SUB(...) VALUES (:MASTERBILLID, ...)", thirteen lines, 36
// parameters (PsaleSubColumns); with withRowMark the row mark TP_ITEM_ROW as a 37th.
QStringList itemInsertLines(bool withRowMark = false);
// The parameter names of itemInsertLines(withRowMark), in order.
QStringList itemInsertParamNames(bool withRowMark = false);
// "DELETE FROM PSALE_SUB" of every row of the item; both values bound (MASTERBILLID,
// PROD_ID).
SqlStatement itemDeleteLines(const QString &billId, const QString &productNumber);
// "UPDATE PSALE_SUB SET STOP_SALE = 'Y'" of every row of the item; both values bound.
SqlStatement stopItemLines(const QString &billId, const QString &productNumber);
// "UPDATE PSALE_SUB SET STOP_SALE = 'Y'" (stopped) or "'N'" of every row of an item, with
// the parameters MASTERBILLID and PROD_ID: a resume, and a whole bill's stop or resume.
QStringList stopFlagLines(bool stopped);
// "SELECT MASTERBILLID FROM PSALE_MASTER WHERE MASTERBILLID = :MASTERBILLID WITH LOCK":
// locks the bill's row in the transaction of a save, stop or resume.
SqlStatement itemLockLines(const QString &billId);
// Runs itemLockLines on query in the connection's open transaction: the bill's row is
// locked as it is fetched, so every row found is fetched. Returns whether the bill has one.
bool lockBillRow(SqlQuery &query, const QString &billId);

// Replaces the item's stored rows by rows, all or nothing: the delete (billId as
// given, productNumber as given: callers pass it trimmed) and every insert run in one
// transaction on the statements' connection (both statements share it), committed at
// the end. Any error rolls the whole save back and is passed on, so the stored item
// is exactly as before.
//
// Saves, stops and resumes of items of the same bill from any workstation are
// serialised: each first locks the bill's PSALE_MASTER row in its transaction
// (itemLockLines(); waiting as the connection's WaitOnLocks says) and a lock conflict,
// update conflict or deadlock rolls the attempt back and tries again (at most
// kItemStoreAttempts times, with a growing random pause), so that the stored item is
// always exactly one complete save. Waiting is bounded by the connection's lock
// time-out (ConnectionParams::lockTimeoutSeconds): a workstation that holds the bill
// for longer makes the attempt fail with billBusyMessage(), nothing written.
//
// A bill without a PSALE_MASTER row has nothing to lock: its saves still run all or
// nothing, but nothing serialises them. Two saves of an item new to such a bill can
// both insert their rows; two saves of a stored item collide on its rows, and the
// later one may fail with the engine's "cannot update erased record" (not retried).
//
// The rows are checked first (see ItemRow): a bad row is a DbError before anything
// runs. Every insert runs on insertQuery with the same text, prepared once; the delete
// runs on deleteQuery, and the bill's lock and the history on statements of their own.
//
// afterRow, when given, runs after each insert with the row's index (tests use it to
// stop a save between two inserts); it runs again for each row of a retried attempt.
//
// historyKind, when not empty ("save"), records the fields the save changes in
// TP_ITEM_HISTORY (HistoryWriter) in the same transaction: never a change without its
// history, nor history without its change. The database must have the history table.
//
// expected, when given, is the stored item as the caller read it: read again under the
// bill's lock, an item that differs from it (another workstation saved, stopped,
// resumed or removed it meanwhile) throws StoredItemChanged with the item as found, and
// nothing is written.
void writeItem(SqlQuery &deleteQuery, SqlQuery &insertQuery, const QString &billId,
    const QString &productNumber, const std::vector<ItemRow> &rows,
    const std::function<void(int row)> &afterRow = {}, const QString &historyKind = {},
    const StoredItem *expected = nullptr);
// The rows as the store would read them back: each row's values in the insert's order
// (the row mark last when the rows carry it).
StoredItem storedItemOf(const std::vector<ItemRow> &rows);

struct ChangeStamp;
class StoredItem;

// A save found the stored item other than the one it was told to expect (another
// workstation changed it since it was read): nothing was written. stored is the item
// as found, under the bill's lock.
struct StoredItemChanged
{
    StoredItem stored;
};

// Runs work in one transaction on query's connection with the bill's PSALE_MASTER row
// locked, serialised with saves, stops and resumes and tried again on conflicts as
// writeItem is, and commits; returns what work returns. The bill's change is posted
// (postBillChange) in the same transaction: writeItem, stopItem and resumeItem too. work runs
// afresh on each attempt. Any other error rolls everything back and is passed on.
int runOnLockedBill(SqlQuery &query, const QString &billId, const std::function<int()> &work);

// Refuses rows that writeItem would refuse (a DbError), before anything runs.
void checkItemRows(const std::vector<ItemRow> &rows);

// How replaceItemRows writes an item.
struct ItemRowsWrite
{
    // false: the item is known to have no rows yet (in a bill opened in the same
    // transaction): nothing to delete or to read before.
    bool mayExist = true;
    QString historyKind; // "" for no history
    const ChangeStamp *stamp = nullptr; // the change the history belongs to; a new one when null
    std::function<void(int row)> afterRow = {};
    // When given: the stored item as the caller last read it. Read again before the
    // delete; when it differs (sameStoredItem), StoredItemChanged is thrown instead of
    // writing anything.
    const StoredItem *expected = nullptr;
    // The item as stored, when the caller has read it in the same transaction: not read
    // again for its history.
    const StoredItem *before = nullptr;
};
// Replaces the item's rows by rows inside the connection's open transaction (no lock,
// no commit): the work of writeItem, for callers that write several items in one
// transaction under the bill's lock (runOnLockedBill). The three statements share one
// connection; historyQuery reads the item before and writes its history. Rows are not
// checked here (checkItemRows).
void replaceItemRows(SqlQuery &deleteQuery, SqlQuery &insertQuery, SqlQuery &historyQuery,
    const QString &billId, const QString &productNumber, const std::vector<ItemRow> &rows,
    const ItemRowsWrite &how);

// Sets STOP_SALE of every row of the item to "Y" (stopItemLines) or "N"
// (stopFlagLines), serialised with saves as writeItem is. Returns the rows changed.
// stopItem passes both values as given; resumeItem passes the bill number trimmed
// and the product number as given. A value longer than its column changes nothing.
// With recordHistory the changed STOP_SALE of each row goes to TP_ITEM_HISTORY in the
// same transaction (kind "stop" or "resume").
int stopItem(SqlQuery &query, const QString &billId, const QString &productNumber,
    bool recordHistory = false);
int resumeItem(SqlQuery &query, const QString &billId, const QString &productNumber,
    bool recordHistory = false);

// What a save, stop or resume says when another workstation held the bill for longer
// than the connection waits (its lock time-out): nothing was written.
QString billBusyMessage();

// How many times a save, stop or resume is tried when it keeps meeting conflicts.
constexpr int kItemStoreAttempts = 200;
// Conflicts that writeItem, stopItem and resumeItem of this process rolled back and
// tried again (figures of the concurrency tests).
qint64 itemStoreConflictRetries();
