/*
 * Holds one paint function, calls it on each paint event over the whole widget, and passes presses
 * and double clicks on as signals with the point in widget coordinates. askAndSave hands that same
 * function to writeChart, so the saved file is drawn by the code the screen uses.
 */
#include "window/ChartCanvas.h"

#include "charts/ChartFile.h"

#include "controls/Prompter.h"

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

void ChartCanvas::askAndSave(const QString &defaultName, const QString &title) const
{
    const QString path = Prompter::current().fileName(
        true, QStringLiteral("存成圖片"), defaultName, QStringLiteral("圖片 (*.png *.svg *.pdf)"));
    if (path.isEmpty())
        return;
    const QString error = writeChart(path, title, m_paint);
    if (!error.isEmpty())
        Prompter::current().error(error);
}
