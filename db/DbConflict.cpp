/*
 * Sorts DbErrors by engine codes into retryable conflicts and lock time-outs, and sleeps a random
 * delay between retries.
 */
#include "db/DbConflict.h"

#include "db/DbError.h"

#include <QRandomGenerator>
#include <QThread>

namespace {

// Engine codes of a conflict with a concurrent transaction.
constexpr long kDeadlock = 335544336; // isc_deadlock
constexpr long kLockConflict = 335544345; // isc_lock_conflict
constexpr long kUpdateConflict = 335544451; // isc_update_conflict
constexpr long kLockTimeout = 335544510; // isc_lock_timeout

} // namespace

bool isLockTimeout(const DbError &e)
{
    return e.hasCode(kLockTimeout);
}

bool isLockConflict(const DbError &e)
{
    // Checked first, so an error carrying a conflict code and the time-out code is never retried.
    if (isLockTimeout(e))
        return false;
    return e.hasCode(kDeadlock) || e.hasCode(kLockConflict) || e.hasCode(kUpdateConflict);
}

void conflictBackOff(int attempt)
{
    // Microseconds: attempt 3 sleeps 500 plus 0..2999; attempt 25 is capped at 20, at most 20499.
    QThread::usleep(500 + QRandomGenerator::global()->bounded(1000 * qMin(attempt, 20)));
}
