/*
 * Checks, parses and draws the printer shift of a label stock. parseShift reads the user's "X,Y"
 * text, and shiftProblem checks that the shift keeps the label grid on the paper. paint draws the
 * calibration page on any paged device; writePdf runs paint on a QPdfWriter. The rulers are drawn
 * unmoved and only the label outlines are translated by the shift, so the two can be compared on
 * the printed sheet.
 */
#include "tags/TagCalibration.h"

#include "tags/TagPainter.h"

#include <QFont>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace TagCalibration {

QString shiftProblem(const TagLayout &layout, TagShift shift)
{
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y))
        return QStringLiteral("位移不是數字 (the shift is not a number)");
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    // The grid's far edges: three 70 mm labels from left 0 with no gap give right = 0 + 3 × 70 + 2
    // × 0 = 210 mm.
    const double right
        = layout.left + layout.columns * layout.width + (layout.columns - 1) * layout.gapX;
    const double bottom
        = layout.top + layout.rows * layout.height + (layout.rows - 1) * layout.gapY;
    // A label's content may move beyond the paper edge by up to its padding: with padding 2.5 on
    // 210 mm paper, a right edge of 210 may shift by up to +2.5 mm.
    const double slack = layout.padding;
    if (layout.left + shift.x < -slack || right + shift.x > paper.width() + slack
        || layout.top + shift.y < -slack || bottom + shift.y > paper.height() + slack)
        return QStringLiteral("位移 %1,%2 mm 會把標籤推出 %3 的紙張 (the shift pushes the tags off "
                              "the %4 × %5 mm page of %3)")
            .arg(shift.x)
            .arg(shift.y)
            .arg(layout.nameText())
            .arg(paper.width())
            .arg(paper.height());
    return {};
}

std::optional<TagShift> parseShift(const QString &text, QString *problem)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool okX = false, okY = false;
    TagShift s;
    // Anything but exactly two comma-separated parts leaves both flags false, so "1.5" alone is
    // refused. problem must point to a string.
    if (parts.size() == 2) {
        s.x = parts[0].trimmed().toDouble(&okX);
        s.y = parts[1].trimmed().toDouble(&okY);
    }
    if (!okX || !okY || !std::isfinite(s.x) || !std::isfinite(s.y) || std::abs(s.x) > 50
        || std::abs(s.y) > 50) {
        *problem = QStringLiteral("位移須為 X,Y 毫米, 例如 1.5,-0.5 (the shift is X,Y in mm, at "
                                  "most 50 each)");
        return std::nullopt;
    }
    return s;
}

QString writePdf(QIODevice &device, const TagLayout &layout, TagShift shift)
{
    QPdfWriter writer(&device);
    writer.setTitle(QStringLiteral("標籤校正 %1").arg(layout.nameText()));
    writer.setCreator(QStringLiteral("TarnPromotion"));
    // At 600 dpi, px below turns 1 mm into about 23.6 device units.
    writer.setResolution(600);
    return paint(writer, layout, shift)
        ? QString()
        : QStringLiteral("PDF 無法寫入 (the PDF cannot be written)");
}

bool paint(QPagedPaintDevice &device, const TagLayout &layout, TagShift shift)
{
    // Called before begin, so whatever it sets on the device is in place when painting starts.
    TagPainter::prepare(device, layout);
    QPainter p;
    if (!p.begin(&device))
        return false;
    const double dpi = device.logicalDpiX();
    const auto px = [dpi](double mm) { return mm * dpi / 25.4; };
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    QFont font;
    font.setFamilies(TagPainter::fontFamilies());
    font.setPointSizeF(layout.roll() ? 5 : 7);
    p.setFont(font);
    // The rulers, not moved: where the printer puts the paper's edges.
    p.setPen(QPen(Qt::black, px(0.1)));
    for (int mm = 0; mm <= int(paper.width()); ++mm) {
        // Ticks are 4 mm long every 10 mm, 2.5 mm every 5 mm and 1.5 mm otherwise, numbered every
        // 10 mm from 10 on.
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        p.drawLine(QPointF(px(mm), 0), QPointF(px(mm), px(tick)));
        if (mm % 10 == 0 && mm > 0)
            p.drawText(QPointF(px(mm) + px(0.5), px(tick + 2.5)), QString::number(mm));
    }
    for (int mm = 0; mm <= int(paper.height()); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        p.drawLine(QPointF(0, px(mm)), QPointF(px(tick), px(mm)));
        if (mm % 10 == 0 && mm > 0)
            p.drawText(QPointF(px(tick + 0.5), px(mm) - px(0.5)), QString::number(mm));
    }
    // The labels, moved as the tags will be.
    p.translate(px(shift.x), px(shift.y));
    p.setPen(QPen(Qt::black, px(0.2)));
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const QRectF label(px(layout.left + column * (layout.width + layout.gapX)),
                px(layout.top + row * (layout.height + layout.gapY)), px(layout.width),
                px(layout.height));
            p.drawRect(label);
            const QPointF c = label.center();
            // A crosshair 10 mm across, reaching 5 mm each way from the label's centre.
            p.drawLine(c - QPointF(px(5), 0), c + QPointF(px(5), 0));
            p.drawLine(c - QPointF(0, px(5)), c + QPointF(0, px(5)));
        }
    }
    // The caption is placed without the shift, near the left edge at mid-height, and 8 mm lower on
    // a roll.
    p.resetTransform();
    p.drawText(
        QPointF(px(layout.roll() ? 6 : 20), px(paper.height() / 2 + (layout.roll() ? 8 : 0))),
        QStringLiteral("%1  位移 %2,%3 mm").arg(layout.nameText()).arg(shift.x).arg(shift.y));
    return p.end();
}

} // namespace TagCalibration
