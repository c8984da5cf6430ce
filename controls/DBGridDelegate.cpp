/*
 * Edits grid cells as frameless line edits and paints each column's chosen background.
 * setEditorData stores the text it loads as a dynamic property of the editor, and setModelData
 * compares the editor's text against it, so a cell whose text is unchanged assigns nothing. After
 * a successful assignment the stored text becomes the new one. Column colours live in a list
 * indexed by column, and its unset entries are invalid colours.
 */
#include "controls/DBGridDelegate.h"

#include "controls/ErrorReport.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"

#include <QLineEdit>

namespace {
// Dynamic property name under which an editor keeps the text it was loaded with.
const char OriginalText[] = "tarnOriginalText";

Field *fieldOf(const RecordSetModel *model, const QModelIndex &index)
{
    RecordSet *dataSet = model->dataSet();
    const int fieldIndex = model->fieldIndexOfColumn(index.column());
    // Null when there is no record set or the column maps to no field, for example a negative
    // field index.
    if (!dataSet || fieldIndex < 0 || fieldIndex >= dataSet->fieldCount())
        return nullptr;
    return dataSet->field(fieldIndex);
}
} // namespace

TDBGridDelegate::TDBGridDelegate(RecordSetModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{ }

void TDBGridDelegate::setColumnColor(int column, const QColor &color)
{
    if (column < 0)
        return;
    // Pads with invalid colours: setColumnColor(3, c) on an empty list adds three invalid entries,
    // then c.
    while (m_colors.size() <= column)
        m_colors.append(QColor());
    m_colors[column] = color;
}

QColor TDBGridDelegate::columnColor(int column) const
{
    // value() gives an invalid colour for a column outside the list, and initStyleOption then
    // leaves the background alone.
    return m_colors.value(column);
}

QWidget *TDBGridDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (const Field *field = fieldOf(m_model, index)) {
        if (field->dataType() == FieldType::String && field->size() > 0)
            editor->setMaxLength(field->size());
    }
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit)
        return;
    QString text;
    const RecordSet *dataSet = m_model->dataSet();
    const Field *field = fieldOf(m_model, index);
    // On the record set's current row the field itself supplies the text, so a value still pending
    // in an edited row is shown.
    if (field && dataSet->recNo() == index.row())
        text = field->asString(); // the edit text of the current row
    else
        text = index.data(Qt::EditRole).toString();
    lineEdit->setText(text);
    lineEdit->setProperty(OriginalText, text);
}

void TDBGridDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit)
        return;
    const QString text = lineEdit->text();
    if (text == lineEdit->property(OriginalText).toString())
        return;
    const bool assigned = ErrorReport::guard([&] { model->setData(index, text, Qt::EditRole); });
    // Whatever was taken, the editor now stands for the field's value.
    if (assigned)
        lineEdit->setProperty(OriginalText, text);
}

void TDBGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QColor color = m_colors.value(index.column());
    if (color.isValid())
        option->backgroundBrush = color;
}
