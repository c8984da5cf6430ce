#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <vector>

class SqlQuery;

// Telling other programs of a committed change, through the engine's events.
//
// Every write of the tool that commits a change to a bill (a save, a stop, a resume, an
// import, a roll-forward, ...) posts two events in its transaction, delivered when it
// commits: "TP_CHANGE" (something changed) and "TP_BILL_<bill>" (that bill changed).
// An event carries no more than its name: who changed what is read from the history
// (TP_ITEM_HISTORY) by change number. Nothing is posted on a database that the
// embedded engine opened: no other program can have it open.

inline constexpr char kChangeEvent[] = "TP_CHANGE";
// "TP_BILL_" and the bill's number, trimmed.
QString billChangeEvent(const QString &billId);
// Posts both events in the open transaction of query's connection (its text replaced),
// when the connection is to a server.
void postBillChange(SqlQuery &query, const QString &billId);

// One committed change as the history has it: an item or many (an import).
struct ChangeSummary
{
    qint64 change = 0;
    QString kind; // "save", "stop", "resume", "import", "roll", ...
    QString billId;
    QStringList products; // in product number order
    QString who; // the person (historyPerson: DB_USER, or the computer's account for SYSDBA)
    QString workstation;
    QString when; // "YYYY/MM/DD hh:mm:ss", the server's clock
};

// The changes on record that a reader has not seen yet, oldest first.
//
// Change numbers are taken before a transaction commits, so a change can arrive after a
// higher number did: the reader looks back a margin of numbers below the highest it has
// seen and remembers what it has seen. A reader started now has seen everything up to
// the last number taken.
class ChangeReader
{
public:
    // billId: only that bill's changes ("" every bill).
    explicit ChangeReader(QString billId = {});

    // Starts after every change committed so far (read on query's connection).
    void start(SqlQuery &query);
    // What committed since the last call (or the start), grouped by change.
    std::vector<ChangeSummary> read(SqlQuery &query);

    static constexpr qint64 kLookBack = 64;

private:
    QString m_billId;
    qint64 m_highest = 0;
    std::set<qint64> m_seen; // changes above m_highest - kLookBack already read
};

// "1022, 1045 …": the products, at most max of them, "…" for more.
QString productList(const QStringList &products, int max = 8);
