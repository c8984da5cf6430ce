#include "recordset/RecordSetFill.h"

#include "recordset/DataSetProvider.h"
#include "recordset/Field.h"
#include "recordset/FillHandoff.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetPrivate.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The reading's own buffers (its connection's, the chunks' spare room) are freed by the
// time the list is whole; the allocator keeps such memory for later unless told.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

RecordSetFill::RecordSetFill(RecordSet &target, const ConnectionParams &params, const QString &sql,
    const QString &countSql, Options options, QObject *parent)
    : QObject(parent)
    , m_target(target)
    , m_params(params)
    , m_sql(sql)
    , m_countSql(countSql)
    , m_options(options)
    , m_name(target.name())
{
    // The reader's fields, copied here: the reading thread never touches the target.
    for (int i = 0; i < target.fieldCount(); ++i) {
        const Field *f = target.field(i);
        m_fields.push_back({ f->fieldName(), f->dataType(), f->size() });
    }
}

RecordSetFill::~RecordSetFill()
{
    m_stop = true;
    join();
}

void RecordSetFill::join()
{
    if (m_thread.joinable())
        m_thread.join();
    // (started by the reading thread: joined after it)
    if (m_countThread.joinable())
        m_countThread.join();
}

void RecordSetFill::start()
{
    m_target.beginFill();
    m_thread = std::thread([this] { read(); });
}

void RecordSetFill::stop()
{
    m_stop = true;
    join();
    deliver(-1);
    if (!m_done) {
        m_done = true;
        m_target.endFill();
        emit ended();
    }
}

bool RecordSetFill::waitForRows(int timeoutMs)
{
    {
        QMutexLocker lock(&m_mutex);
        const QDeadlineTimer deadline(timeoutMs);
        while (m_chunks.empty() && !m_done) {
            if (!m_ready.wait(&m_mutex, deadline))
                break;
        }
    }
    return deliver(-1) > 0;
}

void RecordSetFill::post(Chunk chunk)
{
    QMutexLocker lock(&m_mutex);
    m_chunks.push_back(std::move(chunk));
    m_ready.wakeAll();
    if (!m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(this, &RecordSetFill::deliverLater, Qt::QueuedConnection);
    }
}

void RecordSetFill::deliverLater()
{
    {
        QMutexLocker lock(&m_mutex);
        m_wakePosted = false;
    }
    // One chunk per event: input and paints come in between.
    deliver(1);
    QMutexLocker lock(&m_mutex);
    if (!m_chunks.empty() && !m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(this, &RecordSetFill::deliverLater, Qt::QueuedConnection);
    }
}

int RecordSetFill::deliver(int max)
{
    int taken = 0;
    while (max < 0 || taken < max) {
        Chunk chunk;
        {
            QMutexLocker lock(&m_mutex);
            if (m_chunks.empty())
                break;
            chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
        }
        ++taken;
        if (m_done)
            continue;
        if (chunk.expected >= 0)
            m_expected = chunk.expected;
        if (!chunk.error.isEmpty())
            m_error = chunk.error;
        if (chunk.rows) {
            m_rows += int(chunk.rows->natural.size());
            m_target.d()->appendFilled(std::move(*chunk.rows), chunk.last);
        }
        if (chunk.last) {
            m_done = true;
            m_whole = m_error.isEmpty();
            m_target.endFill();
            giveBackFreedMemory();
        }
        emit progressed(m_rows, m_expected);
        if (m_done)
            emit ended();
    }
    return taken;
}

