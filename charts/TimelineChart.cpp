/*
 * Draws one product's price history. The constructor settles the day range and computes the guest
 * and member price steps once. frame() derives the plot rectangle, day width and price range from
 * each drawing area, and xOf and yOf map days and prices into it. bands() gives each item's
 * rectangle to both paint() and itemAt(), so a click finds the band that was drawn in the same
 * area. paint() layers the background, title, axes, bands, price lines, labels, today's line and
 * legend in that order. m_timeline is held by reference and must outlive the chart.
 */
#include "charts/TimelineChart.h"

#include "charts/ChartFont.h"
#include "charts/ChartStyle.h"

#include "db/Conversions.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kMember(0x80, 0x30, 0xa0);
const QColor kRegular(0x1e, 0x84, 0x49);

// A round step of the price axis giving about five lines.
double niceStep(double top)
{
    // With top 130, raw is 26 and power 10; 10 and 20 fall short, so the step is 50.
    const double raw = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

} // namespace

TimelineChart::TimelineChart(const ProductTimeline &timeline, std::vector<TimelineItem> items,
    const QDate &from, const QDate &to, const QDate &today)
    : m_timeline(timeline)
    , m_items(std::move(items))
    , m_from(from)
    , m_to(to)
    , m_today(today)
{
    // With either end missing, the range runs from the items' earliest start to their latest end,
    // skipping items whose dates don't parse, padded by a week. An end that was given is kept.
    if (!m_from.isValid() || !m_to.isValid()) {
        QDate first, last;
        for (const TimelineItem &i : m_items) {
            const QDate s = chartDate(i.start), e = chartDate(i.end);
            if (!s.isValid() || !e.isValid())
                continue;
            if (!first.isValid() || s < first)
                first = s;
            if (!last.isValid() || e > last)
                last = e;
        }
        // With no dated item, the range is 15 days either side of today, which becomes 22 days
        // with the padding.
        if (!first.isValid()) {
            first = today.addDays(-15);
            last = today.addDays(15);
        }
        if (!m_from.isValid())
            m_from = first.addDays(-7);
        if (!m_to.isValid())
            m_to = last.addDays(7);
    }
    // Keeping at least one day makes the day count positive, so dayWidth stays finite.
    if (m_to < m_from)
        m_to = m_from;
    // The steps are computed once here because frame() and paint() both read them for every area.
    m_guest = priceSteps(m_timeline, m_from, m_to, false);
    m_member = priceSteps(m_timeline, m_from, m_to, true);
}

bool TimelineChart::overlapping(int index) const
{
    // index points into m_items, but the search runs over all of the timeline's items, including
    // any outside from..to. A band can therefore be red because of an item that isn't drawn.
    const TimelineItem &me = m_items[size_t(index)];
    if (me.stopped || !me.hasDates())
        return false;
    return std::any_of(
        m_timeline.items.begin(), m_timeline.items.end(), [&](const TimelineItem &o) {
            // Dates compare as "YYYY/MM/DD" text, which sorts like days. Ends are inclusive, so an
            // item ending on the day another starts counts. Items of the same bill never count.
            return o.billId != me.billId && !o.stopped && o.hasDates() && o.start <= me.end
                && me.start <= o.end;
        });
}

