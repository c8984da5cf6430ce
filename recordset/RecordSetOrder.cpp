// Order and indexes: the rows installed in load order, and the order of the active index
// kept as rows are posted and removed.

#include "recordset/RecordSet.h"

#include "recordset/DataSource.h"
#include "recordset/RecordIndex.h"
#include "recordset/RecordSetPrivate.h"

#include "db/DbError.h"

#include <algorithm>

// Takes over a freshly loaded store and resets the pending-row state. The active index name is
// resolved again against the new fields, case-insensitively, so an index whose field is gone
// leaves the set in load order. The cursor lands on the first row, or on -1 with eof set when
// there are none.
void RecordSetPrivate::install(RowStore &&rows)
{
    store = std::move(rows);
    buffer.clear();
    modifiedFlag = false;
    state = DataSetState::Browse;
    indexField = -1;
    if (!activeIndex.isEmpty()) {
        for (const IndexDef &def : indexes) {
            if (def.name.compare(activeIndex, Qt::CaseInsensitive) == 0) {
                if (Field *f = q->findField(def.fieldName))
                    indexField = f->index();
                break;
            }
        }
    }
    rebuildIndex();
    cur = count() > 0 ? 0 : -1;
    bof = true;
    eof = count() == 0;
}

// With no active index, the sorted vector is emptied and its memory freed, since order() then
// reads natural. Otherwise sorted is rebuilt by sorting the natural rows on the index field.
void RecordSetPrivate::rebuildIndex()
{
    if (indexField < 0) {
        store.sorted.clear();
        store.sorted.shrink_to_fit();
        return;
    }
    store.sorted = RecordIndex::sortRows(store.columns[size_t(indexField)], store.natural);
}

// Moves one storage row to its place after its key changed. The row is taken out of sorted, then
// put after every row with a smaller key and, among equal keys, after those earlier in natural.
// Example: rows 0, 1, 2 loaded with keys 3, 5, 5; for row 2, lo stops at row 1, and rank 1 < 2
// moves pos past it, so row 2 goes last.
void RecordSetPrivate::repositionInIndex(uint32_t row)
{
    if (indexField < 0)
        return;
    auto &s = store.sorted;
    const auto at = std::find(s.begin(), s.end(), row);
    if (at != s.end())
        s.erase(at);
    const Column &c = store.columns[size_t(indexField)];
    const auto lo = std::lower_bound(s.begin(), s.end(), row,
        [&](uint32_t a, uint32_t b) { return RecordIndex::compareRows(c, a, b) < 0; });
    auto hi = lo;
    while (hi != s.end() && RecordIndex::compareRows(c, *hi, row) == 0)
        ++hi;
    auto pos = lo;
    if (lo != hi) {
        // Equal keys stand in their load order.
        std::vector<int> rank(store.rows, -1);
        for (size_t i = 0; i < store.natural.size(); ++i)
            rank[store.natural[i]] = int(i);
        while (pos != hi && rank[*pos] < rank[row])
            ++pos;
    }
    s.insert(pos, row);
}

// position counts in the current order. With an index, the row also leaves natural, so both orders
// keep the same live rows.
void RecordSetPrivate::removeFromOrder(int position)
{
    auto &o = indexField >= 0 ? store.sorted : store.natural;
    const uint32_t row = o[size_t(position)];
    o.erase(o.begin() + position);
    if (indexField >= 0) {
        const auto it = std::find(store.natural.begin(), store.natural.end(), row);
        if (it != store.natural.end())
            store.natural.erase(it);
    }
}

// A name that already exists, compared case-insensitively, gets its field changed instead of a
// duplicate being added. While open, fieldByName is called first so that an unknown field throws
// before anything changes. When the changed index is active, clearing activeIndex defeats
// setIndexName's early return, so the order is rebuilt on the new field.
void RecordSet::addIndex(const QString &indexName, const QString &fieldName)
{
    RecordSetPrivate &d = *m_d;
    if (indexName.isEmpty())
        throw DbError(d.prefixed(recordSetTr("an index needs a name")));
    if (active())
        fieldByName(fieldName);
    for (auto &def : d.indexes) {
        if (def.name.compare(indexName, Qt::CaseInsensitive) == 0) {
            def.fieldName = fieldName;
            if (d.activeIndex.compare(indexName, Qt::CaseInsensitive) == 0) {
                d.activeIndex.clear();
                setIndexName(indexName);
            }
            return;
        }
    }
    d.indexes.push_back({ indexName, fieldName });
}

// The index is deactivated first, so the order falls back to load order before the definitions go.
void RecordSet::clearIndexes()
{
    setIndexName(QString());
    m_d->indexes.clear();
}

// The lookup ignores case, and the stored spelling becomes activeIndex. While closed, only the
// name is kept, to be resolved by install. While open, browse mode is required and the current
// storage row is remembered and found again in the new order. All packets are fetched before
// sorting, so the index covers every row, and the controls then get a reset and a scroll.
void RecordSet::setIndexName(const QString &indexName)
{
    RecordSetPrivate &d = *m_d;
    int field = -1;
    QString name;
    if (!indexName.isEmpty()) {
        const auto it = std::find_if(d.indexes.begin(), d.indexes.end(),
            [&](const auto &def) { return def.name.compare(indexName, Qt::CaseInsensitive) == 0; });
        if (it == d.indexes.end())
            throw DbError(d.prefixed(recordSetTr("Index '%1' not found").arg(indexName)));
        name = it->name;
        if (active())
            field = fieldByName(it->fieldName)->index();
    }
    if (!active()) {
        d.activeIndex = name;
        return;
    }
    if (name == d.activeIndex && field == d.indexField)
        return;
    d.checkBrowseMode();
    const int64_t row = d.cur >= 0 ? int64_t(d.order()[size_t(d.cur)]) : -1;
    if (field >= 0)
        d.fetchAll();
    d.activeIndex = name;
    d.indexField = field;
    d.rebuildIndex();
    if (row >= 0)
        d.cur = d.positionOf(uint32_t(row));
    d.dataChanged(DataChange::Reset);
    d.notify(DataSource::Event::Scrolled);
}

QString RecordSet::indexName() const
{
    return m_d->activeIndex;
}

// While open, the resolved field's name is returned. While closed, the active definition's field
// name is returned, or an empty string when no index is active.
QString RecordSet::indexFieldName() const
{
    const RecordSetPrivate &d = *m_d;
    if (d.indexField >= 0)
        return d.fields[size_t(d.indexField)]->fieldName();
    for (const auto &def : d.indexes) {
        if (!d.activeIndex.isEmpty() && def.name.compare(d.activeIndex, Qt::CaseInsensitive) == 0)
            return def.fieldName;
    }
    return QString();
}

// Replaces every definition with one index named after the field and makes it active; an empty
// name removes all indexes. Checking the field first while open means an unknown name throws
// before the old indexes are cleared.
void RecordSet::setIndexFieldName(const QString &fieldName)
{
    if (fieldName.isEmpty()) {
        clearIndexes();
        return;
    }
    if (active())
        fieldByName(fieldName);
    setIndexName(QString());
    m_d->indexes.clear();
    addIndex(fieldName, fieldName);
    setIndexName(fieldName);
}
