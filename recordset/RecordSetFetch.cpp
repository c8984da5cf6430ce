// Fetching: the provider's statement run and its rows read into the store, all at once or
// a packet at a time.

#include "recordset/RecordSet.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/RecordIndex.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/RecordSetValues.h"

#include "recordstore/TextCollation.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <algorithm>
#include <iterator>
#include <numeric>

// This and the put* calls below are the sink that fetchInto fills. columnMap turns a result column
// into a field index. Columns mapped to -1, and those beyond the map, are skipped, and values go
// into the store being loaded.
void RecordSetPrivate::putNull(int column)
{
    if (size_t(column) >= columnMap.size() || columnMap[size_t(column)] < 0)
        return;
    loading->columns[size_t(columnMap[size_t(column)])].appendNull();
}

void RecordSetPrivate::putText(int column, const char *utf8, int length)
{
    if (size_t(column) >= columnMap.size() || columnMap[size_t(column)] < 0)
        return;
    const size_t f = size_t(columnMap[size_t(column)]);
    Column &c = loading->columns[f];
    // A negative length counts as empty text.
    const std::string_view text(utf8, size_t(std::max(length, 0)));
    // String values are cut with TextCollation::prefixBytes when the field has a size above 0.
    // Other column types get the text wrapped as a non-null String cell and converted to the
    // column's type.
    if (c.type() == FieldType::String) {
        const int limit = fields[f]->size();
        size_t n = text.size();
        if (limit > 0 && n > size_t(limit))
            n = TextCollation::prefixBytes(text, limit);
        c.appendText(text.data(), uint32_t(n));
        return;
    }
    Cell s;
    s.null = false;
    s.s = std::string(text);
    RecordSetValues::append(
        c, RecordSetValues::convert(s, FieldType::String, c.type(), 0, fields[f]->fieldName()));
}

void RecordSetPrivate::putInteger(int column, qint64 value)
{
    if (size_t(column) >= columnMap.size() || columnMap[size_t(column)] < 0)
        return;
    const size_t f = size_t(columnMap[size_t(column)]);
    Column &c = loading->columns[f];
    // Values of the column's own type are appended directly. Others are converted with the field's
    // size and name passed along.
    if (c.type() == FieldType::Integer) {
        c.appendInteger(value);
        return;
    }
    Cell s;
    s.null = false;
    s.i = value;
    RecordSetValues::append(c,
        RecordSetValues::convert(
            s, FieldType::Integer, c.type(), fields[f]->size(), fields[f]->fieldName()));
}

void RecordSetPrivate::putNumber(int column, double value)
{
    if (size_t(column) >= columnMap.size() || columnMap[size_t(column)] < 0)
        return;
    const size_t f = size_t(columnMap[size_t(column)]);
    Column &c = loading->columns[f];
    if (c.type() == FieldType::Number) {
        c.appendNumber(value);
        return;
    }
    Cell s;
    s.null = false;
    s.d = value;
    RecordSetValues::append(c,
        RecordSetValues::convert(
            s, FieldType::Number, c.type(), fields[f]->size(), fields[f]->fieldName()));
}

// Columns that got no value for this row are padded with a null, so every column has rows + 1
// entries. Example: with rows = 4 and column sizes 5, 5, 4, only the third is padded. The row
// counts as loaded (inMemory false).
void RecordSetPrivate::endRow()
{
    const uint32_t row = loading->rows;
    for (Column &c : loading->columns) {
        if (c.size() <= row)
            c.appendNull();
    }
    loading->inMemory.push_back(false);
    (fetchedRows ? *fetchedRows : loading->natural).push_back(row);
    ++loading->rows;
}

void RecordSetPrivate::closeCursor()
{
    // The pointer is cleared before the close, and allFetched is set either way, so fetchPacket
    // reads no more rows after this.
    if (openQuery) {
        SqlQuery *query = openQuery;
        openQuery = nullptr;
        query->close();
    }
    allFetched = true;
}

