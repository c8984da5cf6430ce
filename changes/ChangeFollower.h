#pragma once

#include "store/ChangeEvents.h"

#include "db/ConnectionParams.h"
#include "db/EventWatch.h"

#include <QString>

#include <memory>
#include <vector>

class DatabaseCapabilities;
class SqlConnection;

// Follows the changes that other programs commit, as they happen: the engine's event
// wakes it (one bill's, or any bill's), and the history says what changed, who and when.
// It keeps a connection and an event attachment of its own. The window's bill watch and
// tarn-promo watch both follow through it, by the same rule.
class ChangeFollower
{
public:
    // Why changes cannot be followed on this database, "" when they can: only on a
    // database server (nobody else opens a file that the embedded engine has open), and
    // only with the history that says what changed.
    static QString refusal(const DatabaseCapabilities &can);

    // Attaches and starts after every change committed so far; billId "" follows every
    // bill. The callbacks run on the event watch's thread (EventWatch): posted() says
    // that read() has something to read, lost() and restored() that the event attachment
    // was lost and came back. Throws DbError when the database cannot be reached.
    ChangeFollower(
        const ConnectionParams &params, const QString &billId, EventWatch::Callbacks callbacks);
    ~ChangeFollower();
    ChangeFollower(const ChangeFollower &) = delete;
    ChangeFollower &operator=(const ChangeFollower &) = delete;

    const QString &billId() const { return m_billId; }
    // What other programs committed since the last read (or the start), oldest first:
    // changes this process made are not news. A connection that broke is closed, so that
    // the next read attaches afresh, and the DbError passes on.
    std::vector<ChangeSummary> read();

private:
    QString m_billId;
    std::unique_ptr<SqlConnection> m_connection;
    ChangeReader m_reader;
    std::unique_ptr<EventWatch> m_watch;
};
