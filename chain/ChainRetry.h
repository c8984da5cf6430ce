#pragma once

#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/Transactions.h"

// Runs work in a transaction of its own on connection, again after a conflict with
// another delivery run: a row it held, or a row with the same key it wrote first (a
// version made, a ledger row written: read again, it is there). Any other refusal, or a
// conflict that lasts, is thrown.
template<typename Work> void retryingChainWork(SqlConnection &connection, Work work)
{
    constexpr int attempts = 50;
    constexpr long uniqueKeyViolation = 335544665; // isc_unique_key_violation
    constexpr long noDuplicate = 335544349; // isc_no_dup
    for (int attempt = 1;; ++attempt) {
        try {
            inTransaction(connection, work);
            return;
        } catch (const DbError &e) {
            const bool writtenElsewhere = e.hasCode(uniqueKeyViolation) || e.hasCode(noDuplicate);
            if ((!isLockConflict(e) && !writtenElsewhere) || attempt >= attempts)
                throw;
            conflictBackOff(attempt);
        }
    }
}