// Fields for the result columns: declared fields take the columns of their name; other
// record sets take one field per column (kept when the columns are those of last time).
// Fills columnMap; returns the new fields when they replace the present ones.
static std::vector<std::unique_ptr<Field>> fieldsForColumns(
    RecordSetPrivate &d, const QList<ColumnInfo> &cols)
{
    std::vector<std::unique_ptr<Field>> replacement;
    d.columnMap.assign(size_t(cols.size()), -1);
    // Each declared field takes the first column of its name (case-insensitive) not already taken,
    // so two fields of one name take two columns in order. Extra columns stay at -1 and are
    // skipped when loading.
    if (d.declared) {
        for (size_t f = 0; f < d.fields.size(); ++f) {
            const QString &name = d.fields[f]->fieldName();
            int found = -1;
            for (int c = 0; c < cols.size(); ++c) {
                if (cols[c].name.compare(name, Qt::CaseInsensitive) == 0
                    && d.columnMap[size_t(c)] < 0) {
                    found = c;
                    break;
                }
            }
            if (found < 0)
                throw DbError(fieldNotFound(name));
            d.columnMap[size_t(found)] = int(f);
        }
        return replacement;
    }
    // Names made unique the usual way: a repeated name gets "_1", "_2", ...
    QStringList names;
    // Example: columns "id", "ID", "id" become "id", "ID_1", "id_2", because the third tries
    // "id_1", finds "ID_1" taken regardless of case, and goes on to "id_2".
    for (const ColumnInfo &c : cols) {
        QString n = c.name;
        for (int k = 1; names.contains(n, Qt::CaseInsensitive); ++k)
            n = c.name + QLatin1Char('_') + QString::number(k);
        names << n;
    }
    // When count, names, types and String sizes all match the present fields, those fields are
    // kept and nothing is returned.
    bool same = d.fields.size() == size_t(cols.size());
    for (int c = 0; same && c < cols.size(); ++c) {
        const Field &f = *d.fields[size_t(c)];
        same = f.fieldName() == names[c] && f.dataType() == cols[c].type
            && f.size() == (cols[c].type == FieldType::String ? cols[c].size : 0);
    }
    for (int c = 0; c < cols.size(); ++c)
        d.columnMap[size_t(c)] = c;
    if (same)
        return replacement;
    for (int c = 0; c < cols.size(); ++c) {
        const int size = cols[c].type == FieldType::String ? cols[c].size : 0;
        replacement.push_back(std::make_unique<Field>(d.q, c, names[c], cols[c].type, size));
    }
    return replacement;
}

// Runs the provider's statement and fetches the first packet (or every row) into a new
// store. The record set itself is not touched until everything has been read.
static RowStore queryRows(RecordSetPrivate &d, std::vector<std::unique_ptr<Field>> *fresh)
{
    if (!d.provider)
        throw DbError(d.prefixed(recordSetTr("the record set has no provider")));
    SqlQuery *query = d.provider->dataSet();
    if (!query)
        throw DbError(d.prefixed(recordSetTr("the provider has no statement")));
    // Any statement still open from an earlier fetch is dropped before this one is run again.
    d.closeCursor();
    query->close();
    if (d.commandTextSet && d.provider->allowCommandText())
        query->setText(d.commandText);
    query->open();
    RowStore rows;
    std::vector<std::unique_ptr<Field>> oldFields;
    try {
        *fresh = fieldsForColumns(d, query->columns());
        // The sink reads sizes and names from d.fields: give it the new ones while
        // loading, and put the old ones back if the fetch fails.
        if (!fresh->empty()) {
            oldFields = std::move(d.fields);
            d.fields = std::move(*fresh);
        }
        rows.reset(d.fieldTypes());
        d.loading = &rows;
        // A packet size of 0 or less means every row is read now. Reading fewer rows than asked
        // means the result is exhausted; exactly as many leaves the statement open for
        // fetchPacket. Example with 100: 100 rows keeps it open, 37 closes it.
        const int want = d.packetRecords > 0 ? d.packetRecords : -1;
        d.fetchedSoFar = 0;
        const int got = d.fetchRows(*query, want);
        d.loading = nullptr;
        if (want < 0 || got < want) {
            query->close();
            d.allFetched = true;
        } else {
            d.openQuery = query;
            d.openQueryText = query->text();
            d.allFetched = false;
        }
    } catch (...) {
        d.loading = nullptr;
        d.openQuery = nullptr;
        d.allFetched = true;
        query->close();
        if (!oldFields.empty()) {
            fresh->clear();
            d.fields = std::move(oldFields);
        }
        throw;
    }
    // The new fields are handed back through fresh and the old ones are restored; the caller
    // installs them.
    if (!oldFields.empty()) {
        *fresh = std::move(d.fields);
        d.fields = std::move(oldFields);
    }
    return rows;
}

