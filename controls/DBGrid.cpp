/*
 * A table view over a RecordSetModel that keeps the view's current cell and the record set's
 * current row in step both ways. While the model reorders or replaces rows, the m_modelChanging
 * counter holds back any syncing. While the grid moves its own cell, the m_syncing flag stops that
 * move from feeding back into the record set. Column widths come from pixels set per column or
 * from each field's display width and title, cached per font. A key hook sees keys before the view
 * and before cell editors. Enter, Insert, Ctrl+Delete, Escape, Tab and moving past the last row
 * become record set actions, and their errors go to ErrorReport.
 */
#include "controls/DBGrid.h"

#include "controls/DBGridDelegate.h"
#include "controls/DBGridIndicator.h"
#include "controls/ErrorReport.h"
#include "controls/Prompter.h"

#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"

#include "db/DbError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new RecordSetModel(this))
    , m_delegate(new TDBGridDelegate(m_model, this))
    , m_indicator(new TDBGridIndicator(m_model, this))
{
    // While the model changes its rows, the view moves its current index on its own;
    // such moves must not move the record set. These connections come before those
    // that setModel() makes, so they run before the view's own handlers.
    const auto begin = [this] { ++m_modelChanging; };
    // Each about-to signal raises the counter once, and its matching end below lowers it, so
    // nested changes stay counted.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);

    setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Rows are never measured: a fixed height lets a million rows scroll.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    applyRowHeight();

    // After the view's own handlers: back onto the record set's row.
    const auto end = [this] {
        // Clamped at zero so that an unmatched end cannot make the counter negative. Only the last
        // end of a nested change syncs.
        m_modelChanging = qMax(0, m_modelChanging - 1);
        if (m_modelChanging == 0)
            syncCurrentFromModel(m_model->currentRow());
    };
    // A reset can bring different columns, so widths are applied again before syncing.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, end] {
        applyColumnWidths();
        end();
    });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, end);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, end);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, end);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, end);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::titleClicked);
    connect(m_model, &RecordSetModel::currentRowChanged, this,
        [this](int row) { syncCurrentFromModel(row); });
    connect(m_model, qOverload<bool>(&RecordSetModel::editingChanged), this,
        [this] { m_indicator->viewport()->update(); });
    // Only column titles matter here, because a new title can change the default width.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this,
        [this](Qt::Orientation orientation, int first, int last) {
            if (orientation == Qt::Horizontal)
                applyColumnWidths(first, last);
        });
    // The model keeps errors of cell edits and packet fetches away from Qt; they are
    // shown here, as the general error report shows any other.
    connect(m_model, &RecordSetModel::editFailed, this, [](const QString &message) {
        ErrorReport::show(std::make_exception_ptr(DbError(message)));
    });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::setDataSource(DataSource *source)
{
    m_model->setDataSource(source);
}

DataSource *TDBGrid::dataSource() const
{
    return m_model->dataSource();
}

RecordSet *TDBGrid::dataSet() const
{
    return m_model->dataSet();
}

void TDBGrid::setColumns(const QStringList &fieldNames)
{
    // Widths, colours and the remembered column belong to the old columns and are dropped before
    // the model takes the new ones.
    m_lastColumn = 0;
    m_widths.clear();
    m_delegate->clearColumnColors();
    m_model->setColumns(fieldNames);
    applyColumnWidths();
}

int TDBGrid::columnCountShown() const
{
    return m_model->columnCount();
}

void TDBGrid::setColumnTitle(int column, const QString &title)
{
    m_model->setColumnTitle(column, title);
}

QString TDBGrid::columnTitle(int column) const
{
    return m_model->columnTitle(column);
}

void TDBGrid::setColumnWidthPixels(int column, int px)
{
    if (column < 0)
        return;
    // Widths can be set before the columns exist. Gaps are filled with -1, meaning the default, so
    // setting column 3 on an empty list gives [-1, -1, -1, px].
    while (m_widths.size() <= column)
        m_widths.append(-1);
    m_widths[column] = px;
    // A negative width puts the column back to its default width.
    if (column < m_model->columnCount())
        setColumnWidth(column, px >= 0 ? px : defaultColumnWidth(column));
}

void TDBGrid::setColumnColor(int column, const QColor &color)
{
    m_delegate->setColumnColor(column, color);
    viewport()->update();
}

QColor TDBGrid::columnColor(int column) const
{
    return m_delegate->columnColor(column);
}

void TDBGrid::setColumnReadOnly(int column, bool readOnly)
{
    m_model->setColumnReadOnly(column, readOnly);
}

void TDBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
}

bool TDBGrid::readOnly() const
{
    return m_readOnly;
}

