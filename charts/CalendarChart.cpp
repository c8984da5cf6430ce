/*
 * Draws a promotion calendar between a from day and a to day: one rounded bar per bill over the
 * days it runs, each in its own lane. frame() turns a drawing area into a plot rectangle, a day
 * width and a lane height, and bars(), billAt() and paint() all build on it, so hit testing
 * matches what is drawn for the same area. emptyDays() finds the runs of days that no bill covers,
 * which are shaded with the weekends under the bars. The bill whose id is m_selected and today's
 * date are marked when they fall in range.
 */
#include "charts/CalendarChart.h"

#include "charts/ChartFont.h"
#include "charts/ChartStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Fills behind the lanes: a day no bill covers, and a Saturday or Sunday.
const QColor kEmptyDay(0xff, 0xf2, 0xb3);
const QColor kWeekend(0xee, 0xee, 0xee);

} // namespace

// A to day before from is taken as from, so the chart always spans at least one day and frame()
// never divides by zero days.
CalendarChart::CalendarChart(
    const PromotionCalendar &calendar, const QDate &from, const QDate &to, const QDate &today)
    : m_calendar(calendar)
    , m_from(from)
    , m_to(to < from ? from : to)
    , m_today(today)
{ }

// Example: bill P01 with 12 items and 3 shared products gives "P01  12項  重疊 3"; with none shared,
// the overlap part is left out.
QString CalendarChart::label(const CalendarBill &bill)
{
    QString text = QStringLiteral("%1  %2項").arg(bill.billId).arg(bill.items);
    if (bill.sharedProducts() > 0)
        text += QStringLiteral("  重疊 %1").arg(bill.sharedProducts());
    return text;
}

CalendarChart::Frame CalendarChart::frame(const QRectF &area) const
{
    Frame f;
    // Text scales with the picture, down to a narrow dialog's.
    f.scale = std::max(0.8, area.width() / 1000.0);
    // The bands above the plot (margin, title, axis) and below it (legend) scale together, and the
    // plot gets the rest. Example: a 1200-wide area gives scale 1.2, so the plot starts (12 + 26 +
    // 36) × 1.2 = 88.8 below the top.
    const double margin = 12 * f.scale;
    const double title = 26 * f.scale;
    const double axis = 36 * f.scale;
    const double legend = 26 * f.scale;
    f.plot = QRectF(area.left() + margin, area.top() + margin + title + axis,
        area.width() - 2 * margin, area.height() - 2 * margin - title - axis - legend);
    // Both ends count: from equal to to gives 1 day.
    const qint64 days = m_from.daysTo(m_to) + 1;
    f.dayWidth = f.plot.width() / double(days);
    const int lanes = std::max(1, m_calendar.lanes);
    // Lanes share the plot's height but never grow past 44 at scale 1, so a few lanes leave space
    // below rather than swell; at least one lane is assumed.
    f.laneHeight = std::min(f.plot.height() / lanes, 44 * f.scale);
    return f;
}

double CalendarChart::xOf(const Frame &f, const QDate &day) const
{
    return f.plot.left() + double(m_from.daysTo(day)) * f.dayWidth;
}

// One rectangle per bill in the calendar's order, so index i matches m_calendar.bills[i]; a bill
// whose days fall outside from..to gets an empty rectangle so the indexes stay aligned. A bar runs
// from its first day's left edge to the left edge of the day after its last, inset 3 × scale at
// the top and bottom of its lane.
std::vector<QRectF> CalendarChart::bars(const QRectF &area) const
{
    const Frame f = frame(area);
    std::vector<QRectF> out;
    for (const CalendarBill &b : m_calendar.bills) {
        const QDate start = std::max(chartDate(b.start), m_from);
        const QDate end = std::min(chartDate(b.end), m_to);
        if (!start.isValid() || !end.isValid() || end < start) {
            out.push_back({});
            continue;
        }
        const double top = f.plot.top() + b.lane * f.laneHeight + 3 * f.scale;
        out.push_back(QRectF(QPointF(xOf(f, start), top),
            QPointF(xOf(f, end.addDays(1)), top + f.laneHeight - 6 * f.scale)));
    }
    return out;
}

