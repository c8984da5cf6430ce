// Edit states: a row edited, inserted or appended in the edit buffer, posted, cancelled or
// deleted, and the changes since loading taken back.

#include "recordset/RecordSet.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/RecordSetValues.h"

#include "db/DbError.h"

#include <algorithm>

// Fills the edit buffer with one cell per storage column, read from the given storage row. Edits
// then change only the buffer; storage sees them only when storeBuffer runs on post.
void RecordSetPrivate::loadBuffer(uint32_t row)
{
    buffer.clear();
    buffer.reserve(fields.size());
    for (const Column &c : store.columns)
        buffer.push_back(RecordSetValues::read(c, row));
}

// Writes the buffer back cell by cell, stopping at the shorter of the column list and the buffer,
// so any columns beyond the buffer keep their stored values.
void RecordSetPrivate::storeBuffer(uint32_t row)
{
    for (size_t i = 0; i < store.columns.size() && i < buffer.size(); ++i)
        RecordSetValues::write(store.columns[i], row, buffer[i]);
}

// Saves the storage row under the cursor (-1 when there is none), the cursor position and bof/eof,
// so that dropPendingRow can return there if the new row is given up.
void RecordSetPrivate::startInsert(bool atEnd)
{
    // A storage row number is saved rather than a position, because positions at and after the
    // cursor shift by one once the new row is placed.
    rowBefore = cur >= 0 ? int64_t(order()[size_t(cur)]) : -1;
    curBefore = cur;
    bofBefore = bof;
    eofBefore = eof;
    const uint32_t row = store.addNullRow(true);
    // Append places the row after the last one; insert places it at the cursor, or at 0 when there
    // is no cursor. Example: with 10 rows and the cursor at 3, insert puts the new row at position
    // 3 and the old row moves to 4, while append puts it at 10.
    const int pos = atEnd ? count() : std::max(cur, 0);
    rowsAboutToChange(pos, 1);
    // Without an index the natural order is the shown order. With one, the new row goes into the
    // sorted order at pos, and into the natural order just before the row that was current, or at
    // its end for append or when no row was current.
    if (indexField < 0) {
        store.natural.insert(store.natural.begin() + pos, row);
    } else {
        store.sorted.insert(store.sorted.begin() + pos, row);
        auto it = store.natural.end();
        if (!atEnd && rowBefore >= 0)
            it = std::find(store.natural.begin(), store.natural.end(), uint32_t(rowBefore));
        store.natural.insert(it, row);
    }
    cur = pos;
    bof = false;
    eof = false;
    editRow = row;
    // The pending row's values live only in the buffer, which starts with every cell null; the
    // storage row stays null until post.
    buffer.assign(fields.size(), Cell());
    modifiedFlag = false;
    state = DataSetState::Insert;
    dataChanged(DataChange::Inserted, pos, 1);
    // While the handler runs, inNewRecord keeps assign from setting the modified flag or sending
    // RecordChanged. If the handler throws, the pending row is removed (unless the handler already
    // ended the insert) and the exception goes on.
    if (q->OnNewRecord) {
        inNewRecord = true;
        try {
            fire(q->OnNewRecord);
        } catch (...) {
            inNewRecord = false;
            if (state == DataSetState::Insert)
                dropPendingRow();
            throw;
        }
        inNewRecord = false;
        // The handler may have posted or cancelled the row itself, so the values are shown only
        // while the insert is still pending.
        if (state == DataSetState::Insert)
            notify(DataSource::Event::RecordChanged); // the new-record values, shown
    }
    modifiedFlag = false; // the new-record values are defaults, not changes
    notify(DataSource::Event::EditingChanged);
    scrolled();
}

