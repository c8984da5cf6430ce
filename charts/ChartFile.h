#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;

// A picture written to a file, its kind told by the name's ending: ".png" (an image of
// kChartSize pixels), ".svg" (a drawing of that size) or ".pdf" (one A4 landscape page,
// the Ming font embedded). The file is written whole or not at all: an existing file is
// kept when anything fails.

// The picture's size in the PNG and the SVG: the proportions of an A4 landscape page.
inline constexpr QSize kChartSize { 1684, 1190 };

// Draws the picture on painter inside area.
using ChartPaint = std::function<void(QPainter &painter, const QRectF &area)>;

enum class ChartKind { None, Png, Svg, Pdf };
// The kind of a file name (case ignored); None for any other ending.
ChartKind chartKind(const QString &path);
// "檔案須為 .png、.svg 或 .pdf (FILE.png, FILE.svg or FILE.pdf)".
QString chartKindMessage();

// Writes the picture; "" when done, else a message naming the file and what failed.
QString writeChart(const QString &path, const QString &title, const ChartPaint &paint);
// Writes the picture of that kind to device (open for writing); "" when done.
QString writeChart(
    QIODevice &device, ChartKind kind, const QString &title, const ChartPaint &paint);
