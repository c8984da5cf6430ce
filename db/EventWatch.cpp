/*
 * Keeps one attachment of its own waiting for posted events, serviced by a background thread.
 * start attaches and queues the first wait on the caller's thread, then run loops: it sleeps on
 * Shared's condition variable until the engine's Callback sets fired, an interval passes or the
 * destructor sets stopping. A firing queues the next wait and calls posted, a quiet interval
 * pings, and any DbError detaches and retries attach every retryMs. Shared is owned by both the
 * private object and the callback, so it lives as long as either.
 */
#include "db/EventWatch.h"

#include "db/DbError.h"
#include "db/FirebirdApi.h"
#include "db/SqlConnection.h"
#include "db/SqlConnectionPrivate.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Firebird;

namespace {

// What the engine's callback and the watch's thread share; the callback holds it too,
// so that a call arriving while the watch goes finds it still there.
struct Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool fired = false;
    bool stopping = false;
    // Passed to queEvents and returned by the engine with updated counts; waiting again with it
    // reports only posts beyond those counts.
    std::vector<unsigned char> counts; // the event block as the engine last gave it
};

class Callback final : public IEventCallbackImpl<Callback, ThrowStatusWrapper>
{
public:
    explicit Callback(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    { }

    // Starts at one reference, held through EventWatchPrivate::callback; the object deletes itself
    // when the last one, including any the engine took, is released.
    void addRef() override { ++m_refs; }
    int release() override
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            // A call without a block (the attachment going) still wakes the watch: its
            // next wait fails and says so.
            if (events && length == m_shared->counts.size())
                m_shared->counts.assign(events, events + length);
            m_shared->fired = true;
        }
        // Notified after the guard is gone, so the woken thread can take the mutex at once.
        m_shared->wake.notify_all();
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::atomic<int> m_refs { 1 };
};

// The event parameter block: version 1, then each name (length, bytes) with its count.
std::vector<unsigned char> eventBlock(const QStringList &names)
{
    // Each name adds a length byte, its UTF-8 bytes and four zero count bytes: "ab" adds 2, 'a',
    // 'b', 0, 0, 0, 0.
    if (names.isEmpty() || names.size() > 15)
        throw DbError(QStringLiteral("An event watch takes 1 to 15 names"));
    std::vector<unsigned char> block { 1 }; // EPB_version1
    for (const QString &name : names) {
        const QByteArray bytes = name.toUtf8();
        if (bytes.isEmpty() || bytes.size() > 127)
            throw DbError(QStringLiteral("Event name too long or empty: %1").arg(name));
        block.push_back(static_cast<unsigned char>(bytes.size()));
        block.insert(block.end(), bytes.begin(), bytes.end());
        block.insert(block.end(), 4, 0);
    }
    return block;
}

} // namespace

class EventWatchPrivate
{
public:
    ConnectionParams params;
    QStringList names;
    EventWatch::Callbacks callbacks;
    int pingMs = 20000;
    int retryMs = 3000;

    // Created once and reused across every attach, so a callback from an earlier attachment still
    // points at live state.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<SqlConnection> connection;
    Callback *callback = nullptr;
    IEvents *events = nullptr;
    std::thread thread;

    // Attaches and queues the wait; a DbError when either fails (nothing left open).
    void attach()
    {
        connection = std::make_unique<SqlConnection>(QStringLiteral("events"));
        connection->setParams(params);
        try {
            connection->open();
            {
                const std::lock_guard lock(shared->mutex);
                // Each attach starts from a fresh zero-count block, and clears fired under the
                // same lock.
                shared->counts = eventBlock(names);
                shared->fired = false;
            }
            callback = new Callback(shared);
            queue();
        } catch (...) {
            // Undoes whichever steps succeeded: an opened connection, a created callback.
            detach();
            throw;
        }
    }