// Removes the pending new row and returns to the row before it.
void RecordSetPrivate::dropPendingRow()
{
    // The cursor normally stands on the pending row, so it is tried first; otherwise the row is
    // searched for. pos stays -1 when the row is not in the order.
    int pos = cur;
    if (pos < 0 || pos >= count() || order()[size_t(pos)] != editRow)
        pos = positionOf(editRow);
    if (pos >= 0) {
        rowsAboutToChange(pos, -1);
        removeFromOrder(pos);
    }
    // When the pending row is not the last storage row, it stays in storage but outside the order.
    if (editRow + 1 == store.rows) { // the usual case: give its storage back
        --store.rows;
        store.truncate();
    }
    state = DataSetState::Browse;
    buffer.clear();
    modifiedFlag = false;
    int back = -1;
    // The saved position is reused if it still holds the saved row; otherwise the row is searched
    // for. If there was no row before, or it has gone, the cursor goes to the first row with bof
    // set.
    if (rowBefore >= 0) {
        back = curBefore >= 0 && curBefore < count()
                && order()[size_t(curBefore)] == uint32_t(rowBefore)
            ? curBefore
            : positionOf(uint32_t(rowBefore));
    }
    if (back >= 0) {
        cur = back;
        bof = bofBefore;
        eof = eofBefore;
    } else {
        cur = count() > 0 ? 0 : -1;
        bof = true;
        eof = count() == 0;
    }
    // Views are told of a removal only when the row was actually in the order.
    if (pos >= 0)
        dataChanged(DataChange::Removed, pos, 1);
}

// The new value goes into the buffer before onValidate runs, so the handler sees it through the
// field. If the handler throws, the old value is put back. That happens only while still editing,
// because the handler may have ended the edit and cleared the buffer.
void RecordSetPrivate::assign(int field, Cell &&value)
{
    requireEditing();
    Field *f = fields[size_t(field)].get();
    Cell old = std::move(buffer[size_t(field)]);
    buffer[size_t(field)] = std::move(value);
    if (f->onValidate) {
        try {
            // A local copy keeps the handler alive even if it reassigns f->onValidate while it
            // runs.
            const std::function<void(Field &)> validate = f->onValidate;
            validate(*f);
        } catch (...) {
            if (editing() && size_t(field) < buffer.size())
                buffer[size_t(field)] = std::move(old);
            throw;
        }
    }
    // Validation may have posted or cancelled the row; then there is nothing left to mark.
    if (!editing())
        return;
    if (!inNewRecord) {
        modifiedFlag = true;
        notify(DataSource::Event::RecordChanged, f);
    }
}

// Ends any edit: a modified row is posted and an unmodified one cancelled, so an untouched pending
// insert is discarded.
void RecordSetPrivate::checkBrowseMode()
{
    if (!editing())
        return;
    if (modifiedFlag)
        q->post();
    else
        q->cancel();
}

bool RecordSet::canModify() const
{
    return active() && !m_d->readOnly;
}

void RecordSet::setReadOnly(bool on)
{
    m_d->readOnly = on;
}

bool RecordSet::readOnly() const
{
    return m_d->readOnly;
}

// An inactive record set with declared fields and no provider opens itself as an in-memory set
// first. Any current edit is ended before BeforeInsert fires. Every remaining packet is fetched,
// so that count() is the true end and later packets cannot land after the new row.
void RecordSet::append()
{
    RecordSetPrivate &d = *m_d;
    if (d.state == DataSetState::Inactive && !d.provider && !d.fields.empty())
        open();
    d.requireActive();
    if (d.readOnly)
        throw DbError(d.prefixed(recordSetTr("the record set is read-only")));
    d.checkBrowseMode();
    d.fire(BeforeInsert);
    d.fetchAll();
    d.startInsert(true);
}

// Unlike append, no packets are fetched here; the row goes in at the cursor.
void RecordSet::insert()
{
    RecordSetPrivate &d = *m_d;
    if (d.state == DataSetState::Inactive && !d.provider && !d.fields.empty())
        open();
    d.requireActive();
    if (d.readOnly)
        throw DbError(d.prefixed(recordSetTr("the record set is read-only")));
    d.checkBrowseMode();
    d.fire(BeforeInsert);
    d.startInsert(false);
}

