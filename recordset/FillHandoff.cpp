/*
 * Hands batches of rows from a reading thread to a storing thread. give appends a batch and blocks
 * while two already wait, and take removes the oldest and blocks while none wait; both share one
 * mutex and one condition variable. Every wait also wakes each 20 ms to ask the stop test. Buffers
 * are anonymous private mappings, and a spare list under the same mutex recycles them, so buffer,
 * giveBack and freeBuffers may be called from either thread.
 */
#include "recordset/FillHandoff.h"

#include <chrono>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

// How often a side that waits looks whether it was stopped.
constexpr std::chrono::milliseconds kStopLook(20);
// How many batches may wait at once; give blocks while the queue holds this many.
constexpr size_t kWaiting = 2;

} // namespace

FillHandoff::Buffer::Buffer(size_t bytes)
    : m_size(bytes)
{
    // A zero-byte buffer maps nothing and keeps a null pointer, which the destructor and the move
    // assignment skip.
    if (bytes == 0)
        return;
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char *>(mapped);
}

FillHandoff::Buffer::Buffer(Buffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

FillHandoff::Buffer &FillHandoff::Buffer::operator=(Buffer &&other) noexcept
{
    if (this != &other) {
        if (m_data)
            munmap(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

FillHandoff::Buffer::~Buffer()
{
    if (m_data)
        munmap(m_data, m_size);
}

FillHandoff::FillHandoff(std::function<bool()> stopped)
    : m_stopped(std::move(stopped))
{ }

bool FillHandoff::give(Batch batch)
{
    std::unique_lock lock(m_mutex);
    while (m_batches.size() >= kWaiting) {
        if (m_stopped())
            return false;
        // A timed wait rather than an endless one, so a stop raised without any notify is still
        // seen within kStopLook.
        m_changed.wait_for(lock, kStopLook);
    }
    m_batches.push_back(std::move(batch));
    // One condition variable serves both directions, so notify_all is needed to reach a taker
    // waiting on an empty queue as well as a giver waiting for room.
    m_changed.notify_all();
    return true;
}

bool FillHandoff::take(Batch *batch)
{
    std::unique_lock lock(m_mutex);
    while (m_batches.empty()) {
        if (m_stopped())
            return false;
        m_changed.wait_for(lock, kStopLook);
    }
    *batch = std::move(m_batches.front());
    m_batches.pop_front();
    m_changed.notify_all();
    return true;
}

FillHandoff::Buffer FillHandoff::buffer(size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // First fit: the first spare of at least bytes is taken, even when it is much larger than
        // asked.
        for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
            if (it->size() >= bytes) {
                Buffer found = std::move(*it);
                m_spare.erase(it);
                return found;
            }
        }
    }
    // The new mapping is made after the lock is released; a failed mmap throws std::bad_alloc.
    return Buffer(bytes);
}

void FillHandoff::giveBack(Buffer buffer)
{
    std::lock_guard lock(m_mutex);
    m_spare.push_back(std::move(buffer));
}

void FillHandoff::freeBuffers()
{
    std::lock_guard lock(m_mutex);
    m_spare.clear();
}