// Bars are tested in order, so where bars overlap the bill listed first wins; outside every bar
// the id is empty.
QString CalendarChart::billAt(const QRectF &area, const QPointF &point) const
{
    const std::vector<QRectF> r = bars(area);
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].contains(point))
            return m_calendar.bills[i].billId;
    return {};
}

// Marks each day that any bill covers, then collects the runs of uncovered days as first and last
// day. Example: the 1st to the 7th with one bill on the 3rd and 4th gives (1st, 2nd) and (5th,
// 7th).
std::vector<std::pair<QDate, QDate>> CalendarChart::emptyDays() const
{
    const qint64 days = m_from.daysTo(m_to) + 1;
    std::vector<bool> covered(size_t(days), false);
    for (const CalendarBill &b : m_calendar.bills) {
        const QDate start = std::max(chartDate(b.start), m_from);
        const QDate end = std::min(chartDate(b.end), m_to);
        for (QDate d = start; d.isValid() && d <= end; d = d.addDays(1))
            covered[size_t(m_from.daysTo(d))] = true;
    }
    std::vector<std::pair<QDate, QDate>> out;
    for (qint64 i = 0; i < days; ++i) {
        if (covered[size_t(i)])
            continue;
        qint64 j = i;
        while (j + 1 < days && !covered[size_t(j + 1)])
            ++j;
        out.push_back({ m_from.addDays(i), m_from.addDays(j) });
        i = j;
    }
    return out;
}

