#pragma once

#include "schedule/ProductTimeline.h"

#include <QDate>
#include <QRectF>

#include <vector>

class QPainter;

// A product's promotions as a picture: days along the horizontal axis, prices up the
// vertical one; each item's promotion price a bar over its effective days labelled with
// its bill and price, its member price marked by a purple line, its cost a thin brown
// line; the regular store price a green line across; a stopped item hatched, an item
// running on the same days as another bill's item red. The window's dialog and
// tarn-promo's --output draw it with the same paint().
class TimelineChart
{
public:
    // items: the ones to draw (ProductTimeline::between); from..to the days shown (both
    // invalid: the items' days, a week either side; a month around today when none).
    TimelineChart(const ProductTimeline &timeline, std::vector<TimelineItem> items,
        const QDate &from, const QDate &to, const QDate &today);

    void setSelected(int index) { m_selected = index; }
    int selected() const { return m_selected; }
    const std::vector<TimelineItem> &items() const { return m_items; }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }

    void paint(QPainter &painter, const QRectF &area) const;
    // The bar of each item in area (empty for an item without days in from..to).
    std::vector<QRectF> bars(const QRectF &area) const;
    // The index of the item whose bar holds point, or -1.
    int itemAt(const QRectF &area, const QPointF &point) const;
    // Whether the item runs on a day another bill's running item runs too.
    bool overlapping(int index) const;

private:
    struct Frame
    {
        double scale;
        QRectF plot;
        double dayWidth;
        double top; // the highest price of the axis
    };
    Frame frame(const QRectF &area) const;
    double xOf(const Frame &f, const QDate &day) const;
    double yOf(const Frame &f, double price) const;

    const ProductTimeline &m_timeline;
    std::vector<TimelineItem> m_items;
    QDate m_from;
    QDate m_to;
    QDate m_today;
    int m_selected = -1;
};
