/*
 * Lets the base class fill the option from the model first; then, for a selected cell with a
 * background brush, swaps the highlight for that brush a shade darker.
 */
#include "window/ColouredRowDelegate.h"

void ColouredRowDelegate::initStyleOption(
    QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected) || option->backgroundBrush.style() == Qt::NoBrush)
        return;
    option->palette.setColor(QPalette::Highlight, option->backgroundBrush.color().darker(120));
    option->palette.setColor(QPalette::HighlightedText, Qt::black);
}
