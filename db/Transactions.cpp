/*
 * Runs work either in the connection's open transaction or in a new one that is committed, or
 * rolled back quietly if the work throws.
 */
#include "db/Transactions.h"

#include "db/DbError.h"

void rollbackQuietly(SqlConnection &connection)
{
    if (!connection.inTransaction())
        return;
    try {
        connection.rollback();
    } catch (const DbError &) { }
}

void inTransaction(
    SqlConnection &connection, const std::function<void()> &work, TransIsolation isolation)
{
    // This is decided before work runs, so a nested call never commits or rolls back its caller's
    // transaction; it only passes the exception on.
    const bool own = !connection.inTransaction();
    if (own)
        connection.startTransaction(1, isolation);
    try {
        work();
        if (own)
            connection.commit();
    } catch (...) {
        if (own)
            rollbackQuietly(connection);
        throw;
    }
}
