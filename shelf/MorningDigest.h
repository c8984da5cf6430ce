#pragma once

#include "item/BillAudiences.h"
#include "item/Finding.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfRecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class DatabaseCapabilities;
class SqlConnection;

// The morning list of a day: the shelf's work of the day (the counts and the lines not
// done), the bills of kind "B" starting and ending within the next days with their item
// counts, the checks' errors of the bills running in those days, the changes on record
// since the previous day by kind and person, and the tags printed more than a day
// before and never hung.

struct DigestBill
{
    QString billId;
    QString start;
    QString end;
    int items = 0;
};

struct DigestChanges
{
    QString kind; // CHANGE_KIND: save, stop, resume, undo, import...
    QString who; // OS_USER
    int changes = 0; // distinct changes (CHANGE_ID)
};

// A store of a chain as head office's morning list shows it (read from the stores
// above this room, by the chain's board): whether it could be read, the bills late there
// (still not delivered on the day before they start, or after), the bills whose rows there
// do not match head office's version (不符, with the products), its tags not hung.
struct DigestStore
{
    QString code;
    QString name;
    QString reason; // why it could not be read ("" when it was)
    QStringList late; // bills
    struct Mismatch
    {
        QString bill;
        QStringList products;
    };
    std::vector<Mismatch> mismatches;
    int unhung = 0; // its tags printed and not hung for the day

    // Unreadable, a bill late or not matching, or tags not hung.
    bool needsWork() const;
};

// The chain's part of head office's morning list.
struct DigestChain
{
    QString reason; // why the stores were not read at all ("" when they were)
    std::vector<DigestStore> stores; // by code, every store of the chain

    bool needsWork() const;
};

struct MorningDigest
{
    QString date;
    int days = 7;
    ShelfDay shelf;
    std::vector<DigestBill> starting; // by start, then bill
    std::vector<DigestBill> ending; // by end, then bill
    std::vector<Finding> errors; // the errors of the bills running in those days
    std::vector<DigestChanges> changes; // by kind, then person
    std::vector<ShelfRecord> unhung; // printed before the previous day, never hung
    std::optional<DigestChain> chain; // at head office of a chain

    // Work left: shelf lines not done, errors, tags not hung, a store that needs work.
    bool pending() const;
    // The whole list as plain text, and as one self-contained HTML page.
    QString text() const;
    QString html() const;
};

// Reads the digest of day (a complete day) and the days after it. Throws DbError when
// the database refuses or is not upgraded (shelfRecordMissingMessage()). audiences: whom
// the bills are for, as their checks ask it (checkBill).
MorningDigest readMorningDigest(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &day, int days, const BillAudiences &audiences = {});
