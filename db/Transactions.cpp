#include "db/Transactions.h"

void inTransaction(SqlConnection &connection, const std::function<void()> &work,
    TransIsolation isolation)
{
    const bool own = !connection.inTransaction();
    if (own)
        connection.startTransaction(1, isolation);
    try {
        work();
        if (own)
            connection.commit();
    } catch (...) {
        if (own && connection.inTransaction())
            connection.rollback();
        throw;
    }
}