int RecordSetPrivate::fetchRows(SqlQuery &query, int maxRows)
{
    // Without a progress callback the rows are read in one call. With one, they are read in runs
    // of fetchProgressEvery, reporting the running total after each run that returned rows.
    // Example: every 4096 with maxRows 10000 gives runs of 4096, 4096 and 1808. A run shorter than
    // asked ends the loop.
    if (!fetchProgress || fetchProgressEvery <= 0)
        return query.fetchInto(*this, maxRows);
    // In runs, so that the row loop itself stays as it is.
    int got = 0;
    while (maxRows < 0 || got < maxRows) {
        const int run
            = maxRows < 0 ? fetchProgressEvery : std::min(fetchProgressEvery, maxRows - got);
        const int n = query.fetchInto(*this, run);
        got += n;
        // fetchedSoFar is reset only in queryRows, so the reported total keeps counting across
        // later packets.
        fetchedSoFar += n;
        if (n > 0)
            fetchProgress(fetchedSoFar);
        if (n < run)
            break;
    }
    return got;
}

int RecordSetPrivate::fetchPacket()
{
    // Returns 0 once the result is exhausted or no statement is open.
    if (allFetched || !openQuery)
        return 0;
    SqlQuery *query = openQuery;
    if (!query->active() || query->text() != openQueryText) {
        // The statement was closed or reused meanwhile: the rest of the rows cannot come.
        // Said once, so that a partial result is never taken for the whole.
        openQuery = nullptr;
        allFetched = true;
        throw DbError(
            prefixed(recordSetTr("the remaining rows cannot be fetched: the statement was "
                                 "closed or reused before all its rows were read")));
    }
    // A failed read closes the cursor so that no later packet is tried.
    const auto read = [this, query] {
        try {
            return fetchRows(*query, packetRecords);
        } catch (...) {
            closeCursor();
            throw;
        }
    };
    // A packet shorter than packetRecords was the last one.
    return appendPacket(read, [this](int got) {
        if (got < packetRecords)
            closeCursor();
    });
}

int RecordSetPrivate::appendPacket(
    const std::function<int()> &read, const std::function<void(int got)> &afterRead)
{
    // The current storage row is remembered so the cursor can follow it when an index re-sorts.
    // rowsBefore marks where storage is cut back to on failure.
    const int64_t currentRow = cur >= 0 ? int64_t(order()[size_t(cur)]) : -1;
    const uint32_t rowsBefore = store.rows;
    std::vector<uint32_t> fetched;
    int got = 0;
    loading = &store;
    fetchedRows = &fetched;
    try {
        got = read();
    } catch (...) {
        // A packet comes whole or not at all.
        loading = nullptr;
        fetchedRows = nullptr;
        // The row count goes back to its value before the packet, and the store is truncated to
        // it.
        store.rows = rowsBefore;
        store.truncate();
        throw;
    }
    loading = nullptr;
    fetchedRows = nullptr;
    // afterRead runs even for an empty packet, so the cursor is closed when nothing more came.
    if (afterRead)
        afterRead(got);
    if (fetched.empty())
        return 0;
    // With an index the whole order is rebuilt and views get a reset. Without one the rows are
    // announced as appended at the end.
    if (indexField >= 0) {
        store.natural.insert(store.natural.end(), fetched.begin(), fetched.end());
        rebuildIndex();
        if (currentRow >= 0)
            cur = positionOf(uint32_t(currentRow));
        dataChanged(DataChange::Reset);
    } else {
        const int first = count();
        rowsAboutToChange(first, int(fetched.size()));
        store.natural.insert(store.natural.end(), fetched.begin(), fetched.end());
        dataChanged(DataChange::Inserted, first, int(fetched.size()));
    }
    return got;
}

