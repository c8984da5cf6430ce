#pragma once

#include <QPageSize>
#include <QString>

#include <QStringList>

#include <vector>

// A sheet of shelf tags: the paper, the grid of labels on it and the sizes of what a
// label shows. Each layout is one row of the table in TagLayout.cpp; a shop adds its
// own label stock there. Lengths in millimetres from the paper's top left corner, font
// sizes in points.
struct TagLayout
{
    const char *name; // "a4-3x8", as tarn-promo --layout names it
    const char *caption; // as the print dialog lists it
    QPageSize::PageSizeId paper; // QPageSize::Custom: a roll label of paperWidth × paperHeight
    int columns;
    int rows;
    double left; // the first label's left edge
    double top; // the first label's top edge
    double width; // of a label
    double height;
    double gapX; // between two labels of a row
    double gapY; // between two rows
    double padding; // inside a label, around what it shows
    double namePoints; // the product's name and size
    double pricePoints; // the promotion price
    double textPoints; // the regular and member prices, deals, the limit
    double datePoints; // the dates and the barcode's digits
    double barcodeHeight; // the bars
    double moduleWidth; // the narrowest bar, at most (narrower when the code is long)
    bool frame; // a thin line around each label, to cut along (plain paper)
    double paperWidth = 0; // mm, for QPageSize::Custom
    double paperHeight = 0;

    int perPage() const { return columns * rows; }
    // A roll of single labels, one tag a page (a label printer's stock).
    bool roll() const { return paper == QPageSize::Custom && perPage() == 1; }
    QPageSize pageSize() const;
    QString nameText() const { return QLatin1String(name); }
    QString captionText() const { return QString::fromUtf8(caption); }
};

// Where a printer puts the page against the labels, corrected: every label drawn moved
// right by x and down by y millimetres (calibration, per printer and stock).
struct TagShift
{
    double x = 0;
    double y = 0;
    bool isNull() const { return x == 0 && y == 0; }
};

// Every layout: the table's, then the site's; the first is the default.
const std::vector<TagLayout> &tagLayouts();
// The layout of that name, or nullptr.
const TagLayout *tagLayout(const QString &name);

// Adds the shop's own stocks from the site file (LabelStocks.dat beside Vantor.dat), one
// a line: "name, caption, paper, columns, rows, left, top, width, height, gapX, gapY"
// (paper "A4", "A5", "Letter" or "WxH" in mm; lengths in mm; "#" begins a comment). The
// sizes of what a label shows follow its size. A line that cannot be read, or a stock
// that does not fit its paper, is said (with its line) and ignored; a missing file adds
// nothing. Call it once, before any layout is looked up: the layouts may move.
QStringList loadSiteTagLayouts(const QString &path);