QString TDBGrid::columnFieldName(int column) const
{
    const RecordSet *rs = dataSet();
    const int fieldIndex = m_model->fieldIndexOfColumn(column);
    if (rs && fieldIndex >= 0 && fieldIndex < rs->fieldCount())
        return rs->field(fieldIndex)->fieldName();
    // Without a data set or a matching field, the configured column name is returned.
    return m_model->columns().value(column);
}

bool TDBGrid::editable() const
{
    const RecordSet *rs = dataSet();
    return !m_readOnly && rs && rs->active() && rs->canModify();
}

int TDBGrid::defaultColumnWidth(int column) const
{
    const RecordSet *rs = dataSet();
    const int fieldIndex = m_model->fieldIndexOfColumn(column);
    // Ten characters when no field backs the column.
    int chars = 10;
    if (rs && fieldIndex >= 0 && fieldIndex < rs->fieldCount())
        chars = rs->field(fieldIndex)->displayWidth();
    // The digit width is measured once and kept until the font changes.
    if (m_digitWidth < 0)
        m_digitWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QString text = columnTitle(column);
    // Title widths are cached by title text.
    auto title = m_titleWidths.constFind(text);
    if (title == m_titleWidths.cend())
        title
            = m_titleWidths.insert(text, horizontalHeader()->fontMetrics().horizontalAdvance(text));
    // For example, display width 8 with a 7 px digit gives 8*7+6 = 62, and a 50 px title gives 60,
    // so the column is 62 px.
    return qMax(chars * m_digitWidth + 6, *title + 10);
}

void TDBGrid::applyColumnWidths(int first, int last)
{
    const int columns = m_model->columnCount();
    // A last below first means through the last column.
    if (last < first)
        last = columns - 1;
    for (int c = qMax(0, first); c <= qMin(last, columns - 1); ++c) {
        const int px = m_widths.value(c, -1);
        setColumnWidth(c, px >= 0 ? px : defaultColumnWidth(c));
    }
}

void TDBGrid::applyRowHeight()
{
    // A single fixed height for all rows, the font's height plus 4.
    const int height = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(qMin(height, 8));
    verticalHeader()->setDefaultSectionSize(height);
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // A new font makes both width caches stale, so rows and columns are measured again.
    if (event->type() == QEvent::FontChange) {
        m_digitWidth = -1;
        m_titleWidths.clear();
        applyRowHeight();
        applyColumnWidths();
    }
}

void TDBGrid::syncCurrentFromModel(int row)
{
    m_indicator->viewport()->update();
    if (m_modelChanging > 0)
        return; // done when the change ends
    // With no valid row, the current cell is cleared with m_syncing set, so currentChanged does
    // not push the move back.
    if (row < 0 || row >= m_model->rowCount()) {
        const bool was = m_syncing;
        m_syncing = true;
        selectionModel()->clearCurrentIndex();
        m_syncing = was;
        return;
    }
    const QModelIndex current = currentIndex();
    // A reset of the model (re-opened, re-sorted) forgets the view's current cell:
    // the grid keeps its column.
    int column = current.isValid() ? current.column() : m_lastColumn;
    if (column < 0 || column >= m_model->columnCount())
        column = 0;
    const QModelIndex target = m_model->index(row, column);
    // Already on the target cell: nothing to do, and no new currentChanged is raised.
    if (target == current)
        return;
    const bool was = m_syncing;
    m_syncing = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    m_syncing = was;
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    if (current.isValid())
        m_lastColumn = current.column();
    // Only moves made by the user reach the record set. Moves made by this grid, moves during a
    // model change, cleared cells and moves within the same row are ignored.
    if (m_syncing || m_modelChanging > 0 || !current.isValid()
        || current.row() == m_model->currentRow())
        return;
    const int wanted = current.row();
    ErrorReport::guard([&] { m_model->setCurrentRow(wanted); });
    // A refused move (a row that cannot be posted) puts the grid back on the record
    // set's row; so does a move that dropped an unchanged new row.
    if (m_model->currentRow() != currentIndex().row())
        syncCurrentFromModel(m_model->currentRow());
}

// Returns true only when the hook handled the key. If the hook throws, the error is shown and the
// key counts as not handled.
bool TDBGrid::offerKey(QKeyEvent *event)
{
    if (!OnKeyPress)
        return false;
    bool consumed = false;
    ErrorReport::guard([&] { consumed = OnKeyPress(event); });
    return consumed;
}

