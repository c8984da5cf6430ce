#pragma once

#include "item/Finding.h"
#include "shelf/ShelfDay.h"
#include "shelf/ShelfRecord.h"

#include <QString>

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

    // Work left: shelf lines not done, errors, tags not hung.
    bool pending() const;
    // The whole list as plain text, and as one self-contained HTML page.
    QString text() const;
    QString html() const;
};

// Reads the digest of day (a complete day) and the days after it. Throws DbError when
// the database refuses or is not upgraded (shelfRecordMissingMessage()).
MorningDigest readMorningDigest(
    SqlConnection &connection, const DatabaseCapabilities &can, const QString &day, int days);