void RecordSetPrivate::appendFilled(RowStore &&chunk, bool last)
{
    // Chunks are ignored unless filling is on and the set is active; the last chunk switches
    // filling off.
    if (state == DataSetState::Inactive || !filling)
        return;
    if (last)
        filling = false;
    const size_t n = chunk.natural.size();
    // An empty chunk, or one with a different column count, adds no rows. On the last chunk views
    // still get a zero-row Inserted notice at the end, as endFill sends.
    if (n == 0 || chunk.columns.size() != store.columns.size()) {
        if (last)
            dataChanged(DataChange::Inserted, count(), 0);
        return;
    }
    const int64_t currentRow = cur >= 0 ? int64_t(order()[size_t(cur)]) : -1;
    const uint32_t base = store.rows;
    // A chunk as read holds its rows in load order, storage row i the i-th: its columns
    // are taken over whole. Otherwise its live rows are copied in their order.
    bool inOrder = chunk.rows == n;
    for (size_t i = 0; inOrder && i < n; ++i)
        inOrder = chunk.natural[i] == uint32_t(i);
    for (size_t f = 0; f < store.columns.size(); ++f) {
        Column &to = store.columns[f];
        Column &from = chunk.columns[f];
        if (inOrder) {
            to.append(std::move(from));
            continue;
        }
        // Rows are copied in the chunk's natural order with nulls kept, so only live rows arrive.
        for (const uint32_t r : chunk.natural) {
            if (from.isNull(r)) {
                to.appendNull();
                continue;
            }
            switch (from.type()) {
            case FieldType::String: {
                const std::string_view t = from.text(r);
                to.appendText(t.data(), uint32_t(t.size()));
                break;
            }
            case FieldType::Integer:
                to.appendInteger(from.integer(r));
                break;
            case FieldType::Number:
                to.appendNumber(from.number(r));
                break;
            }
        }
    }
    // The new rows are numbered from the old storage count. Example: base 10 and n 3 give 10, 11,
    // 12. They are marked as loaded, so cancelUpdates keeps them.
    std::vector<uint32_t> rows(n);
    std::iota(rows.begin(), rows.end(), base);
    store.inMemory.appendZeros(n);
    store.rows += uint32_t(n);
    const bool wasEmpty = count() == 0;
    if (indexField >= 0) {
        // Sorted over the rows there: the new rows sorted among themselves, then merged
        // behind their equals (equal keys stand in their load order).
        store.natural.insert(store.natural.end(), rows.begin(), rows.end());
        const Column &c = store.columns[size_t(indexField)];
        const std::vector<uint32_t> added = RecordIndex::sortRows(c, rows);
        std::vector<uint32_t> merged;
        merged.reserve(store.sorted.size() + added.size());
        std::merge(store.sorted.begin(), store.sorted.end(), added.begin(), added.end(),
            std::back_inserter(merged),
            [&](uint32_t a, uint32_t b) { return RecordIndex::compareRows(c, a, b) < 0; });
        store.sorted = std::move(merged);
        if (currentRow >= 0)
            cur = positionOf(uint32_t(currentRow));
        dataChanged(DataChange::Reset);
    } else {
        const int first = count();
        rowsAboutToChange(first, int(n));
        store.natural.insert(store.natural.end(), rows.begin(), rows.end());
        dataChanged(DataChange::Inserted, first, int(n));
    }
    // Only when the set had no rows and no cursor does the cursor move.
    if (wasEmpty && cur < 0 && count() > 0) {
        // The first rows of an empty set: the cursor stands on the first, as after open.
        cur = 0;
        bof = true;
        eof = false;
        scrolled();
    }
}

// Moves the whole store out to the caller and leaves an empty one with the same column types. The
// cursor is reset, but no notices are sent.
RowStore RecordSetPrivate::takeRows()
{
    RowStore rows = std::move(store);
    store = RowStore();
    store.reset(fieldTypes());
    cur = -1;
    bof = true;
    eof = true;
    return rows;
}

void RecordSetPrivate::ensureFetched(int position)
{
    // Fetches packets until the position exists or no more come. Example: count 100, packets of
    // 100, position 250: two packets give 300.
    while (position >= count() && fetchPacket() > 0) { }
}

void RecordSetPrivate::fetchAll()
{
    while (fetchPacket() > 0) { }
}

void RecordSet::setProvider(DataSetProvider *provider)
{
    m_d->provider = provider;
}

DataSetProvider *RecordSet::provider() const
{
    return m_d->provider;
}

void RecordSet::setCommandText(const QString &text)
{
    m_d->commandText = text;
    m_d->commandTextSet = true;
}

QString RecordSet::commandText() const
{
    if (m_d->commandTextSet)
        return m_d->commandText;
    if (m_d->provider && m_d->provider->dataSet())
        return m_d->provider->dataSet()->text();
    return QString();
}

void RecordSet::setPacketRecords(int rows)
{
    // 0 or a negative count becomes -1, which reads every row at once.
    m_d->packetRecords = rows > 0 ? rows : -1;
}

int RecordSet::packetRecords() const
{
    return m_d->packetRecords;
}

void RecordSet::setFetchProgress(std::function<void(int rows)> progress, int everyRows)
{
    m_d->fetchProgress = std::move(progress);
    // An interval of 0 or less becomes 4096. An empty callback turns progress off, because
    // fetchRows checks it.
    m_d->fetchProgressEvery = everyRows > 0 ? everyRows : 4096;
}