    // Waits again for what comes after the counts last given.
    void queue()
    {
        std::vector<unsigned char> block;
        {
            const std::lock_guard lock(shared->mutex);
            // Copied under the lock; the engine is called without it, so the callback, which takes
            // the same mutex, is not held up by this call.
            block = shared->counts;
        }
        fbapi::Status status;
        try {
            IEvents *next = connection->d()->attachment->queEvents(
                &status, callback, unsigned(block.size()), block.data());
            // The old wait is released only once a new one is queued; if queEvents throws, events
            // still holds the old one for detach.
            if (events)
                events->release();
            events = next;
        } catch (const FbException &e) {
            throw fbapi::toDbError(e);
        }
    }

    void ping()
    {
        fbapi::Status status;
        try {
            connection->d()->attachment->ping(&status);
        } catch (const FbException &e) {
            throw fbapi::toDbError(e);
        }
    }

    // Lets go of the wait and the attachment, quietly: it may be gone already.
    void detach()
    {
        fbapi::Status status;
        if (events) {
            try {
                events->cancel(&status);
            } catch (const FbException &) {
                events->release();
            }
            events = nullptr;
        }
        // The wait is cancelled before the callback's own reference is dropped.
        if (callback) {
            callback->release();
            callback = nullptr;
        }
        if (connection) {
            try {
                // Errors on close are swallowed; the server may already be gone.
                connection->close();
            } catch (...) {
            }
            connection.reset();
        }
    }

    void run()
    {
        // True at entry because start attached before launching the thread.
        bool attached = true;
        for (;;) {
            std::unique_lock lock(shared->mutex);
            // Defaults: a quiet attachment is pinged every 20000 ms, a lost one retried every 3000
            // ms.
            const int waitMs = attached ? pingMs : retryMs;
            shared->wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                [this] { return shared->fired || shared->stopping; });
            if (shared->stopping)
                return;
            // Taken and cleared under the lock, so a callback arriving after the unlock sets it
            // again and is handled on the next round.
            const bool fired = std::exchange(shared->fired, false);
            lock.unlock();
            try {
                if (!attached) {
                    attach();
                    attached = true;
                    // After a reattach restored runs first, then posted, though no event arrived.
                    if (callbacks.restored)
                        callbacks.restored();
                    if (callbacks.posted)
                        callbacks.posted();
                } else if (fired) {
                    queue();
                    if (callbacks.posted)
                        callbacks.posted();
                } else {
                    ping();
                }
            } catch (const DbError &e) {
                const bool wasAttached = attached;
                detach();
                attached = false;
                // lost runs only on the change from attached, so three failed retries in a row
                // still give one call.
                if (wasAttached && callbacks.lost)
                    callbacks.lost(e.message());
            }
        }
    }
};

// Only stores its arguments; nothing attaches until start.
EventWatch::EventWatch(ConnectionParams params, QStringList names, Callbacks callbacks)
    : m_d(std::make_unique<EventWatchPrivate>())
{
    m_d->params = std::move(params);
    m_d->names = std::move(names);
    m_d->callbacks = std::move(callbacks);
}

EventWatch::~EventWatch()
{
    {
        const std::lock_guard lock(m_d->shared->mutex);
        // Set under the mutex so run's wait predicate cannot miss it between its check and its
        // sleep.
        m_d->shared->stopping = true;
    }
    m_d->shared->wake.notify_all();
    if (m_d->thread.joinable())
        m_d->thread.join();
    // Detached only after the join, once the thread can no longer touch the connection.
    m_d->detach();
}

void EventWatch::start()
{
    // Once started the thread stays joinable until the destructor, so a second start does nothing.
    if (running())
        return;
    if (!m_d->params.onServer())
        throw DbError(QStringLiteral("Events need a database server: %1").arg(m_d->params.database));
    // Attached on the caller's thread, so a failure throws to the caller and no thread starts.
    m_d->attach();
    // The thread reaches the private object by raw pointer; the destructor joins it before m_d is
    // destroyed.
    m_d->thread = std::thread([d = m_d.get()] { d->run(); });
}

bool EventWatch::running() const
{
    return m_d->thread.joinable();
}

void EventWatch::setIntervals(int pingMs, int retryMs)
{
    m_d->pingMs = pingMs;
    m_d->retryMs = retryMs;
}