void RecordSetFill::read()
{
    try {
        SqlConnection connection;
        connection.setParams(m_params);
        connection.open();
        SqlQuery statement(&connection);
        statement.setText(m_sql);
        DataSetProvider provider(&statement);
        RecordSet reader(m_name);
        for (const FieldDef &f : m_fields)
            reader.addField(f.name, f.type, f.size);
        reader.setProvider(&provider);
        reader.setPacketRecords(std::max(1, m_options.firstRows));
        reader.open();
        bool last = reader.allFetched();
        int64_t read = reader.recordCount();
        post({ std::make_shared<RowStore>(reader.d()->takeRows()), last ? -1 : m_options.knownTotal,
            last, {} });
        // The number to expect, when not known, is counted beside the reading, on a
        // connection of its own: counting every row takes a good part of a second on a
        // large table.
        if (!last && m_options.knownTotal < 0 && !m_countSql.isEmpty() && !m_stop)
            m_countThread = std::thread([this] { count(); });
        if (!last && !m_stop) {
            if (statement.rawRowsDecodable())
                readBeside(statement, reader, read);
            else
                readInTurn(reader, read);
        }
        reader.close();
    } catch (const DbError &e) {
        post({ nullptr, -1, true, e.message().isEmpty() ? QStringLiteral("?") : e.message() });
    } catch (const std::exception &e) {
        post({ nullptr, -1, true, QString::fromUtf8(e.what()) });
    }
}

void RecordSetFill::pause() const
{
    for (int waited = 0; waited < m_options.chunkDelayMs && !m_stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int RecordSetFill::nextChunkRows(int64_t read) const
{
    // The chunks end where the record set's storage blocks end (the first one completing
    // the first chunk's block), so that each is taken over whole.
    const int chunkRows = std::max(1, m_options.chunkRows);
    return chunkRows - int(read % chunkRows);
}

void RecordSetFill::readInTurn(RecordSet &reader, int64_t read)
{
    for (bool last = false; !last && !m_stop;) {
        pause();
        if (m_stop)
            break;
        reader.setPacketRecords(nextChunkRows(read));
        reader.fetchMore();
        read += reader.recordCount();
        last = reader.allFetched();
        post({ std::make_shared<RowStore>(reader.d()->takeRows()), -1, last, {} });
    }
}

void RecordSetFill::readBeside(SqlQuery &statement, RecordSet &reader, int64_t read)
{
    // A thread of its own reads the statement's messages batch by batch while this one
    // decodes and stores the batch before. Storing the rows costs about a tenth of
    // reading them; with the reading thread only copying messages, the two overlap.
    std::atomic<bool> quit { false };
    FillHandoff handoff([this, &quit] { return m_stop || quit; });
    std::thread fetcher([this, &statement, &handoff, &quit, read] {
        int64_t fetched = read;
        try {
            for (bool last = false; !last && !m_stop && !quit;) {
                pause();
                if (m_stop || quit)
                    break;
                FillHandoff::Batch batch;
                const int want = nextChunkRows(fetched);
                batch.rows = handoff.buffer(size_t(want) * statement.rawRowLength());
                const int got = statement.fetchRaw(batch.rows.data(), want);
                batch.rowCount = got;
                fetched += got;
                last = batch.last = got < want;
                if (!handoff.give(std::move(batch)))
                    break;
            }
        } catch (...) {
            // Thrown again on the fill's thread, which tells it as any failure to read.
            FillHandoff::Batch failed;
            failed.last = true;
            failed.error = std::current_exception();
            handoff.give(std::move(failed));
        }
    });
    const auto joined = qScopeGuard([&] {
        quit = true;
        fetcher.join();
    });
    RecordSetPrivate &d = *reader.d();
    FillHandoff::Batch batch;
    for (bool last = false; !last && handoff.take(&batch);) {
        if (batch.error)
            std::rethrow_exception(batch.error);
        d.appendPacket([&] {
            statement.decodeRaw(batch.rows.data(), batch.rowCount, d);
            return batch.rowCount;
        });
        last = batch.last;
        if (last) {
            batch.rows = FillHandoff::Buffer();
            handoff.freeBuffers();
        } else {
            handoff.giveBack(std::move(batch.rows));
        }
        post({ std::make_shared<RowStore>(d.takeRows()), -1, last, {} });
    }
}

void RecordSetFill::count()
{
    try {
        SqlConnection connection;
        connection.setParams(m_params);
        connection.open();
        SqlQuery count(&connection);
        count.open(m_countSql);
        const int expected = count.eof() ? -1 : int(count.asInteger(0));
        count.close();
        if (!m_stop)
            post({ nullptr, expected, false, {} });
    } catch (const std::exception &) {
        // Only the progress goes without its total; the reading tells its own failures.
    }
}
