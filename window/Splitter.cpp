/*
 * Implements a draggable bar, docked in a parent, that resizes the sibling docked on the same side
 * and touching it. A press finds that sibling and records the pointer position, its size and the
 * largest size that still leaves the client sibling minSize; each move applies the clamped size
 * and has TPanel::alignControls lay the parent out again. Release forgets the sibling.
 */
#include "window/Splitter.h"

#include "window/Panel.h"

#include <QMouseEvent>
#include <QPainter>

#include <limits>

TSplitter::TSplitter(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TSplitter::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool TSplitter::horizontal() const
{
    // The bar's own dock side decides the axis: left or right drags along x, any other side along
    // y.
    const TAlign align = alignOf(this);
    return align == TAlign::Left || align == TAlign::Right;
}

QWidget *TSplitter::resizedControl() const
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    const TAlign align = alignOf(this);
    const QRect me = geometry();
    for (QObject *object : parent->children()) {
        QWidget *w = qobject_cast<QWidget *>(object);
        if (!w || w == this || w->isHidden() || alignOf(w) != align)
            continue;
        const QRect g = w->geometry();
        // Exact pixel contact is needed, so this works only after the parent has been laid out;
        // the first touching sibling in child order wins.
        const bool touches = (align == TAlign::Left && g.x() + g.width() == me.x())
            || (align == TAlign::Right && me.x() + me.width() == g.x())
            || (align == TAlign::Top && g.y() + g.height() == me.y())
            || (align == TAlign::Bottom && me.y() + me.height() == g.y());
        if (touches)
            return w;
    }
    return nullptr;
}

QWidget *TSplitter::clientSibling() const
{
    if (!parentWidget())
        return nullptr;
    for (QObject *object : parentWidget()->children()) {
        QWidget *w = qobject_cast<QWidget *>(object);
        // The first visible client-docked sibling is used; hidden ones do not count.
        if (w && !w->isHidden() && alignOf(w) == TAlign::Client)
            return w;
    }
    return nullptr;
}

void TSplitter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color.isValid() ? m_color : palette().color(QPalette::Button));
}

void TSplitter::enterEvent(QEnterEvent *event)
{
    setCursor(horizontal() ? Qt::SplitHCursor : Qt::SplitVCursor);
    QWidget::enterEvent(event);
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_control = resizedControl();
    if (!m_control)
        return;
    const QPoint global = event->globalPosition().toPoint();
    m_pressPos = horizontal() ? global.x() : global.y();
    m_startSize = horizontal() ? m_control->width() : m_control->height();
    const QWidget *client = clientSibling();
    // With no client sibling there is no upper limit. Example: start 100, client 200 and minSize
    // 30 give a limit of 270, which leaves the client 30 pixels.
    m_maxSize = client
        ? m_startSize + (horizontal() ? client->width() : client->height()) - m_minSize
        : std::numeric_limits<int>::max();
    event->accept();
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_control || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPosition().toPoint();
    int delta = (horizontal() ? global.x() : global.y()) - m_pressPos;
    const TAlign align = alignOf(this);
    // A bar docked right or bottom grows its control when dragged toward the left or the top, so
    // the sign is flipped.
    if (align == TAlign::Right || align == TAlign::Bottom)
        delta = -delta;
    // The lower bound is the current size when that is already under minSize, and the upper bound
    // is never below it, as qBound needs. With minSize 30 and start 100, a drag of -90 gives 30
    // and one of +300 gives the limit.
    const int size = qBound(qMin(m_minSize, m_startSize), m_startSize + delta,
        qMax(m_maxSize, qMin(m_minSize, m_startSize)));
    if (horizontal())
        m_control->resize(size, m_control->height());
    else
        m_control->resize(m_control->width(), size);
    TPanel::alignControls(parentWidget());
    event->accept();
}

void TSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    // m_control is a QPointer, so a control deleted during a drag also reads as null and stops the
    // moves.
    m_control = nullptr;
    QWidget::mouseReleaseEvent(event);
}
