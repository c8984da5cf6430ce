#pragma once

#include <QString>

class SqlQuery;

// One change on record: its CHANGE_ID (from TP_CHANGE_SEQ) and the connection's database
// user; the rows of history of every item it touched carry them.
struct ChangeStamp
{
    qint64 id = 0;
    QString dbUser;
    qint64 undoes = 0; // an undo: the change it takes back (UNDOES), else 0

    // Takes a new change number on query's connection.
    static ChangeStamp take(SqlQuery &query);
    // The change number was taken by this process (its own writes, committed or not).
    static bool ofThisProcess(qint64 changeId);
};
