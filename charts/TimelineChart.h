#pragma once

#include "schedule/PriceSteps.h"
#include "schedule/ProductTimeline.h"

#include <QDate>
#include <QRectF>

#include <vector>

class QPainter;

// A product's price over time as a picture: days along the horizontal axis, prices up the
// vertical one (from a little below the lowest price shown, so that a small change is
// seen). The price of one unit in effect (PriceSteps) is a step line, green on the
// regular price and blue on a promotion's; the member price in effect a purple dashed
// step line; the regular store price a thin green line across. Each item is a band over
// its effective days labelled with its bill and price: a stopped item hatched, an item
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
    // The band of each item in area (empty for an item without days in from..to).
    std::vector<QRectF> bands(const QRectF &area) const;
    // The steps of the price in effect on the days shown, a guest's or a member's.
    const std::vector<PriceStep> &steps(bool member) const { return member ? m_member : m_guest; }
    // The index of the item whose band holds point, or -1 (the last drawn on top).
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
        double bottom; // the lowest
    };
    Frame frame(const QRectF &area) const;
    double xOf(const Frame &f, const QDate &day) const;
    double yOf(const Frame &f, double price) const;
    void paintSteps(QPainter &painter, const Frame &f, bool member) const;

    const ProductTimeline &m_timeline;
    std::vector<TimelineItem> m_items;
    QDate m_from;
    QDate m_to;
    QDate m_today;
    int m_selected = -1;
    std::vector<PriceStep> m_guest;
    std::vector<PriceStep> m_member;
};
