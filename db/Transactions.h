#pragma once

#include "db/SqlConnection.h"

#include <functional>

// Work in one transaction: a transaction of its own, committed afterwards (rolled back
// when the work throws, and the error passed on), or the connection's transaction when
// one is open already (the caller's to end).
void inTransaction(SqlConnection &connection, const std::function<void()> &work,
    TransIsolation isolation = TransIsolation::ReadCommitted);

// Rolls back what the connection has open, if anything, without letting a failing
// rollback hide the error that made it necessary (the engine drops the transaction
// either way).
void rollbackQuietly(SqlConnection &connection);

// Reading in one consistent view of the database: a read-only snapshot.
inline void inReadSnapshot(SqlConnection &connection, const std::function<void()> &read)
{
    inTransaction(connection, read, TransIsolation::Snapshot);
}
