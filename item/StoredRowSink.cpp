/*
 * Builds stored rows from a fetch: readAll sizes one reusable row and a per-column cache of the
 * last text to the statement's column count, the query fills the row through the put calls, and
 * endRow appends a copy of it. A text whose bytes match the column's previous text reuses the
 * QString already built.
 */
#include "item/StoredRowSink.h"

#include "db/SqlQuery.h"

#include <cstring>

void StoredRowSink::readAll(SqlQuery &query)
{
    const size_t columns = size_t(query.fieldCount());
    m_row.values.assign(columns, QVariant());
    m_last.assign(columns, LastText());
    query.fetchInto(*this, -1);
    query.close();
}

void StoredRowSink::putNull(int column)
{
    m_row.values[size_t(column)] = QVariant();
}

void StoredRowSink::putText(int column, const char *utf8, int length)
{
    LastText &last = m_last[size_t(column)];
    // An invalid cached value means the column has had no text yet, so its first text is always
    // converted; otherwise the length and then the bytes must match exactly.
    if (!last.value.isValid() || last.bytes.size() != size_t(length)
        || std::memcmp(last.bytes.data(), utf8, size_t(length)) != 0) {
        last.bytes.assign(utf8, size_t(length));
        last.value = QString::fromUtf8(utf8, length);
    }
    m_row.values[size_t(column)] = last.value;
}

void StoredRowSink::putInteger(int column, qint64 value)
{
    m_row.values[size_t(column)] = value;
}

void StoredRowSink::putNumber(int column, double value)
{
    m_row.values[size_t(column)] = value;
}

void StoredRowSink::endRow()
{
    m_rows.push_back(m_row);
}