void CalendarChart::paint(QPainter &painter, const QRectF &area) const
{
    const Frame f = frame(area);
    painter.save();
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);

    // The title.
    painter.setFont(chartFont(18 * f.scale, true));
    const double margin = 12 * f.scale;
    painter.drawText(
        QRectF(area.left() + margin, area.top() + margin, area.width() - 2 * margin, 26 * f.scale),
        Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("促銷行事曆  %1 ~ %2  促銷單 %3 張")
            .arg(dayText(m_from), dayText(m_to))
            .arg(m_calendar.bills.size()));

    // Weekends and the days without a bill, under everything.
    const QRectF lanesArea(
        f.plot.left(), f.plot.top(), f.plot.width(), std::max(1, m_calendar.lanes) * f.laneHeight);
    // dayOfWeek 6 and 7 are Saturday and Sunday.
    for (QDate d = m_from; d <= m_to; d = d.addDays(1))
        if (d.dayOfWeek() >= 6)
            painter.fillRect(
                QRectF(xOf(f, d), lanesArea.top(), f.dayWidth, lanesArea.height()), kWeekend);
    // Empty days are drawn after the weekends, so an empty weekend day shows the empty-day colour.
    for (const auto &[first, last] : emptyDays())
        painter.fillRect(QRectF(QPointF(xOf(f, first), lanesArea.top()),
                             QPointF(xOf(f, last.addDays(1)), lanesArea.bottom())),
            kEmptyDay);

    // The axis: months named, days numbered when there is room, else each Monday.
    const double axisTop = f.plot.top() - 36 * f.scale;
    painter.setFont(chartFont(12 * f.scale));
    const QFontMetricsF fm(painter.font());
    // Every day is numbered only when a day is wide enough for "30" plus 2; otherwise only Mondays
    // are numbered, each label given a week's width.
    const bool everyDay = f.dayWidth >= fm.horizontalAdvance(QStringLiteral("30")) + 2;
    for (QDate d = m_from; d <= m_to; d = d.addDays(1)) {
        const double x = xOf(f, d);
        // A month line and its "yyyy/MM" label mark the start of the range and the first day of
        // each month.
        if (d.day() == 1 || d == m_from) {
            painter.setPen(QPen(Qt::black, 1.2 * f.scale));
            painter.drawLine(QPointF(x, axisTop), QPointF(x, lanesArea.bottom()));
            painter.drawText(QPointF(x + 3 * f.scale, axisTop + fm.ascent()),
                d.toString(QStringLiteral("yyyy/MM")));
        }
        const bool numbered = everyDay || d.dayOfWeek() == 1;
        if (numbered) {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.6 * f.scale));
            painter.drawLine(
                QPointF(x, f.plot.top() - 4 * f.scale), QPointF(x, lanesArea.bottom()));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(x, f.plot.top() - 18 * f.scale,
                                 everyDay ? f.dayWidth : 7 * f.dayWidth, 14 * f.scale),
                Qt::AlignLeft | Qt::AlignVCenter, QString::number(d.day()));
        }
    }
    painter.setPen(QPen(Qt::black, 1 * f.scale));
    painter.drawRect(lanesArea);

    // The bars.
    const std::vector<QRectF> rects = bars(area);
    painter.setFont(chartFont(12 * f.scale, true));
    const QFontMetricsF bold(painter.font());
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        // An empty rectangle is a bill that bars() could not place in the range.
        if (r.isEmpty())
            continue;
        const CalendarBill &b = m_calendar.bills[i];
        // A bill sharing products with another gets a thick red edge and darker red text.
        const bool shared = b.sharedProducts() > 0;
        const bool selected = b.billId == m_selected;
        painter.setBrush(selected ? kChartBar.darker(125) : kChartBar);
        painter.setPen(QPen(shared ? kChartRed : kChartBarEdge, (shared ? 3.0 : 1.2) * f.scale));
        painter.drawRoundedRect(r, 3 * f.scale, 3 * f.scale);
        if (selected) {
            painter.setPen(QPen(Qt::black, 1.5 * f.scale, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(-3 * f.scale, -2 * f.scale, 3 * f.scale, 2 * f.scale));
        }
        painter.setPen(shared ? kChartRed.darker(130) : Qt::black);
        const QRectF text = r.adjusted(4 * f.scale, 0, -2 * f.scale, 0);
        const QString full = label(b);
        // The full label is shown when it fits; otherwise only the bill id, elided on the right.
        const QString shown = bold.horizontalAdvance(full) <= text.width()
            ? full
            : bold.elidedText(b.billId, Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    // Today.
    if (m_today.isValid() && m_today >= m_from && m_today <= m_to) {
        // The today line runs through the middle of today's column.
        const double x = xOf(f, m_today) + f.dayWidth / 2;
        painter.setPen(QPen(kChartRed, 2 * f.scale, Qt::DashLine));
        painter.drawLine(QPointF(x, f.plot.top() - 20 * f.scale), QPointF(x, lanesArea.bottom()));
        painter.setFont(chartFont(12 * f.scale, true));
        painter.setPen(kChartRed);
        painter.drawText(
            QPointF(x + 3 * f.scale, f.plot.top() - 22 * f.scale), QStringLiteral("今天"));
    }

    // The legend.
    painter.setFont(chartFont(12 * f.scale));
    double x = area.left() + margin;
    const double y = area.bottom() - margin - 18 * f.scale;
    // Each key draws a swatch and its text, then moves x past them plus a gap, so the keys line up
    // left to right.
    const auto key = [&](const QBrush &fill, const QPen &edge, const QString &text) {
        painter.setBrush(fill);
        painter.setPen(edge);
        painter.drawRect(QRectF(x, y + 2 * f.scale, 24 * f.scale, 14 * f.scale));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 30 * f.scale, y + 14 * f.scale), text);
        x += 30 * f.scale + QFontMetricsF(painter.font()).horizontalAdvance(text) + 24 * f.scale;
    };
    key(kChartBar, QPen(kChartBarEdge, f.scale), QStringLiteral("促銷單 (單號 品項數)"));
    key(kChartBar, QPen(kChartRed, 3 * f.scale),
        QStringLiteral("與其他促銷單共用在售商品 (重疊數)"));
    key(kEmptyDay, QPen(Qt::gray, f.scale), QStringLiteral("無促銷的日子"));
    key(kWeekend, QPen(Qt::gray, f.scale), QStringLiteral("週末"));
    key(Qt::NoBrush, QPen(kChartRed, 2 * f.scale, Qt::DashLine), QStringLiteral("今天"));
    painter.restore();
}