TimelineChart::Frame TimelineChart::frame(const QRectF &area) const
{
    Frame f;
    // Text scales with the picture, down to a narrow dialog's.
    f.scale = std::max(0.8, area.width() / 1000.0);
    const double margin = 12 * f.scale;
    const double left = 60 * f.scale;
    const double title = 30 * f.scale;
    const double axis = 40 * f.scale;
    const double legend = 28 * f.scale;
    // The plot is the area less its margins, a left strip for price labels, the title above, and
    // the day axis and legend below, with a gap of 10 scaled pixels on the right.
    f.plot = QRectF(area.left() + margin + left, area.top() + margin + title,
        area.width() - 2 * margin - left - 10 * f.scale,
        area.height() - 2 * margin - title - axis - legend);
    // The +1 counts both ends: 31 days over 930 pixels gives 30 pixels per day.
    f.dayWidth = f.plot.width() / double(m_from.daysTo(m_to) + 1);
    // The prices drawn, with room above for the bands' labels and a step below the
    // lowest: a change of a few dollars on a price of hundreds stays visible.
    double low = 0, high = 0;
    bool any = false;
    // Prices of zero or less count as absent and widen nothing.
    const auto take = [&](double price) {
        if (price <= 0)
            return;
        low = any ? std::min(low, price) : price;
        high = any ? std::max(high, price) : price;
        any = true;
    };
    take(m_timeline.regularPrice);
    for (const bool member : { false, true })
        for (const PriceStep &s : steps(member))
            take(s.price);
    for (const TimelineItem &i : m_items) {
        take(i.price);
        take(i.memberPrice);
    }
    // Without any price, a fixed 0..10 range keeps yOf from dividing by zero.
    if (!any) {
        f.bottom = 0;
        f.top = 10;
        return f;
    }
    // Example: low 80 and high 100 give span 20 and step niceStep(30) = 10, so bottom is floor(75
    // / 10) * 10 = 70 and top is 107. A single price of 100 still gets span 5 (5% of high), so a
    // flat line has a range.
    const double span = std::max(high - low, high * 0.05);
    const double step = niceStep(span * 1.5);
    f.bottom = std::max(0.0, std::floor((low - span * 0.25) / step) * step);
    f.top = high + span * 0.35;
    return f;
}

double TimelineChart::xOf(const Frame &f, const QDate &day) const
{
    // This is the left edge of the day's column; the column ends at the next day's x.
    return f.plot.left() + double(m_from.daysTo(day)) * f.dayWidth;
}

double TimelineChart::yOf(const Frame &f, double price) const
{
    // A linear map: on a 70..107 range, price 100 sits 30/37 of the plot's height above its
    // bottom.
    return f.plot.bottom() - (price - f.bottom) / (f.top - f.bottom) * f.plot.height();
}

std::vector<QRectF> TimelineChart::bands(const QRectF &area) const
{
    const Frame f = frame(area);
    std::vector<QRectF> out;
    for (const TimelineItem &i : m_items) {
        // The item's days are clipped to from..to. An item ending before from or starting after to
        // gets e < s and an empty rectangle, so the indices still match m_items.
        const QDate s = std::max(chartDate(i.start), m_from);
        const QDate e = std::min(chartDate(i.end), m_to);
        if (!s.isValid() || !e.isValid() || e < s) {
            out.push_back({});
            continue;
        }
        // The right edge is the day after e, so the last day's whole column is covered.
        out.push_back(QRectF(
            QPointF(xOf(f, s), f.plot.top()), QPointF(xOf(f, e.addDays(1)), f.plot.bottom())));
    }
    return out;
}

int TimelineChart::itemAt(const QRectF &area, const QPointF &point) const
{
    // The frame is rebuilt from area, so area must be the one painted for a hit to match the drawn
    // band.
    const std::vector<QRectF> r = bands(area);
    // The last drawn is on top.
    for (size_t i = r.size(); i-- > 0;)
        if (r[i].contains(point))
            return int(i);
    return -1;
}

