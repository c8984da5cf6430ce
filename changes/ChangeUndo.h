#pragma once

#include "store/ItemDiff.h"

#include <QString>

#include <functional>
#include <vector>

class DatabaseCapabilities;
class SqlConnection;

// Taking one change of the history back (a save, a stop, a resume, an import, a roll,
// a bill stop, an undo): every item the change touched goes back to how it was just
// before it, planned first (each item's fate and the fields that go back), then written
// as one change of kind "undo" naming the change it takes back (UNDOES), all or nothing,
// in one transaction under the bill's lock.
//
// How an item goes back: its rows as stored now, with every change of the item from the
// undone one on taken back newest first: a field of a row that stayed gets its old value,
// a row the change added is removed, a row it removed comes back with every column its
// history row holds (ROW_VALUES) and a new KEYINTIME. A row that comes back takes its old
// place in the item (TP_ITEM_ROW); the rows that stayed keep their order around it. A
// null column is written as the tool writes one (an empty text, a zero). A row removed
// before the history held whole rows (schema step 6) comes back with the fields its
// history recorded and what every new row of the tool holds.
//
// Changed since: an item that a later change touched (any change of the same bill and
// product with a higher number) is skipped with the reason `changed-since`, naming the
// later changes, unless forced: then it goes back to its state before the undone change
// all the same (the later changes of the item are taken back too).

enum class UndoFate {
    Restored, // `restored`: its rows go back (fields, rows restored or removed)
    Removed, // `removed`: the change added the item to the bill: it is removed
    Skipped, // `skipped`: changed since, not forced (see reasons)
    Unchanged, // `unchanged`: it is already as it was before the change
};
// "restored", "removed", "skipped", "unchanged".
QString undoFateCode(UndoFate fate);
// "還原", "移除", "略過", "不變".
QString undoFateCaption(UndoFate fate);

// A change of the item later than the undone one.
struct LaterChange
{
    qint64 id = 0;
    QString kind;
    QString who; // the workstation's account
    QString when; // "YYYY/MM/DD hh:mm:ss"
};

struct UndoReason
{
    QString code; // "changed-since"
    QString text; // in words a clerk reads
    std::vector<LaterChange> changes; // changed-since: the later changes
};

struct UndoItem
{
    QString billId;
    QString product;
    UndoFate fate = UndoFate::Unchanged;
    bool forced = false; // changed since, and going back all the same
    std::vector<UndoReason> reasons;
    // The fields that go back: oldValue what the item holds now, newValue what it gets.
    std::vector<FieldChange> fields;
};

struct UndoPlan
{
    qint64 change = 0; // the change taken back
    QString kind; // its kind
    QString problem; // nothing can be written: no such change, already undone...
    std::vector<UndoItem> items; // by bill and product
    qint64 undoChange = 0; // once applied: the undo's change number; 0 when nothing written

    int count(UndoFate fate) const;
};

// What is refused before anything is planned or written.
QString alreadyUndoneMessage(); // "此異動已還原"
QString noSuchChangeMessage(qint64 change);

// The plan of taking change back, read on connection (no lock, nothing written).
UndoPlan planUndo(
    SqlConnection &connection, const DatabaseCapabilities &can, qint64 change, bool force);

// Plans again under the lock of the change's bills and writes the plan's restored and
// removed items as one change of kind "undo", in one transaction (runOnLockedBill):
// anything the database refuses rolls it all back and is passed on (DbError). A change
// found undone by then (another workstation was quicker) writes nothing: the plan says
// so in its problem. Returns the plan as written. afterItem, when given, runs after each
// item written, with its index (tests stop an undo in the middle).
UndoPlan applyUndo(SqlConnection &connection, const DatabaseCapabilities &can, qint64 change,
    bool force, const std::function<void(int item)> &afterItem = {});
