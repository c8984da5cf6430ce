/*
 * Draws a batch of shelf tags onto a paged device, turning the layout's millimetres into device
 * pixels at the device's resolution. paint() shifts the painter once by the calibration. It then
 * walks the tags through the grid's slots from the clamped offset, starting a page whenever a
 * sheet fills, and follows with pages of the take-down list unless the layout is a roll.
 * pageCount() does the same arithmetic, so the two agree. paintTag() lays out one label: the title
 * on top, the barcode at the bottom, and in between the price and dates on the left and the
 * smaller lines on the right. prepare() must run before the painter begins, so that positions
 * measured from the paper's edge hold.
 */
#include "tags/TagPainter.h"

#include "tags/BarcodeSymbol.h"

#include "shelf/ShelfTag.h"
#include "shelf/TagBatch.h"

#include "item/MoneyText.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// 25.4 mm make an inch: at 600 dpi, 10 mm is 10 × 600 / 25.4 ≈ 236.2 pixels.
double toPixels(double mm, double dpi)
{
    return mm * dpi / 25.4;
}

// Draws text in box, elided to its width, and returns the height used.
double line(QPainter &p, const QRectF &box, const QString &text, const QFont &font,
    Qt::Alignment align = Qt::AlignLeft)
{
    p.setFont(font);
    const QFontMetricsF fm(font, p.device());
    const QString shown = fm.elidedText(text, Qt::ElideRight, box.width());
    // Only the box's left, top and width are used: one line of the font's height is drawn from its
    // top, and callers advance by the returned height.
    p.drawText(QRectF(box.left(), box.top(), box.width(), fm.height()),
        align | Qt::AlignTop | Qt::TextSingleLine, shown);
    return fm.height();
}

} // namespace

TagPainter::TagPainter(const TagLayout &layout, TagShift shift)
    : m_layout(layout)
    , m_shift(shift)
{ }

QStringList TagPainter::fontFamilies()
{
    // QFont::setFamilies tries these in order, so a machine lacking the first still finds one of
    // the others.
    return { QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing TW MBE"),
        QStringLiteral("AR PL UMing HK"), QStringLiteral("AR PL New Sung"),
        QStringLiteral("Droid Sans Fallback") };
}

QFont TagPainter::font(double points, bool bold) const
{
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void TagPainter::prepare(QPagedPaintDevice &device, const TagLayout &layout)
{
    device.setPageLayout(QPageLayout(layout.pageSize(), QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0)));
}

int TagPainter::clampOffset(int offset) const
{
    // A layout of one label a page clamps every offset to 0.
    return std::clamp(offset, 0, m_layout.perPage() - 1);
}

int TagPainter::takeDownLines(const TagBatch &batch) const
{
    // Roll layouts print no take-down pages, so their list counts as zero lines.
    return m_layout.roll() ? 0 : int(batch.takeDown.size());
}

int TagPainter::pageCount(const TagBatch &batch, int offset) const
{
    const int labels = int(batch.tags.size());
    // Ceiling of (offset + labels) / perPage: with 24 a sheet, offset 20 and 10 labels, (20 + 10 +
    // 23) / 24 = 2 sheets. No labels means no sheets, whatever the offset.
    const int sheets
        = labels ? (clampOffset(offset) + labels + m_layout.perPage() - 1) / m_layout.perPage() : 0;
    const int down = takeDownLines(batch);
    // Take-down pages round up too: 41 lines at 40 a page make 2 pages, 0 lines make none.
    return sheets + (down + kTakeDownLines - 1) / kTakeDownLines;
}

