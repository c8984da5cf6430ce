/*
 * Lays out and paints a plain panel. Each child's alignment is kept as a dynamic property.
 * alignControls stacks aligned children against the edges of the area still free, and then gives
 * the rest to Client children. The layout runs on resize and when the bevel changes, and
 * paintEvent fills the panel and draws the bevel and centred caption.
 */
#include "window/Panel.h"

#include <QPainter>
#include <QVariant>

namespace {

const char *const alignProperty = "tarnAlign";

} // namespace

void setAlign(QWidget *control, TAlign align)
{
    control->setProperty(alignProperty, int(align));
}

TAlign alignOf(const QWidget *control)
{
    const QVariant value = control->property(alignProperty);
    // A widget that was never aligned reads as TAlign::None and is left where it is.
    return value.isValid() ? TAlign(value.toInt()) : TAlign::None;
}

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TPanel::setBevelWidth(int width)
{
    // A negative width is treated as 0. The client area shrinks, so the children are laid out
    // again.
    m_bevel = qMax(0, width);
    alignControls(this);
    update();
}

void TPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

QRect TPanel::clientRect() const
{
    return rect().adjusted(m_bevel, m_bevel, -m_bevel, -m_bevel);
}

void TPanel::alignControls(QWidget *container)
{
    const TPanel *panel = qobject_cast<const TPanel *>(container);
    // Any container can be laid out. Only a TPanel leaves room for its bevel.
    const QRect client = panel ? panel->clientRect() : container->rect();
    // Half-open edges of the area still free.
    int left = client.left();
    int top = client.top();
    int right = client.left() + client.width();
    int bottom = client.top() + client.height();

    // Sides are taken in this order, and within a side in child order. In a 100x80 area, a Top
    // child 20 high gets (0,0,100,20); a Bottom child 10 high gets (0,70,100,10); a Left child 30
    // wide gets (0,20,30,50); a Client child gets (30,20,70,50).
    const TAlign order[]
        = { TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client };
    for (TAlign side : order) {
        for (QObject *object : container->children()) {
            QWidget *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || child->isHidden() || alignOf(child) != side)
                continue;
            // Clamped so that children which overfill the area never get a negative size.
            const int width = qMax(0, right - left);
            const int height = qMax(0, bottom - top);
            switch (side) {
            case TAlign::Top:
                child->setGeometry(left, top, width, child->height());
                top += child->height();
                break;
            case TAlign::Bottom:
                child->setGeometry(left, bottom - child->height(), width, child->height());
                bottom -= child->height();
                break;
            case TAlign::Left:
                child->setGeometry(left, top, child->width(), height);
                left += child->width();
                break;
            case TAlign::Right:
                child->setGeometry(right - child->width(), top, child->width(), height);
                right -= child->width();
                break;
            case TAlign::Client:
                child->setGeometry(left, top, width, height);
                // The free edges do not move here, so every Client child gets the same remaining
                // area.
                break;
            case TAlign::None:
                break;
            }
        }
    }
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    alignControls(this);
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Covering the whole rect is what WA_OpaquePaintEvent in the constructor relies on. An invalid
    // colour falls back to the palette's button colour.
    painter.fillRect(rect(), m_color.isValid() ? m_color : palette().color(QPalette::Button));
    if (m_bevel > 0) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        for (int i = 0; i < m_bevel; ++i) {
            // Ring i is inset by i. The extra -1 is needed because QRect's right and bottom are
            // inclusive.
            const QRect r = rect().adjusted(i, i, -i - 1, -i - 1);
            painter.setPen(light);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(dark);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
    }
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The caption is centred inside the bevel.
        painter.drawText(clientRect(), Qt::AlignCenter, m_caption);
    }
}
