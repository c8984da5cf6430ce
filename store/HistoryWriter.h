#pragma once

#include "store/ItemDiff.h"

#include <QString>

#include <vector>

class SqlQuery;
struct ChangeStamp;

// Writes every change the tool makes to a promotion item, field by field, with who made
// it and when: rows of TP_ITEM_HISTORY (a table of the tool's own, added by a schema
// upgrade step), in the same transaction as the change itself.
//
// On record, a field of a row that stays is one history row: ITEM_ROW, FIELD_NAME,
// OLD_VALUE, NEW_VALUE (null for null). A row added or removed as a whole is one history
// row too: FIELD_NAME "*ADDED" or "*REMOVED", OLD_VALUE and NEW_VALUE null, and
// ROW_VALUES (schema step 6) holding the row's values (RowValues).
class HistoryWriter
{
public:
    // Writes the changes of one item of kind ("save", "stop", "resume", "import", "roll",
    // "undo") on query's connection, in its open transaction; the server's time is the
    // connection's. They form a change of their own (a new CHANGE_ID), or belong to stamp
    // when given: an import writes all its items as one change. Nothing is written for no
    // changes.
    static void record(SqlQuery &query, const QString &kind, const QString &billId,
        const QString &productNumber, const std::vector<FieldChange> &changes,
        const ChangeStamp *stamp = nullptr);
};