void TagPainter::paint(
    QPainter &painter, QPagedPaintDevice &device, const TagBatch &batch, int offset) const
{
    const double dpi = device.logicalDpiX();
    // The labels moved as the printer's calibration says (the take-down list too).
    painter.translate(toPixels(m_shift.x, dpi), toPixels(m_shift.y, dpi));
    const int perPage = m_layout.perPage();
    // With no tags the slot stays 0, so the offset plays no part when only the take-down list is
    // printed.
    int slot = batch.tags.empty() ? 0 : clampOffset(offset);
    bool first = true;
    // The device already holds its first page when the painter begins, so newPage() is called only
    // from the second page on. The flag also lets a batch with no tags put its take-down list on
    // that first page.
    const auto newPage = [&] {
        if (!first)
            device.newPage();
        first = false;
    };
    for (const ShelfTag &tag : batch.tags) {
        // first catches a starting offset that is not a multiple of perPage. With offset 5 of 24,
        // the first page is claimed here and slot stays 5, so the tag lands in the sixth label. On
        // later sheets slot %= perPage turns 24 back to 0.
        if (slot % perPage == 0 || first) {
            newPage();
            slot %= perPage;
        }
        // Slots run across a row first: with 3 columns, slot 7 is column 1 of row 2.
        const int column = slot % m_layout.columns;
        const int row = slot / m_layout.columns;
        // The label's corner is the grid origin plus whole label-and-gap steps, in millimetres,
        // before conversion.
        const QRectF label(toPixels(m_layout.left + column * (m_layout.width + m_layout.gapX), dpi),
            toPixels(m_layout.top + row * (m_layout.height + m_layout.gapY), dpi),
            toPixels(m_layout.width, dpi), toPixels(m_layout.height, dpi));
        paintTag(painter, label, tag, dpi);
        ++slot;
    }
    const int down = takeDownLines(batch);
    const int downPages = (down + kTakeDownLines - 1) / kTakeDownLines;
    // Each take-down page starts a new page, even right after the last label sheet.
    for (int page = 0; page < downPages; ++page) {
        newPage();
        paintTakeDown(painter, batch, page * kTakeDownLines, page, downPages, dpi);
    }
}

