/*
 * Presents a record set as a flat Qt table model, one model column per named field, with the set's
 * record number as the row. The column list is rebuilt on every reset, either from the names given
 * to setColumns or from all fields of the set, and each column's field index is looked up again by
 * name, so a missing field gives index -1 and empty cells. Cells are read straight from stored
 * values, while edits move the set's cursor to the row and write through the field. The record
 * set's notifications (activeChanged, rowsAboutToChange, dataSetChanged, dataSetScrolled,
 * recordChanged) keep the row count and the current row in step with the set, and failures reach
 * the caller only through editFailed.
 */
#include "recordset/RecordSetModel.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/SilentAbort.h"

#include "db/DbError.h"

// A column's settings; fieldIndex and type are looked up again by name in each rebuild, so they
// follow the current record set, while title and readOnly stay as long as the column list keeps
// the same names.
struct RecordSetModel::Column
{
    QString fieldName;
    int fieldIndex = -1;
    FieldType type = FieldType::String;
    QString title;
    bool titleSet = false;
    bool readOnly = false;
};

RecordSetModel::RecordSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

RecordSetModel::~RecordSetModel() = default;

void RecordSetModel::setColumns(const QStringList &fieldNames)
{
    m_columnNames = fieldNames;
    reset();
}

QStringList RecordSetModel::columns() const
{
    QStringList names;
    for (const auto &c : m_columns)
        names << c->fieldName;
    return names;
}

int RecordSetModel::fieldIndexOfColumn(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return -1;
    return m_columns[size_t(column)]->fieldIndex;
}

void RecordSetModel::setColumnTitle(int column, const QString &title)
{
    // An out-of-range column, as for a column title, has no effect.
    if (column < 0 || size_t(column) >= m_columns.size())
        return; // positions beyond the columns are ignored
    m_columns[size_t(column)]->title = title;
    m_columns[size_t(column)]->titleSet = true;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString RecordSetModel::columnTitle(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return QString();
    const Column &c = *m_columns[size_t(column)];
    // The order of choice is an explicit title, then the field's display label, then the bare
    // column name when the field is not found.
    if (c.titleSet)
        return c.title;
    const RecordSet *rs = dataSet();
    if (const Field *f = rs ? rs->field(c.fieldIndex) : nullptr)
        return f->displayLabel();
    return c.fieldName;
}

void RecordSetModel::setColumnReadOnly(int column, bool readOnly)
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return;
    m_columns[size_t(column)]->readOnly = readOnly;
}

bool RecordSetModel::columnReadOnly(int column) const
{
    // Out of range reads as read-only, so that no editor is offered for a column that does not
    // exist.
    if (column < 0 || size_t(column) >= m_columns.size())
        return true;
    return m_columns[size_t(column)]->readOnly;
}

void RecordSetModel::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool RecordSetModel::readOnly() const
{
    return m_readOnly;
}

int RecordSetModel::currentRow() const
{
    const RecordSet *rs = dataSet();
    return rs && rs->active() ? rs->recNo() : -1;
}