void TimelineChart::paintSteps(QPainter &painter, const Frame &f, bool member) const
{
    const std::vector<PriceStep> &all = steps(member);
    for (size_t i = 0; i < all.size(); ++i) {
        const PriceStep &s = all[i];
        // A step of zero or less is skipped, and no riser is drawn into it, which leaves a gap in
        // the line.
        if (s.price <= 0)
            continue;
        const double y = yOf(f, s.price);
        const double right = xOf(f, s.to.addDays(1));
        // Member steps are always purple. Guest steps are green where no bill sets the price and
        // blue where one does.
        const QColor colour = member ? kMember : s.billId.isEmpty() ? kRegular : kChartBarEdge;
        painter.setPen(QPen(colour, (member ? 2.0 : 2.5) * f.scale,
            member ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(xOf(f, s.from), y), QPointF(right, y));
        // The rise or fall to the next step.
        if (i + 1 < all.size() && all[i + 1].price > 0)
            painter.drawLine(QPointF(right, y), QPointF(right, yOf(f, all[i + 1].price)));
    }
}

void TimelineChart::paint(QPainter &painter, const QRectF &area) const
{
    const Frame f = frame(area);
    const double margin = 12 * f.scale;
    // Saving here and restoring at the end hands the caller back its pen, brush and font.
    painter.save();
    painter.fillRect(area, Qt::white);

    painter.setPen(Qt::black);
    painter.setFont(chartFont(18 * f.scale, true));
    painter.drawText(
        QRectF(area.left() + margin, area.top() + margin, area.width() - 2 * margin, 30 * f.scale),
        Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("商品促銷歷程  %1 %2  %3 ~ %4  促銷 %5 次")
            .arg(m_timeline.product, m_timeline.name, dayText(m_from), dayText(m_to))
            .arg(m_items.size()));

    // The price axis.
    painter.setFont(chartFont(12 * f.scale));
    const QFontMetricsF fm(painter.font());
    // The grid uses the frame's whole range: 70..107 gives niceStep(37) = 10, with lines at 70,
    // 80, 90 and 100.
    const double step = niceStep(f.top - f.bottom);
    for (double p = std::ceil(f.bottom / step) * step; p <= f.top; p += step) {
        const double y = yOf(f, p);
        painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 0.8 * f.scale));
        painter.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left() + margin, y - 8 * f.scale, 55 * f.scale, 16 * f.scale),
            Qt::AlignRight | Qt::AlignVCenter, formatNumber(p));
    }
    // The day axis: months, or years over a long span.
    const qint64 days = m_from.daysTo(m_to) + 1;
    // Over 1200 days only Januaries are marked, with years as labels. Over 400 days only every
    // third month from January is marked. The first day shown is always marked.
    const int monthStep = days > 1200 ? 12 : days > 400 ? 3 : 1;
    for (QDate d = m_from; d <= m_to; d = d.addDays(1)) {
        const bool mark = d == m_from || (d.day() == 1 && ((d.month() - 1) % monthStep == 0));
        if (!mark)
            continue;
        const double x = xOf(f, d);
        painter.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 0.8 * f.scale));
        painter.drawLine(QPointF(x, f.plot.top()), QPointF(x, f.plot.bottom() + 6 * f.scale));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 2 * f.scale, f.plot.bottom() + 8 * f.scale + fm.ascent()),
            d.toString(monthStep == 12 ? QStringLiteral("yyyy") : QStringLiteral("yyyy/MM")));
    }

    // The bands of the items, under the lines.
    const std::vector<QRectF> rects = bands(area);
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        if (r.isEmpty())
            continue;
        // A band that overlaps another bill's is red. The selected band is more opaque with a
        // thicker edge. A stopped item gets hatching over its fill.
        const bool red = overlapping(int(i));
        const bool selected = int(i) == m_selected;
        QColor fill = red ? kChartRed.lighter(170) : kChartBar;
        fill.setAlpha(selected ? 170 : 90);
        painter.setPen(QPen(red ? kChartRed : kChartBarEdge, (selected ? 2.5 : 0.8) * f.scale));
        painter.setBrush(fill);
        painter.drawRect(r);
        if (m_items[i].stopped) {
            painter.setBrush(QBrush(QColor(0x55, 0x55, 0x55), Qt::BDiagPattern));
            painter.setPen(Qt::NoPen);
            painter.drawRect(r);
        }
    }

    // The regular price across, then the prices in effect as steps.
    if (m_timeline.regularPrice > 0) {
        const double y = yOf(f, m_timeline.regularPrice);
        painter.setPen(QPen(kRegular, 1 * f.scale, Qt::DotLine));
        painter.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        painter.setPen(kRegular);
        painter.setFont(chartFont(12 * f.scale, true));
        painter.drawText(QPointF(f.plot.left() + 4 * f.scale, y - 4 * f.scale),
            QStringLiteral("門市售價 %1").arg(formatNumber(m_timeline.regularPrice)));
    }
    // The member line is drawn first, so the guest line lies over it where the two meet.
    paintSteps(painter, f, true);
    paintSteps(painter, f, false);

    // Each band's bill and price at its top.
    painter.setFont(chartFont(11 * f.scale, true));
    const QFontMetricsF bold(painter.font());
    // Labels come after the lines so that no line covers them.
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        if (r.isEmpty())
            continue;
        const TimelineItem &item = m_items[i];
        painter.setPen(overlapping(int(i)) ? kChartRed.darker(130) : Qt::black);
        const QString text = QStringLiteral("%1 %2").arg(item.billId, formatNumber(item.price));
        painter.save();
        painter.translate(r.left() + 2 * f.scale, r.top() + 2 * f.scale + bold.ascent());
        // A label wider than its band plus 20 scaled pixels is turned 90 degrees to read downward.
        // The extra translation moves the origin so the turned text starts near the band's top
        // left.
        if (bold.horizontalAdvance(text) > r.width() + 20 * f.scale) {
            // Narrow: down the band.
            painter.translate(bold.ascent() - bold.descent(), -bold.ascent());
            painter.rotate(90);
        }
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    }

    if (m_today.isValid() && m_today >= m_from && m_today <= m_to) {
        // Today's line runs down the middle of its day's column.
        const double x = xOf(f, m_today) + f.dayWidth / 2;
        painter.setPen(QPen(kChartRed, 1.5 * f.scale, Qt::DashLine));
        painter.drawLine(QPointF(x, f.plot.top()), QPointF(x, f.plot.bottom()));
    }
    painter.setPen(QPen(Qt::black, 1 * f.scale));
    painter.setBrush(Qt::NoBrush);
    // The plot's border is drawn last, over the edges of the bands.
    painter.drawRect(f.plot);
    if (m_items.empty()) {
        painter.setFont(chartFont(16 * f.scale));
        painter.drawText(f.plot, Qt::AlignCenter, QStringLiteral("此期間沒有促銷"));
    }

    // The legend.
    painter.setFont(chartFont(12 * f.scale));
    double x = area.left() + margin;
    const double y = area.bottom() - margin - 18 * f.scale;
    // Each key draws a short line or a box, then its text, and moves x past the text plus a gap,
    // so the keys follow one another along one row.
    const auto key = [&](const QBrush &fill, const QPen &edge, const QString &text, bool line) {
        painter.setBrush(fill);
        painter.setPen(edge);
        if (line)
            painter.drawLine(
                QPointF(x, y + 9 * f.scale), QPointF(x + 24 * f.scale, y + 9 * f.scale));
        else
            painter.drawRect(QRectF(x, y + 2 * f.scale, 24 * f.scale, 14 * f.scale));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 30 * f.scale, y + 14 * f.scale), text);
        x += 30 * f.scale + QFontMetricsF(painter.font()).horizontalAdvance(text) + 24 * f.scale;
    };
    key(Qt::NoBrush, QPen(kChartBarEdge, 2.5 * f.scale), QStringLiteral("促銷售價"), true);
    key(Qt::NoBrush, QPen(kMember, 2 * f.scale, Qt::DashLine), QStringLiteral("會員價"), true);
    key(Qt::NoBrush, QPen(kRegular, 2.5 * f.scale), QStringLiteral("門市售價"), true);
    QColor band = kChartBar;
    band.setAlpha(90);
    key(band, QPen(kChartBarEdge, f.scale), QStringLiteral("促銷單"), false);
    key(QBrush(QColor(0x55, 0x55, 0x55), Qt::BDiagPattern), QPen(Qt::gray, f.scale),
        QStringLiteral("已停售"), false);
    key(kChartRed.lighter(170), QPen(kChartRed, f.scale), QStringLiteral("與其他促銷單重疊"),
        false);
    painter.restore();
}
