#pragma once

#include <QStyledItemDelegate>

// A view's cells whose model gives them a background colour keep it when selected: the
// selection shows as the same colour a shade darker, with dark text, instead of the
// desktop's highlight covering it (a board's state colours stay readable on the current
// row).
class ColouredRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
