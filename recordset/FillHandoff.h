#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

// Batches of rows passed from the thread that reads a statement to the thread that stores
// its rows: the reading goes on while the batch before is stored. At most two batches
// wait. A stored batch's buffer goes back to the reader for a later one; the buffers are
// mapped from the system and unmapped when freed, so that what a fill used is given back
// whole, not left to the allocator of the thread that read. Either side gives up once
// stopped() holds.
class FillHandoff
{
public:
    // A region of the system's memory, bytes long (unmapped when it goes).
    class Buffer
    {
    public:
        Buffer() = default;
        explicit Buffer(size_t bytes);
        Buffer(Buffer &&other) noexcept;
        Buffer &operator=(Buffer &&other) noexcept;
        ~Buffer();
        char *data() const { return m_data; }
        size_t size() const { return m_size; }

    private:
        char *m_data = nullptr;
        size_t m_size = 0;
    };

    struct Batch
    {
        Buffer rows; // output messages, as SqlQuery::fetchRaw copies them
        int rowCount = 0;
        bool last = false;
        std::exception_ptr error; // the reading failed: no rows, and the last batch
    };

    explicit FillHandoff(std::function<bool()> stopped);

    // The reading side: false when stopped while the batch waited for room.
    bool give(Batch batch);
    // The storing side: false when stopped with nothing waiting.
    bool take(Batch *batch);
    // A buffer of at least bytes: one given back when there is one.
    Buffer buffer(size_t bytes);
    void giveBack(Buffer buffer);
    // Frees the buffers given back: the reading is over.
    void freeBuffers();

private:
    std::function<bool()> m_stopped;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    std::vector<Buffer> m_spare;
};
