#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class SqlQuery;
class StoredItem;
struct StoredRow;

// Every change the tool makes to a promotion item, field by field, with who made it and
// when: rows of TP_ITEM_HISTORY (a table of the tool's own, added by a schema upgrade
// step), written in the same transaction as the change itself by the item store.
//
// A row of the item is named by its kind: "item" (the single-item row), "unit N" (the
// selling unit of pack quantity N: PSALE_SUB does not keep a selling unit's own code)
// and "buyN N" (the buy-N row of N units). KEYINTIME, CHG_DATE and TP_ITEM_ROW, which
// every save writes anew, are not changes of a row that stays. Values are the texts of
// what is stored (numbers as their shortest text).
//
// On record (TP_ITEM_HISTORY), a field of a row that stays is one history row: ITEM_ROW,
// FIELD_NAME, OLD_VALUE, NEW_VALUE (null for null). A row added or removed as a whole is
// one history row too: FIELD_NAME "*ADDED" or "*REMOVED", OLD_VALUE and NEW_VALUE null,
// and ROW_VALUES (schema step 6) holding every column of the row but KEYINTIME (which a
// restored row gets anew) as a JSON object, column name to value (a text as a string, a
// number as a number, TP_ITEM_ROW included), a null column left out. That is what an
// undo puts back. Read back (readHistory), such a row is shown as the fields a clerk
// reads of it, each with the old or the new value empty, except what every new row of
// the tool holds (CHG_USER "SA", TIME_SALE "N", N_QTY 0, ...: the fresh values of
// PsaleSubColumns), KEYINTIME and CHG_DATE, and its bill and product, the history row's
// own: a field missing from such a row held that.

struct FieldChange
{
    QString row; // "item", "unit 6", "buyN 3"
    QString field; // the column, PSALE_PRICE
    QString oldValue;
    QString newValue;
    bool oldNull = false;
    bool newNull = false;
    // A row added or removed whole (field kRowAdded or kRowRemoved): its values as
    // ROW_VALUES holds them.
    QString rowValues;
};

// The FIELD_NAME of a row added whole, and of a row removed whole.
inline constexpr const char *kRowAdded = "*ADDED";
inline constexpr const char *kRowRemoved = "*REMOVED";
// The width of ROW_VALUES (characters): more than any row's values take.
inline constexpr int kRowValuesWidth = 4000;

// The item's rows by their name; a second row of the same name gets "#2" ("unit 6 #2").
std::map<QString, const StoredRow *> itemRowsByName(const StoredItem &item);
// Whether a change of the column is one: false for KEYINTIME and CHG_DATE.
bool recordedField(const char *column);

// The fields that differ between the item's rows before and after a change: each field
// of a row added or removed whole that says something (see above) with the old or the
// new value null.
std::vector<FieldChange> diffItem(const StoredItem &before, const StoredItem &after);
// The changes as they go on record: the fields of the rows that stay that differ, and one
// change (kRowAdded, kRowRemoved, with rowValues) per row added or removed whole.
std::vector<FieldChange> recordedChanges(const StoredItem &before, const StoredItem &after);

// A row's values as ROW_VALUES holds them, and back (false for a text that is not such
// a JSON object; a column of another name is left out, one not given is null).
QString encodeRowValues(const StoredRow &row);
bool decodeRowValues(const QString &text, StoredRow *row);

// Who makes the changes of this process: the operating system's account of the process
// (not an environment variable), and the host name.
struct ChangeAuthor
{
    QString osUser;
    QString workstation;
};
const ChangeAuthor &processAuthor();

// One change: its CHANGE_ID (from TP_CHANGE_SEQ) and the connection's database user.
struct ChangeStamp
{
    qint64 id = 0;
    QString dbUser;
    qint64 undoes = 0; // an undo: the change it takes back (UNDOES), else 0
};
// Takes a new change number on query's connection.
ChangeStamp newChange(SqlQuery &query);
// The change number was taken by this process (its own writes, committed or not).
bool changeOfThisProcess(qint64 changeId);

// Writes the changes of one item of kind ("save", "stop", "resume", "import", "roll",
// "undo")
// on query's connection, in its open transaction; the server's time is the
// connection's. They form a change of their own (a new CHANGE_ID), or belong to stamp
// when given: an import writes all its items as one change. Nothing is written for no
// changes.
void recordChanges(SqlQuery &query, const QString &kind, const QString &billId,
    const QString &productNumber, const std::vector<FieldChange> &changes,
    const ChangeStamp *stamp = nullptr);

struct HistoryEntry
{
    qint64 changeId = 0;
    QString when; // "YYYY/MM/DD hh:mm:ss", the server's clock
    QString osUser;
    QString workstation;
    QString dbUser;
    QString kind;
    QString billId;
    QString product;
    QString row;
    QString field;
    QString oldValue;
    QString newValue;
    qint64 undoes = 0; // an undo's entry: the change it took back
};

// The history of a bill, newest change first; product and since ("YYYY/MM/DD", the
// first day) narrow it when not empty. Entries after the skip newest: at most first of
// them when first > 0 (a long history is shown a page at a time), else all. A row added
// or removed whole gives its fields as entries (see above), in the order of their name.
std::vector<HistoryEntry> readHistory(SqlQuery &query, const QString &billId,
    const QString &productNumber = {}, const QString &since = {}, int first = 0, int skip = 0);

// The entries as CSV (RFC 4180, UTF-8 with a byte-order mark, CRLF): when, who,
// workstation, db_user, kind, product, row, field, old, new.
QByteArray historyCsv(const std::vector<HistoryEntry> &entries, bool byteOrderMark = true);

// The caption a clerk reads for a column ("促銷售價" for PSALE_PRICE), the column's name
// when it has none.
QString fieldCaption(const QString &field);
// How a clerk reads a row's name before a field's caption: "" for the item's own row,
// "包裝 6 ", "買N 3 ".
QString rowCaption(const QString &row);
// "促銷售價 77 → 66", "買N 3 新增", ...
QString changeText(const HistoryEntry &entry);
QString changeText(const FieldChange &change);
// What the kind says to a clerk: "undo" with the change it took back ("undo #12").
QString kindText(const HistoryEntry &entry);
