/*
 * Builds a group box of radio buttons laid out in a grid filled column by column, where only the
 * checked button, or the first when none is checked, is a Tab stop. It emits exited when focus
 * moves from a widget inside the group to another widget of the same window. setItems replaces the
 * buttons and lays them out again, setColumns only lays them out again, and each button's toggle
 * picks the tab stop anew.
 */
#include "lookup/RadioGroup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(0);
    // Listens to focus changes across the whole application, because focus may leave for any
    // widget; focusChanged keeps only the moves that concern this group.
    connect(qApp, &QApplication::focusChanged, this, &TRadioGroup::focusChanged);
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::setItems(const QStringList &items)
{
    // The old buttons are deleted and new ones built, none of them checked, so itemIndex gives -1
    // until one is checked.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const QString &text : items) {
        auto *button = new QRadioButton(text, this);
        connect(button, &QRadioButton::toggled, this, &TRadioGroup::updateTabStop);
        m_buttons.append(button);
    }
    relayout();
    updateTabStop();
}

void TRadioGroup::updateTabStop()
{
    // Only the checked button is a tab stop, so Tab enters the group on it and leaves
    // it at once; the arrow keys move within the group.
    QRadioButton *stop = focusButton();
    for (QRadioButton *b : std::as_const(m_buttons))
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

QStringList TRadioGroup::items() const
{
    QStringList out;
    for (QRadioButton *b : m_buttons)
        out.append(b->text());
    return out;
}

void TRadioGroup::setColumns(int columns)
{
    m_columns = qMax(1, columns);
    relayout();
}

void TRadioGroup::relayout()
{
    auto *grid = static_cast<QGridLayout *>(layout());
    for (QRadioButton *b : std::as_const(m_buttons))
        grid->removeWidget(b);
    // Rounds up: 5 buttons in 2 columns give 3 rows, so buttons 0 to 2 go to column 0 and 3 to 4
    // to column 1. With no buttons rows is 0 and the loop does not run.
    const int rows = (int(m_buttons.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Filled column by column.
        const int row = rows ? i % rows : 0;
        const int column = rows ? i / rows : 0;
        grid->addWidget(m_buttons[i], row, column);
    }
}

int TRadioGroup::itemIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::setItemIndex(int index)
{
    // An index outside 0 to count-1 clears every button instead of being ignored.
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons[index]->setChecked(true);
        return;
    }
    // Auto-exclusive buttons refuse to uncheck the last checked one directly.
    for (QRadioButton *b : std::as_const(m_buttons)) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

QRadioButton *TRadioGroup::focusButton() const
{
    const int index = itemIndex();
    if (index >= 0)
        return m_buttons[index];
    // With nothing checked, the first button stands in so that Tab can still enter the group; null
    // only when there are no buttons.
    return m_buttons.isEmpty() ? nullptr : m_buttons.first();
}

void TRadioGroup::focusChanged(QWidget *old, QWidget *now)
{
    // Only a move from a descendant to a widget outside the group counts. A move onto the box
    // itself, or one with no old or no new widget, is not an exit.
    if (!old || !now || !isAncestorOf(old) || isAncestorOf(now) || now == this)
        return;
    // Focus going to another window, such as a popup or a dialog, is not treated as leaving the
    // group.
    if (now->window() != window())
        return;
    emit exited();
}
