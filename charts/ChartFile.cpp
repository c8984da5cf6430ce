/*
 * Works out a picture's kind from a file name's ending and renders one paint callback as a PNG
 * image, an SVG drawing or a PDF page on a device. The path overload checks the kind first and
 * then passes the device overload to writeWholeFile as a lambda. Each branch returns an empty
 * string when done and a short message when anything fails. The device overload returns the kind
 * message when given None.
 */
#include "charts/ChartFile.h"

#include "db/WholeFile.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

ChartKind chartKind(const QString &path)
{
    // Lowering once lets any case match, so "Plan.PDF" gives Pdf.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return ChartKind::Png;
    if (lower.endsWith(QLatin1String(".svg")))
        return ChartKind::Svg;
    if (lower.endsWith(QLatin1String(".pdf")))
        return ChartKind::Pdf;
    return ChartKind::None;
}

QString chartKindMessage()
{
    return QStringLiteral("檔案須為 .png、.svg 或 .pdf (FILE.png, FILE.svg or FILE.pdf)");
}

QString writeChart(QIODevice &device, ChartKind kind, const QString &title, const ChartPaint &paint)
{
    const QString failed = QStringLiteral("圖片無法寫入 (the picture cannot be written)");
    // Every kind paints into the same 1684 by 1190 area, so paint lays out the same picture each
    // time; only the PDF scales it afterwards.
    const QRectF area(QPointF(0, 0), QSizeF(kChartSize));
    switch (kind) {
    case ChartKind::Png: {
        QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are not initialised, so the background is filled before painting.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, area);
        // The painter is ended before saving so that all drawing has reached the image.
        painter.end();
        // Light compression: a picture of flat colours is small anyway, and quick.
        return image.save(&device, "PNG", 80) ? QString() : failed;
    }
    case ChartKind::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&device);
        svg.setSize(kChartSize);
        svg.setViewBox(area);
        svg.setTitle(title);
        svg.setDescription(QStringLiteral("TarnPromotion"));
        QPainter painter;
        if (!painter.begin(&svg))
            return failed;
        painter.fillRect(area, Qt::white);
        paint(painter, area);
        return painter.end() ? QString() : failed;
    }
    case ChartKind::Pdf: {
        QPdfWriter pdf(&device);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("TarnPromotion"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        pdf.setResolution(144);
        QPainter painter;
        if (!painter.begin(&pdf))
            return failed;
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture drawn at its own size, scaled to the page.
        const QRect page = painter.viewport();
        // A4 landscape less 10 mm margins at 144 dpi is about 1570 by 1077 pixels, giving
        // min(0.932, 0.905) = 0.905: the height sets the scale and the picture keeps its
        // proportions.
        const double scale = std::min(page.width() / area.width(), page.height() / area.height());
        painter.scale(scale, scale);
        paint(painter, area);
        return painter.end() ? QString() : failed;
    }
    case ChartKind::None:
        break;
    }
    return chartKindMessage();
}

QString writeChart(const QString &path, const QString &title, const ChartPaint &paint)
{
    const ChartKind kind = chartKind(path);
    // The ending is checked before writeWholeFile, so a name with another ending never opens or
    // replaces a file.
    if (kind == ChartKind::None)
        return chartKindMessage();
    return writeWholeFile(
        path, [&](QIODevice &file) { return writeChart(file, kind, title, paint); });
}
