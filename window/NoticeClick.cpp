/*
 * Calls a callback when the left mouse button is released on a widget, and consumes that release.
 */
#include "window/NoticeClick.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

// The widget is the parent, so the filter is destroyed along with it.
NoticeClick::NoticeClick(QWidget *widget, std::function<void()> clicked)
    : QObject(widget)
    , m_clicked(std::move(clicked))
{
    widget->installEventFilter(this);
    widget->setCursor(Qt::PointingHandCursor);
}

bool NoticeClick::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_clicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
