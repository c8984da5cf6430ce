#pragma once

#include "db/ConnectionParams.h"
#include "db/FieldType.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

class RecordSet;
class SqlQuery;
struct RowStore;

// Fills a record set in the background. Its statement runs on a connection of its own,
// on a thread of its own; the rows come over in chunks, and the record set appends them
// in its own thread, one chunk per event, so that the window keeps answering while they
// arrive. The first chunk is small (a first screen), the others larger. Once the first
// chunk has been read, the number of rows to expect is counted (countSql) on a connection
// and thread of its own beside the reading, for progress, unless it is known from before:
// a count scans the whole table beside the reading, and slows it.
//
// A failure of the reading (the database gone away, a statement refused) ends the fill:
// the rows already there stay, error() tells why.
class RecordSetFill : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int firstRows = 200;
        int chunkRows = 16384;
        int chunkDelayMs = 0; // a pause after each chunk read (tests make a slow list)
        // The rows to expect when known from before (the last whole fill): given, nothing
        // is counted beside the reading. -1: counted by countSql.
        int knownTotal = -1;
    };

    // target keeps its declared fields; it must outlive this object.
    RecordSetFill(RecordSet &target, const ConnectionParams &params, const QString &sql,
        const QString &countSql, Options options, QObject *parent = nullptr);
    // Stops the reading and waits for its thread; the rows there stay.
    ~RecordSetFill() override;

    // Opens the target empty (beginFill) and starts reading.
    void start();
    // Stops the reading; the target ends its fill with the rows there.
    void stop();
    // Waits, at most timeoutMs, until a chunk has been read or the reading has ended,
    // and appends what has come. Returns whether anything came.
    bool waitForRows(int timeoutMs);

    bool done() const { return m_done; } // the last chunk is in, or the reading ended
    int rows() const { return m_rows; } // rows appended so far
    int expected() const { return m_expected; } // rows to expect; -1: not known yet
    QString error() const { return m_error; } // why the reading ended early, or empty
    bool whole() const { return m_whole; } // every row of the statement is in

signals:
    // After each chunk appended, and when the number to expect is known.
    void progressed(int rows, int expected);
    // The fill ended: whole, or cut off (error() tells why).
    void ended();

private:
    struct FieldDef
    {
        QString name;
        FieldType type;
        int size;
    };
    struct Chunk
    {
        std::shared_ptr<RowStore> rows; // null: no rows, only news
        int expected = -1;
        bool last = false;
        QString error;
    };

    void read(); // the reading thread
    // The rows after the first chunk, read by this thread alone or by a thread of their
    // own beside it (readBeside); read: the rows read so far.
    void readInTurn(RecordSet &reader, int64_t read);
    void readBeside(SqlQuery &statement, RecordSet &reader, int64_t read);
    void pause() const; // the chunk delay (tests)
    int nextChunkRows(int64_t read) const;
    void count(); // the counting thread
    void join(); // waits for both threads
    void post(Chunk chunk); // from the reading thread
    // Appends the chunks waiting, at most max of them; returns how many it took.
    int deliver(int max);
    void deliverLater();

    RecordSet &m_target;
    ConnectionParams m_params;
    QString m_sql, m_countSql;
    Options m_options;
    QString m_name;
    std::vector<FieldDef> m_fields;

    std::thread m_thread;
    std::thread m_countThread; // started by m_thread
    std::atomic<bool> m_stop { false };
    mutable QMutex m_mutex;
    QWaitCondition m_ready;
    std::deque<Chunk> m_chunks; // guarded by m_mutex
    bool m_wakePosted = false; // guarded by m_mutex

    // The record set's thread only
    bool m_done = false;
    bool m_whole = false;
    int m_rows = 0;
    int m_expected = -1;
    QString m_error;
};
