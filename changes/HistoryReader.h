#pragma once

#include "changes/HistoryEntry.h"

#include <QByteArray>
#include <QString>

#include <vector>

class SqlQuery;

// Reads the history of changes back (TP_ITEM_HISTORY, written by HistoryWriter). A row
// added or removed whole is given as the fields a clerk reads of it (ItemDiff), each with
// the old or the new value empty.
class HistoryReader
{
public:
    // The history of a bill, newest change first; product and since ("YYYY/MM/DD", the
    // first day) narrow it when not empty. Entries after the skip newest: at most first of
    // them when first > 0 (a long history is shown a page at a time), else all. A row
    // added or removed whole gives its fields as entries, in the order of their name.
    static std::vector<HistoryEntry> read(SqlQuery &query, const QString &billId,
        const QString &productNumber = {}, const QString &since = {}, int first = 0, int skip = 0);

    // The entries as CSV (RFC 4180, UTF-8 with a byte-order mark, CRLF): when, who,
    // workstation, db_user, kind, product, row, field, old, new.
    static QByteArray csv(const std::vector<HistoryEntry> &entries, bool byteOrderMark = true);
};