bool TDBGrid::event(QEvent *event)
{
    // Tab reaches focusNextPrevChild() before keyPressEvent(): offer every key first.
    if (event->type() == QEvent::KeyPress && offerKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

bool TDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Keys typed into a cell editor are offered too, before the editor acts on them.
    if (event->type() == QEvent::KeyPress && watched != viewport() && OnKeyPress
        && qobject_cast<QWidget *>(watched) && indexWidget(currentIndex()) == watched) {
        if (offerKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is removed, so keypad Enter counts as a plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            emit enterPressed();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        // A plain Insert or Ctrl+Delete is taken even when the grid cannot be edited, so the view
        // never acts on it.
        if (mods == Qt::NoModifier) {
            if (editable())
                ErrorReport::guard([this] { insertRow(); });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            if (editable())
                ErrorReport::guard([this] { deleteRow(); });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape cancels only an edit or an insert in progress; otherwise the view handles it.
        if (RecordSet *rs = dataSet(); rs && rs->active()
            && (rs->state() == DataSetState::Edit || rs->state() == DataSetState::Insert)) {
            ErrorReport::guard([rs] { rs->cancel(); });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & Qt::ControlModifier) {
            // Ctrl+Tab leaves the grid.
            QWidget::focusNextPrevChild(!(mods & Qt::ShiftModifier) && event->key() == Qt::Key_Tab);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool TDBGrid::focusNextPrevChild(bool next)
{
    if (!tabKeyNavigation())
        return QTableView::focusNextPrevChild(next);
    // With Tab navigation on, Tab and Backtab move between cells and never leave the grid.
    moveToNextCell(!next);
    return true;
}

void TDBGrid::moveToNextCell(bool backward)
{
    // While a cell is being edited, its value is committed and the editor is closed with a next or
    // previous hint, and the view then moves on by itself.
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor,
                backward ? QAbstractItemDelegate::EditPreviousItem
                         : QAbstractItemDelegate::EditNextItem);
            return;
        }
    }
    const QModelIndex target = moveCursor(backward ? MovePrevious : MoveNext, Qt::NoModifier);
    if (target.isValid() && target != currentIndex())
        setCurrentIndex(target);
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (!current.isValid() || rows == 0 || columns == 0) {
        // An empty grid: moving down starts the first row where that is allowed.
        if (cursorAction == MoveDown || cursorAction == MoveNext) {
            if (rows == 0 && appendRow())
                return m_model->index(m_model->currentRow(), 0);
        }
        return QTableView::moveCursor(cursorAction, modifiers);
    }
    const int row = current.row();
    const int column = current.column();
    switch (cursorAction) {
    // Past the last column it wraps to the next row's first cell. Past the last cell it appends a
    // row, or stays where it is.
    case MoveNext:
        if (column < columns - 1)
            return m_model->index(row, column + 1);
        if (row < rows - 1)
            return m_model->index(row + 1, 0);
        if (appendRow())
            return m_model->index(m_model->currentRow(), 0);
        return current;
    // Before the first column it wraps to the previous row's last cell. On the very first cell it
    // stays.
    case MovePrevious:
        if (column > 0)
            return m_model->index(row, column - 1);
        if (row > 0)
            return m_model->index(row - 1, columns - 1);
        return current;
    case MoveDown:
        // Moving down from the last row appends a row and keeps the column.
        if (row == rows - 1) {
            if (appendRow())
                return m_model->index(m_model->currentRow(), column);
            return current;
        }
        break;
    default:
        break;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

bool TDBGrid::appendRow()
{
    // Appending needs append allowed and an editable grid.
    if (!m_allowAppend || !editable())
        return false;
    RecordSet *rs = dataSet();
    // On a new row that holds nothing yet there is nothing to go on from.
    if (rs->state() == DataSetState::Insert && !rs->modified())
        return false;
    // checkBrowseMode posts any pending edit before the append. The result is the guard's result.
    return ErrorReport::guard([rs] {
        rs->checkBrowseMode();
        rs->append();
    });
}

void TDBGrid::insertRow()
{
    dataSet()->insert();
}

void TDBGrid::deleteRow()
{
    RecordSet *rs = dataSet();
    // Deleting from an empty set does nothing and asks nothing.
    if (rs->isEmpty())
        return;
    if (Prompter::current().ask(QStringLiteral("Delete record?"), mbOK | mbCancel, 0) != mbOK)
        return;
    rs->deleteRecord();
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only user triggers are refused on a grid that cannot be edited; NoEditTriggers and
    // AllEditTriggers pass through.
    if (trigger != NoEditTriggers && trigger != AllEditTriggers && !editable())
        return false;
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing) {
        if (QWidget *editor = indexWidget(index)) {
            // Installed after the delegate's filter, so it sees the keys first.
            editor->removeEventFilter(this);
            editor->installEventFilter(this);
        }
    }
    return editing;
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Emitted after the view's own double-click handling, and only over a cell.
    if (index.isValid())
        emit rowDoubleClicked(index.row());
}
