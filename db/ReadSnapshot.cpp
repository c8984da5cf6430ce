/*
 * Runs a read callback inside a snapshot transaction that it starts and commits itself, rolling
 * back and rethrowing on any exception; when the connection already has a transaction, the
 * callback simply runs in it.
 */
#include "db/ReadSnapshot.h"

#include "db/SqlConnection.h"

void inReadSnapshot(SqlConnection &connection, const std::function<void()> &read)
{
    const bool own = !connection.inTransaction();
    if (own)
        connection.startTransaction(1, TransIsolation::Snapshot);
    try {
        read();
        if (own)
            connection.commit();
    } catch (...) {
        if (own && connection.inTransaction())
            connection.rollback();
        throw;
    }
}