void RecordSet::open()
{
    RecordSetPrivate &d = *m_d;
    // Does nothing when already active.
    if (d.state != DataSetState::Inactive)
        return;
    RowStore rows;
    if (!d.provider) {
        // An in-memory record set of its declared fields.
        if (d.fields.empty())
            throw DbError(
                d.prefixed(recordSetTr("the record set has neither a provider nor fields")));
        d.closeCursor();
        rows.reset(d.fieldTypes());
    } else {
        std::vector<std::unique_ptr<Field>> fresh;
        rows = queryRows(d, &fresh);
        // installFields gets an empty vector when the present fields were kept.
        d.installFields(std::move(fresh));
    }
    d.install(std::move(rows));
    d.notify(DataSource::Event::ActiveChanged);
    d.fire(AfterOpen);
    // An AfterOpen handler may have closed the set again.
    if (d.state != DataSetState::Inactive && d.count() > 0)
        d.scrolled();
}

void RecordSet::close()
{
    RecordSetPrivate &d = *m_d;
    if (d.state == DataSetState::Inactive)
        return;
    // Any edit is dropped without posting, and stored rows and the index are discarded; the fields
    // stay.
    d.closeCursor();
    d.state = DataSetState::Inactive;
    d.filling = false;
    d.store = RowStore();
    d.buffer.clear();
    d.modifiedFlag = false;
    d.cur = -1;
    d.bof = true;
    d.eof = true;
    d.indexField = -1;
    d.notify(DataSource::Event::ActiveChanged);
}

bool RecordSet::allFetched() const
{
    return m_d->allFetched;
}

// Closes first, then opens an empty store of the present fields with filling on; rows then arrive
// through appendFilled.
void RecordSet::beginFill()
{
    RecordSetPrivate &d = *m_d;
    close();
    if (d.fields.empty())
        throw DbError(d.prefixed(recordSetTr("the record set has no fields to fill")));
    RowStore rows;
    rows.reset(d.fieldTypes());
    d.closeCursor();
    d.install(std::move(rows));
    d.filling = true;
    d.notify(DataSource::Event::ActiveChanged);
    d.fire(AfterOpen);
}

bool RecordSet::filling() const
{
    return m_d->filling && m_d->state != DataSetState::Inactive;
}

void RecordSet::endFill()
{
    RecordSetPrivate &d = *m_d;
    if (!filling()) {
        d.filling = false;
        return;
    }
    d.filling = false;
    // A zero-row Inserted notice at the end tells views that the fill is complete.
    d.dataChanged(DataChange::Inserted, d.count(), 0); // nothing more comes
}

bool RecordSet::fetchMore()
{
    if (!active())
        return false;
    // Returns false when inactive or no rows came. fetchPacket may also throw when the statement
    // was closed or reused.
    return m_d->fetchPacket() > 0;
}

void RecordSet::refresh()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    // A pending edit is posted or cancelled before the reload.
    d.checkBrowseMode();
    // The first field's value at the cursor is the key used to find the row again after the
    // reload.
    const QVariant key = d.cur >= 0 && !d.fields.empty() ? d.valueAt(d.cur, 0) : QVariant();
    const bool hadRow = d.cur >= 0;
    bool fieldsReplaced = false;
    if (d.provider) {
        std::vector<std::unique_ptr<Field>> fresh;
        RowStore rows = queryRows(d, &fresh);
        fieldsReplaced = !fresh.empty();
        d.installFields(std::move(fresh));
        d.install(std::move(rows));
    }
    // Without a provider (a copy, a loaded file) the rows in memory are all there is:
    // they stay as they are, and the controls are told again.
    d.cur = d.count() > 0 ? 0 : -1;
    d.bof = true;
    d.eof = d.count() == 0;
    // The cursor goes to the first row whose first field equals the key, or stays on the first row
    // with bof set when none does.
    if (hadRow && !d.fields.empty()) {
        const int pos = d.find(0, key, 0);
        if (pos >= 0) {
            d.cur = pos;
            d.bof = false;
            d.eof = false;
        }
    }
    // Replaced fields need a full ActiveChanged; otherwise a data reset is enough.
    if (fieldsReplaced)
        d.notify(DataSource::Event::ActiveChanged);
    else
        d.dataChanged(DataChange::Reset);
    if (d.count() > 0)
        d.scrolled();
    else
        d.notify(DataSource::Event::Scrolled);
}
