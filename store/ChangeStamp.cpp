/*
 * Takes change numbers from TP_CHANGE_SEQ with the connection's user and remembers every number
 * taken for the life of the process, so ofThisProcess can tell whether a number came from this
 * process.
 */
#include "store/ChangeStamp.h"

#include "db/SqlQuery.h"

#include <mutex>
#include <unordered_set>

namespace {

struct ProcessChanges
{
    std::mutex mutex;
    std::unordered_set<qint64> ids;
};

ProcessChanges &processChanges()
{
    static ProcessChanges changes;
    return changes;
}

} // namespace

ChangeStamp ChangeStamp::take(SqlQuery &query)
{
    query.open(
        QStringLiteral("SELECT NEXT VALUE FOR TP_CHANGE_SEQ, CURRENT_USER FROM RDB$DATABASE"));
    ChangeStamp stamp { query.asInteger(0), query.asString(1) };
    query.close();
    ProcessChanges &own = processChanges();
    // The set is shared by every connection of the process, hence the mutex; numbers are never
    // removed, even when their transaction rolls back.
    const std::lock_guard lock(own.mutex);
    own.ids.insert(stamp.id);
    return stamp;
}

bool ChangeStamp::ofThisProcess(qint64 changeId)
{
    ProcessChanges &own = processChanges();
    const std::lock_guard lock(own.mutex);
    return own.ids.count(changeId) > 0;
}
