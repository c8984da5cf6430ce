#pragma once

#include "shelf/TagFace.h"

#include <QString>
#include <QStringList>

class SqlConnection;
class SqlQuery;

// The record of the tags on the shelf, TP_SHELF_TAG (schema step 9): one row per tag
// printed, with what it shows, when, by whom, on which workstation and to which printer
// or file it was printed, when and by whom it was hung, and when and by whom it was
// taken down (or replaced by a newer tag of the product). Its columns are declared once,
// here: the schema step, the reads and the writes all take them from here.

struct ShelfRecord
{
    qint64 id = 0; // TAG_ID, from TP_SHELF_TAG_SEQ: a later print has a larger one
    QString product; // PROD_ID
    TagFace face; // MASTERBILLID and the TAG_ texts
    QString forDate; // FOR_DATE: the day of the list it was printed for ("" a bill's print)
    QString action; // TAG_ACTION: "new" or "change" of that list, ""
    QString printedAt; // "YYYY/MM/DD hh:mm:ss", the server's clock
    QString printedBy;
    QString workstation;
    QString printedTo; // "printer NAME" or the file's path
    QString hungAt; // "" not hung
    QString hungBy;
    QString downAt; // "" still up (or waiting to be hung)
    QString downBy;
    QString downFor; // DOWN_FOR: the day of the list it was taken down for ("" replaced)

    bool hung() const { return !hungAt.isEmpty(); }
    bool down() const { return !downAt.isEmpty(); }
};

// A tag going on record as printed.
struct PrintedTag
{
    QString product;
    TagFace face;
    QString forDate; // "" for a bill's print
    QString action; // "new", "change" or ""
};

namespace ShelfRecordTable {

// The statements of the schema step: the sequence, the table, its indexes.
QStringList createStatements();
// "SELECT <every column> FROM TP_SHELF_TAG" (alias T), to which a WHERE is added.
QString select();
// The row at query's current position, laid out as select() lays it out.
ShelfRecord read(const SqlQuery &query);
// The face as the table keeps it (each text cut to its column's width): compare a tag
// that must show with a recorded one in this form.
TagFace stored(const TagFace &face);

} // namespace ShelfRecordTable

// Puts the tags on record as printed now by this process's user and workstation to
// printedTo, in one transaction (the connection's own when one is open). Call it once
// the printer took the job or the file is written.
void recordPrintedTags(
    SqlConnection &connection, const std::vector<PrintedTag> &tags, const QString &printedTo);
