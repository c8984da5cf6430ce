#pragma once

#include "schedule/PromotionCalendar.h"

#include <QDate>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// The calendar of bills as a picture: days along the horizontal axis (months named,
// weekends shaded), one bar per bill from its first to its last day on its lane, each
// labelled with its number and item count; a bill sharing running products with another
// outlined in red with the count; the days without any bill marked; today a red line.
// The window's dialog and tarn-promo's --output draw it with the same paint().
class CalendarChart
{
public:
    CalendarChart(
        const PromotionCalendar &calendar, const QDate &from, const QDate &to, const QDate &today);

    void setSelected(const QString &billId) { m_selected = billId; }
    const QString &selected() const { return m_selected; }

    // Draws the whole picture in area (its title, the axis, the bars, the legend).
    void paint(QPainter &painter, const QRectF &area) const;
    // The bar of each bill in area, in the calendar's order (a bill outside from..to has
    // an empty rectangle).
    std::vector<QRectF> bars(const QRectF &area) const;
    // The bill whose bar holds point, or "".
    QString billAt(const QRectF &area, const QPointF &point) const;
    // The days of from..to on which no bill runs, as first..last ranges.
    std::vector<std::pair<QDate, QDate>> emptyDays() const;
    // The bar's label: "C1  4項" and, when it shares products, "  重疊 2".
    static QString label(const CalendarBill &bill);

private:
    struct Frame
    {
        double scale; // pixels of text per 12 of the window
        QRectF plot; // the days' area under the axis
        double dayWidth;
        double laneHeight;
    };
    Frame frame(const QRectF &area) const;
    double xOf(const Frame &f, const QDate &day) const;

    const PromotionCalendar &m_calendar;
    QDate m_from;
    QDate m_to;
    QDate m_today;
    QString m_selected;
};