void TagPainter::paintTag(QPainter &p, const QRectF &label, const ShelfTag &tag, double dpi) const
{
    const auto px = [dpi](double mm) { return toPixels(mm, dpi); };
    // save/restore keeps this label's pen, brush and font changes from reaching the next label.
    p.save();
    if (m_layout.frame) {
        // A light gray 0.15 mm line around the full label, outside the padding.
        p.setPen(QPen(QColor(170, 170, 170), px(0.15)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(label);
    }
    p.setPen(Qt::black);
    const QRectF c = label.adjusted(
        px(m_layout.padding), px(m_layout.padding), -px(m_layout.padding), -px(m_layout.padding));

    // The name and size across the top.
    const QString title = tag.size.isEmpty() ? tag.name : tag.name + QLatin1Char(' ') + tag.size;
    // y becomes the top of the body, just below the title line.
    double y = c.top()
        + line(p, QRectF(c.left(), c.top(), c.width(), c.height()), title,
            font(m_layout.namePoints, true));

    // The barcode along the bottom: its bars, its digits below them.
    const QFont digits = font(m_layout.datePoints);
    const double digitsHeight = QFontMetricsF(digits, p.device()).height();
    // Laid out from the bottom up: the digits' line fills the last text height of the padded box,
    // and the bars sit just above it.
    const double barsTop = c.bottom() - digitsHeight - px(m_layout.barcodeHeight);
    const BarcodeSymbol symbol(tag.barcode);
    if (symbol.isValid()) {
        const double quiet = BarcodeSymbol::kQuietModules;
        const double module
            = std::min(px(m_layout.moduleWidth), c.width() / (symbol.modules() + 2 * quiet));
        const double width = module * symbol.modules();
        // The quiet zone on the left is the padding and the label's margin.
        const double left = c.left() + std::max(0.0, module * quiet - px(m_layout.padding));
        symbol.draw(p, QRectF(left, barsTop, width, px(m_layout.barcodeHeight)));
        line(p, QRectF(left, barsTop + px(m_layout.barcodeHeight), width, digitsHeight),
            tag.barcode, digits, Qt::AlignHCenter);
    } else {
        // A barcode that BarcodeSymbol cannot draw is printed as plain text, or the product number
        // when the barcode is empty.
        line(p, QRectF(c.left(), barsTop, c.width(), digitsHeight),
            tag.barcode.isEmpty() ? tag.productNumber : tag.barcode, digits);
    }

    // The body between: the price and the dates on the left, the other lines right.
    const QRectF body(c.left(), y, c.width(), barsTop - y - px(0.5));
    // 55% of the body goes to the price and dates; the right-hand lines get the rest, less 1 mm.
    const double leftWidth = body.width() * 0.55;
    const QFont price = font(m_layout.pricePoints, true);
    const double priceHeight = line(p, QRectF(body.left(), body.top(), leftWidth, body.height()),
        QStringLiteral("$") + moneyText(tag.promotionPrice), price);
    line(p, QRectF(body.left(), body.top() + priceHeight, leftWidth, body.height()),
        tagDatesText(tag), font(m_layout.datePoints));

    // struck marks the regular price, drawn in a strike-out copy of the text font.
    struct Line
    {
        QString caption;
        QString value;
        bool struck;
    };
    std::vector<Line> lines;
    lines.push_back(
        { QStringLiteral("原價 "), QStringLiteral("$") + moneyText(tag.regularPrice), true });
    if (tag.showsMember())
        lines.push_back({ QStringLiteral("會員價 "),
            QStringLiteral("$") + moneyText(tag.memberPromotion), false });
    for (const BuyNDeal &deal : tag.deals)
        lines.push_back({ dealText(deal), QString(), false });
    if (tag.limit > 0)
        lines.push_back({ limitText(tag.limit), QString(), false });
    // Every line is printed: with many deals the lines get smaller, never dropped.
    double points = m_layout.textPoints;
    QFont text = font(points);
    // Shrinks half a point at a time until all lines fit the body's height, stopping at 4 points;
    // past that the lines may run below the body.
    while (points > 4
        && QFontMetricsF(text, p.device()).height() * double(lines.size()) > body.height()) {
        points -= 0.5;
        text = font(points);
    }
    QFont struck = text;
    struck.setStrikeOut(true);
    const QFontMetricsF fm(text, p.device());
    const double right = body.left() + leftWidth + px(1);
    const double rightWidth = body.right() - right;
    double ly = body.top();
    for (const Line &l : lines) {
        // The value starts right after its caption, capped so that a caption wider than the column
        // leaves no negative width.
        const double captionWidth = std::min(fm.horizontalAdvance(l.caption), rightWidth);
        line(p, QRectF(right, ly, rightWidth, fm.height()), l.caption, text);
        if (!l.value.isEmpty())
            line(p, QRectF(right + captionWidth, ly, rightWidth - captionWidth, fm.height()),
                l.value, l.struck ? struck : text);
        ly += fm.height();
    }
    p.restore();
}

void TagPainter::paintTakeDown(
    QPainter &p, const TagBatch &batch, int first, int page, int pages, double dpi) const
{
    const auto px = [dpi](double mm) { return toPixels(mm, dpi); };
    // The take-down list uses a 15 mm margin on each side of the layout's paper, independent of
    // the label grid.
    const QSizeF paper = m_layout.pageSize().size(QPageSize::Millimeter);
    const QRectF area(px(15), px(15), px(paper.width() - 30), px(paper.height() - 30));
    p.save();
    p.setPen(Qt::black);
    double y = area.top();
    y += line(p, QRectF(area.left(), y, area.width(), area.height()),
        QStringLiteral("應撤下的促銷標籤 (已停止銷售)"), font(16, true));
    y += line(p, QRectF(area.left(), y, area.width(), area.height()),
        // A day's list (no period) is named by its own title.
        (batch.periodStart.isEmpty() ? batch.billId + QStringLiteral("  共 %4 項  第 %5/%6 頁")
                                     : QStringLiteral("促銷單 %1  %2 ~ %3  共 %4 項  第 %5/%6 頁")
                                           .arg(batch.billId, batch.periodStart, batch.periodEnd))
            .arg(batch.takeDown.size())
            .arg(page + 1)
            .arg(pages),
        font(10));
    y += px(4);
    const QFont text = font(11);
    // Each column's left edge, in millimetres from the area's left.
    const double columns[] = { 0, 30, 75 }; // mm: product, barcode, name and size
    const QString titles[]
        = { QStringLiteral("品號"), QStringLiteral("條碼"), QStringLiteral("品名 規格") };
    for (int i = 0; i < 3; ++i)
        line(p,
            QRectF(area.left() + px(columns[i]), y, area.width() - px(columns[i]), area.height()),
            titles[i], font(11, true));
    // The header row advances by the height of the regular 11-point font, not that of the bold one
    // it is drawn in.
    y += QFontMetricsF(text, p.device()).height();
    p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    y += px(1);
    // last stops at the list's end, so the final page may hold fewer than kTakeDownLines rows.
    const int last = std::min(int(batch.takeDown.size()), first + kTakeDownLines);
    for (int i = first; i < last; ++i) {
        const ShelfTag &tag = batch.takeDown[size_t(i)];
        const QString cells[] = { tag.productNumber, tag.barcode,
            tag.size.isEmpty() ? tag.name : tag.name + QLatin1Char(' ') + tag.size };
        double h = 0;
        for (int c = 0; c < 3; ++c) {
            // The first two cells are limited to their column less 2 mm, so elided text stays
            // clear of the next column; the name takes the rest of the width.
            const double width
                = (c < 2 ? px(columns[c + 1] - columns[c] - 2) : area.width() - px(columns[c]));
            h = line(
                p, QRectF(area.left() + px(columns[c]), y, width, area.height()), cells[c], text);
        }
        // All three cells share one font, so the last cell's height serves as the row's.
        y += h;
    }
    p.restore();
}
