#include "controls/DBGridIndicator.h"

#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"

#include <QPainter>
#include <QPolygon>

TDBGridIndicator::TDBGridIndicator(RecordSetModel *model, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
    , m_model(model)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize TDBGridIndicator::sizeHint() const
{
    // The marker's width, whatever the rows: the rows' texts are never shown, so they are
    // not measured (a header measures up to 200 sections after every reset).
    return QSize(12, defaultSectionSize());
}

void TDBGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    // Every section gets the button background, with lines on its right and bottom edges.
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex == m_model->currentRow()) {
        const RecordSet *dataSet = m_model->dataSet();
        // Without a record set the state counts as Inactive, which gives the triangle.
        const DataSetState state = dataSet ? dataSet->state() : DataSetState::Inactive;
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->setBrush(palette().color(QPalette::ButtonText));
        if (state == DataSetState::Insert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (state == DataSetState::Edit) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("I"));
        } else {
            const QPoint c = rect.center();
            painter->setRenderHint(QPainter::Antialiasing);
            // Triangle 4 px wide and 8 px high, with its tip 2 px right of the section's centre.
            painter->drawPolygon(QPolygon({ QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                QPoint(c.x() - 2, c.y() + 4) }));
        }
    }
    painter->restore();
}
