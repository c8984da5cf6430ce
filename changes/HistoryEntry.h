#pragma once

#include <QString>

// One field of a change on record as the history gives it back (HistoryReader).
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

    // "促銷售價 77 → 66", "買N 3 新增", ... (ChangeText).
    QString changeText() const;
    // What the kind says to a clerk: "undo" with the change it took back ("undo #12").
    QString kindText() const;
};