// Does nothing while already editing. An empty set turns into append, which also does the
// read-only check. Otherwise the cursor is taken to be a valid position and its row is loaded into
// the buffer.
void RecordSet::edit()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    if (d.editing())
        return;
    if (d.count() == 0) {
        append();
        return;
    }
    if (d.readOnly)
        throw DbError(d.prefixed(recordSetTr("the record set is read-only")));
    d.editRow = d.order()[size_t(d.cur)];
    d.loadBuffer(d.editRow);
    d.modifiedFlag = false;
    d.state = DataSetState::Edit;
    d.notify(DataSource::Event::EditingChanged);
}

void RecordSet::post()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    if (!d.editing())
        return;
    // A BeforePost handler may end the edit itself, for example by cancelling; then nothing is
    // stored.
    d.fire(BeforePost);
    if (!d.editing())
        return;
    // A required field fails when it is null, or when it is a String field holding an empty
    // string. The throw leaves the edit pending.
    for (size_t i = 0; i < d.fields.size(); ++i) {
        const Field &f = *d.fields[i];
        const Cell &c = d.buffer[i];
        if (f.required() && (c.null || (f.dataType() == FieldType::String && c.s.empty())))
            throw DbError(recordSetTr("Field '%1' must have a value").arg(f.displayLabel()));
    }
    const uint32_t row = d.editRow;
    // Only edits of loaded rows are logged, and only the first one: the snapshot keeps the values
    // as loaded. Example: a row edited and posted twice gets its entry on the first post, and the
    // second post keeps that entry. Inserted rows and in-memory rows are never logged.
    if (d.state == DataSetState::Edit && !d.store.inMemory[row]
        && d.store.undo.find(row) == d.store.undo.end()) {
        std::vector<CellSnapshot> before;
        before.reserve(d.store.columns.size());
        for (const Column &c : d.store.columns)
            before.push_back(c.snapshot(row));
        d.store.undo.emplace(row, std::move(before));
    }
    d.storeBuffer(row);
    d.state = DataSetState::Browse;
    d.buffer.clear();
    d.modifiedFlag = false;
    // With an index the posted row may move, so it is re-sorted and the cursor follows it.
    if (d.indexField >= 0) {
        d.repositionInIndex(row);
        d.cur = d.positionOf(row);
    }
    d.notify(DataSource::Event::EditingChanged);
    // With an index the order may have changed, so views get a full reset; otherwise only the
    // current record changed.
    if (d.indexField >= 0) {
        d.dataChanged(DataChange::Reset);
        d.notify(DataSource::Event::Scrolled);
    } else {
        d.notify(DataSource::Event::RecordChanged);
    }
    d.fire(AfterPost);
}

void RecordSet::cancel()
{
    RecordSetPrivate &d = *m_d;
    if (!d.editing())
        return;
    // An edit is dropped by discarding the buffer; the stored row was never touched. A pending
    // insert goes through dropPendingRow instead.
    if (d.state == DataSetState::Edit) {
        d.state = DataSetState::Browse;
        d.buffer.clear();
        d.modifiedFlag = false;
        d.notify(DataSource::Event::EditingChanged);
        d.notify(DataSource::Event::RecordChanged);
        return;
    }
    d.dropPendingRow();
    d.notify(DataSource::Event::EditingChanged);
    d.scrolled();
}

