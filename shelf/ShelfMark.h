#pragma once

#include "shelf/ShelfDue.h"

#include <QString>

class DatabaseCapabilities;
class SqlConnection;

// The shelf confirmed, product by product: a code scanned or typed (the product's
// number, barcode or second code) marks the newest printed tag of its line on the day's
// list hung, or its take-down done. Two workstations marking the same tag at once make
// one record: the second finds it done, without an error.

enum class ShelfMarkOutcome {
    Hung, // the waiting tag is now hung (older tags of the product count as replaced)
    TakenDown, // the product's tags are now taken down
    AlreadyDone, // hung or taken down already (here or on another workstation)
    NotPrinted, // on the list, but its tag is not printed yet
    NotOnList, // the product has nothing on the day's list
    NoSuchProduct, // the code names no product
};

struct ShelfMark
{
    QString code; // as given
    QString product; // the product it names ("" none)
    ShelfAction action = ShelfAction::None;
    ShelfMarkOutcome outcome = ShelfMarkOutcome::NoSuchProduct;

    // What it did, said plainly: "1001 新上 已上架", "不在本日清單: 4710088430014".
    QString text() const;
    // Marked now or before: the line is done.
    bool done() const;
};

// Marks the code's line of the day's list, in a transaction of its own (tried again
// after a conflict with another workstation). Throws DbError when the database refuses
// or is not upgraded (shelfRecordMissingMessage()).
// can: the database's capabilities, as the session holds them.
ShelfMark markShelf(SqlConnection &connection, const DatabaseCapabilities &can, const QString &day,
    const QString &code);
// The same, the capabilities read first.
ShelfMark markShelf(SqlConnection &connection, const QString &day, const QString &code);

// "ok", "taken-down", "already", "not-printed", "not-on-list", "no-such-product".
QString markOutcomeKey(ShelfMarkOutcome outcome);