void RecordSetModel::setCurrentRow(int row)
{
    RecordSet *rs = dataSet();
    // Setting the record number the set already has is skipped, so the cursor is not moved
    // needlessly.
    if (!rs || !rs->active() || row < 0 || row == rs->recNo())
        return;
    rs->setRecNo(row);
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    // Called for every visible cell on every repaint: straight reads of the stored
    // values, no cursor move.
    if (!index.isValid() || size_t(index.column()) >= m_columns.size())
        return QVariant();
    const Column &c = *m_columns[size_t(index.column())];
    const RecordSet *rs = dataSet();
    if (!rs || c.fieldIndex < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return rs->displayTextAt(index.row(), c.fieldIndex);
    case Qt::EditRole:
        // The edit text comes from the stored value, not the display text, so an editor starts
        // from a value that can be written back.
        return rs->d()->textAt(index.row(), c.fieldIndex, false);
    case Qt::TextAlignmentRole:
        if (c.type != FieldType::String)
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

bool RecordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags() already checks the column range, the read-only settings, that the field exists and
    // that the set can be modified, so the lookups below cannot go out of range.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    RecordSet *rs = dataSet();
    const Column &c = *m_columns[size_t(index.column())];
    try {
        if (rs->recNo() != index.row())
            rs->setRecNo(index.row());
        // The move may not land on the row, for example when the set has fewer rows than the index
        // assumes; the value is then not written to some other row.
        if (rs->recNo() != index.row())
            return false; // the row is no longer there
        if (rs->state() == DataSetState::Browse)
            rs->edit();
        Field *f = rs->field(c.fieldIndex);
        if (!f)
            return false;
        f->setValue(value);
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const DbError &e) {
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    return false;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || size_t(index.column()) >= m_columns.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column &c = *m_columns[size_t(index.column())];
    const RecordSet *rs = dataSet();
    const Field *field = rs ? rs->field(c.fieldIndex) : nullptr;
    // A cell is editable only when the model, its column and the field all allow it and the record
    // set can be modified.
    if (!m_readOnly && !c.readOnly && field && !field->readOnly() && rs->canModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSetModel::canFetchMore(const QModelIndex &parent) const
{
    const RecordSet *rs = dataSet();
    return !parent.isValid() && rs && rs->active() && !rs->allFetched();
}

void RecordSetModel::fetchMore(const QModelIndex &parent)
{
    RecordSet *rs = dataSet();
    if (parent.isValid() || !rs || !rs->active())
        return;
    try {
        // On success nothing is inserted here: the new rows come through rowsAboutToChange and
        // dataSetChanged.
        rs->fetchMore(); // the rows arrive through dataSetChanged()
    } catch (const DbError &e) {
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void RecordSetModel::activeChanged()
{
    reset();
}

void RecordSetModel::editingChanged()
{
    emit editingChanged(DataLink::editing());
}

void RecordSetModel::rowsAboutToChange(int first, int count)
{
    // Only one announcement is pending at a time. A positive count announces an insert and a
    // negative count a removal: first 3 with count -2 removes rows 3 and 4, and this needs 5 <=
    // m_rowCount. Out-of-range requests announce nothing, and dataSetChanged then resets instead.
    if (m_pendingRows != 0 || count == 0 || first < 0)
        return;
    if (count > 0 && first <= m_rowCount) {
        beginInsertRows(QModelIndex(), first, first + count - 1);
    } else if (count < 0 && first - count <= m_rowCount) {
        beginRemoveRows(QModelIndex(), first, first - count - 1);
    } else {
        return;
    }
    m_pendingFirst = first;
    m_pendingRows = count;
}

void RecordSetModel::dataSetChanged()
{
    RecordSet *rs = dataSet();
    const int rows = rs && rs->active() ? rs->recordCount() : 0;
    const DataChange change = rs ? rs->d()->lastChange : DataChange();
    // Rows announced before they were added or removed are told as such, so that a view
    // keeps its scroll position and selection; anything else resets the model.
    const int pending = m_pendingRows;
    // A pending begin must always be closed by its end, even when the change turns out to differ;
    // a change that does not match is then followed by a full reset.
    m_pendingRows = 0;
    if (pending != 0) {
        const bool matches = change.first == m_pendingFirst
            && ((pending > 0 && change.kind == DataChange::Inserted && change.count == pending)
                || (pending < 0 && change.kind == DataChange::Removed && change.count == -pending))
            && rows == m_rowCount + pending;
        m_rowCount += pending;
        pending > 0 ? endInsertRows() : endRemoveRows();
        if (matches) {
            syncCurrent(false);
            return;
        }
    }
    // An insert of zero rows with an unchanged count keeps the view as it is instead of resetting
    // it, so the scroll position and selection survive.
    if (change.kind == DataChange::Inserted && change.count == 0 && rows == m_rowCount) {
        syncCurrent(false); // nothing added (a fill that ended)
        return;
    }
    beginResetModel();
    m_rowCount = rows;
    endResetModel();
    syncCurrent(true);
}

void RecordSetModel::dataSetScrolled()
{
    syncCurrent(false);
}

void RecordSetModel::recordChanged(Field *field)
{
    const int row = currentRow();
    // Only the current row can have changed, so edits are signalled for that row alone; a null
    // field means all of its columns.
    if (row < 0 || row >= m_rowCount || m_columns.empty())
        return;
    if (!field) {
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        return;
    }
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c]->fieldIndex == field->index())
            emit dataChanged(index(row, int(c)), index(row, int(c)));
    }
}

void RecordSetModel::rebuild()
{
    const RecordSet *rs = dataSet();
    QStringList names = m_columnNames;
    if (names.isEmpty() && rs) {
        for (int i = 0; i < rs->fieldCount(); ++i)
            names << rs->field(i)->fieldName();
    }
    // The same columns as before keep their titles and settings.
    bool same = names.size() == qsizetype(m_columns.size());
    for (qsizetype i = 0; same && i < names.size(); ++i)
        same = m_columns[size_t(i)]->fieldName.compare(names[i], Qt::CaseInsensitive) == 0;
    if (!same) {
        m_columns.clear();
        for (const QString &n : names) {
            auto c = std::make_unique<Column>();
            c->fieldName = n;
            m_columns.push_back(std::move(c));
        }
    }
    for (auto &c : m_columns) {
        const Field *f = rs ? rs->findField(c->fieldName) : nullptr;
        c->fieldIndex = f ? f->index() : -1;
        c->type = f ? f->dataType() : FieldType::String;
    }
    // An inactive or missing set shows no rows, but the columns stay.
    m_rowCount = rs && rs->active() ? rs->recordCount() : 0;
}

void RecordSetModel::reset()
{
    beginResetModel();
    rebuild();
    endResetModel();
    syncCurrent(true);
}

void RecordSetModel::syncCurrent(bool force)
{
    const int row = currentRow();
    // Without force, currentRowChanged is emitted only when the row differs from the one last
    // emitted; resets force it because views lose their current index when the model resets.
    if (!force && row == m_lastCurrent)
        return;
    m_lastCurrent = row;
    emit currentRowChanged(row);
}

void RecordSetModel::fail(const QString &message)
{
    m_lastError = message;
    emit editFailed(message);
}