void RecordSet::deleteRecord()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    if (d.readOnly)
        throw DbError(d.prefixed(recordSetTr("the record set is read-only")));
    // This check comes after the read-only check, so even a pending new row cannot be deleted from
    // a read-only set.
    if (d.state == DataSetState::Insert) {
        cancel(); // deleting a new row discards it
        return;
    }
    if (d.count() == 0)
        throw DbError(d.prefixed(recordSetTr("there is no record to delete")));
    d.fire(BeforeDelete);
    // An edit in progress is discarded without posting before the row goes.
    if (d.state == DataSetState::Edit) {
        d.state = DataSetState::Browse;
        d.buffer.clear();
        d.modifiedFlag = false;
        d.notify(DataSource::Event::EditingChanged);
    }
    const int pos = d.cur;
    // The row stays in storage (and in the undo log): undoing all changes brings a
    // loaded row back with its loaded values.
    d.rowsAboutToChange(pos, -1);
    d.removeFromOrder(pos);
    const int n = d.count();
    if (n == 0) {
        d.cur = -1;
        d.bof = true;
        d.eof = true;
    } else {
        // The cursor keeps its position, or moves to the new last row. Example: with 5 rows and
        // the cursor at 4, deleting leaves n = 4, so the cursor is at 3.
        d.cur = std::min(pos, n - 1);
        d.bof = false;
        d.eof = false;
    }
    d.dataChanged(DataChange::Removed, pos, 1);
    d.fire(AfterDelete);
    d.scrolled();
}

void RecordSet::cancelUpdates()
{
    RecordSetPrivate &d = *m_d;
    if (d.state == DataSetState::Inactive)
        return;
    // The row to return to is the one before the pending new row during an insert; otherwise it is
    // the current row.
    const bool wasEditing = d.editing();
    const bool wasInsert = d.state == DataSetState::Insert;
    int64_t row = -1;
    bool flagsBack = false;
    if (wasInsert) {
        row = d.rowBefore;
        flagsBack = true;
    } else if (d.cur >= 0) {
        row = int64_t(d.order()[size_t(d.cur)]);
    }
    const bool bof = d.bof;
    const bool eof = d.eof;
    d.state = DataSetState::Browse;
    d.buffer.clear();
    d.modifiedFlag = false;

    RowStore &s = d.store;
    // Every logged row gets its snapshot back, then the log is emptied.
    for (const auto &[r, cells] : s.undo) {
        for (size_t i = 0; i < s.columns.size() && i < cells.size(); ++i)
            s.columns[i].restore(r, cells[i]);
    }
    s.undo.clear();
    // Loaded rows are stored in load order: that order, without the rows made here.
    s.natural.clear();
    // Rows made in memory drop out of the order, and deleted loaded rows come back.
    for (uint32_t r = 0; r < s.rows; ++r) {
        if (!s.inMemory[r])
            s.natural.push_back(r);
    }
    d.rebuildIndex();

    // The cursor returns to its row if that row is a loaded one. During an insert, bof/eof are
    // those from before the insert. Otherwise the cursor goes to the first row.
    const int pos = row >= 0 && !s.inMemory[uint32_t(row)] ? d.positionOf(uint32_t(row)) : -1;
    bool moved = wasInsert;
    if (pos >= 0) {
        d.cur = pos;
        d.bof = flagsBack ? d.bofBefore : bof;
        d.eof = flagsBack ? d.eofBefore : eof;
    } else {
        // moved stays false only when no insert was pending and the cursor is back on its row, or
        // when there was no row before and none now. In those cases views get a plain Scrolled
        // notice instead of scrolled().
        moved = moved || row >= 0 || d.count() > 0;
        d.cur = d.count() > 0 ? 0 : -1;
        d.bof = true;
        d.eof = d.count() == 0;
    }
    if (wasEditing)
        d.notify(DataSource::Event::EditingChanged);
    d.dataChanged(DataChange::Reset);
    if (moved)
        d.scrolled();
    else
        d.notify(DataSource::Event::Scrolled);
}

bool RecordSet::modified() const
{
    // Only a pending edit can be modified; in browse mode this is false whatever the flag holds.
    return m_d->editing() && m_d->modifiedFlag;
}

void RecordSet::checkBrowseMode()
{
    m_d->checkBrowseMode();
}
