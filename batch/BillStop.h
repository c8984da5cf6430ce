#pragma once

#include <QString>
#include <QStringList>

class SqlConnection;

// Stopping or resuming the items of a bill at once: every running item (a row not
// stopped) stopped, or every stopped item (a row stopped) resumed, each item's rows all
// set to STOP_SALE "Y" or "N" as a single stop or resume sets them. All the items form
// one change of kind "stop" or "resume" (undoable like any other), written in one
// transaction under the bill's lock (runOnLockedBill), all or nothing.

struct BillStopRequest
{
    QString billId;
    bool stop = true; // false: resume
    QStringList products; // only these products; empty: every item of the bill
    bool recordHistory = true; // the database keeps history (SchemaStatus::recordsHistory)
};

struct BillStopResult
{
    int changed = 0; // items stopped or resumed
    qint64 change = 0; // their change number; 0 when nothing changed or no history
    QStringList missing; // products asked for that the bill does not hold
};

// The items the request would change (read, nothing written): what the confirmation
// names.
BillStopResult countBillStop(SqlConnection &connection, const BillStopRequest &request);
// Stops or resumes them. Anything the database refuses rolls it all back (DbError).
BillStopResult applyBillStop(SqlConnection &connection, const BillStopRequest &request);
