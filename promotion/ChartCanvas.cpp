/*
 * A widget that draws nothing itself: a stored paint function draws on each repaint, and presses
 * and double-clicks go out as signals carrying the pointer position.
 */
#include "promotion/ChartCanvas.h"

#include <QMouseEvent>
#include <QPainter>

ChartCanvas::ChartCanvas(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(480, 320);
    setFocusPolicy(Qt::NoFocus);
}

void ChartCanvas::setPaint(Paint paint)
{
    m_paint = std::move(paint);
    // Schedules a repaint so the new function shows at once.
    update();
}

void ChartCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a paint function the canvas stays blank.
    if (m_paint)
        m_paint(p, area());
}

void ChartCanvas::mousePressEvent(QMouseEvent *event)
{
    emit clicked(event->position());
}

void ChartCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked(event->position());
}
