#pragma once

#include "tags/TagLayout.h"

#include <QFont>
#include <QRectF>

class QPagedPaintDevice;
class QPainter;
struct ShelfTag;
struct TagBatch;

// Draws the shelf tags of a batch on a paged device, label by label in the layout's
// grid, then the list of tags to take down (the stopped items). The same drawing goes
// to a PDF file (QPdfWriter) and to a printer (QPrinter); text in the Ming font.
//
// A tag: the product's name and size; the promotion price large; the regular price
// struck through; the member promotion price when it differs; each buy-N deal
// ("3件 231元"); the limit ("每人限購 N"); the dates; the barcode with its digits.
class TagPainter
{
public:
    explicit TagPainter(const TagLayout &layout, TagShift shift = {});

    // The paper of the layout with no margins (lengths are from the paper's edge). Call
    // before a painter begins on the device.
    static void prepare(QPagedPaintDevice &device, const TagLayout &layout);

    // The offset clamped into 0 .. perPage - 1.
    int clampOffset(int offset) const;
    // Pages of the batch: the label sheets, the first with offset labels left empty
    // (already used), then the pages of the take-down list (on sheets only: a roll of
    // labels gets the tags alone).
    int pageCount(const TagBatch &batch, int offset) const;
    // Draws every page on painter, active on device (device.newPage() between pages).
    void paint(
        QPainter &painter, QPagedPaintDevice &device, const TagBatch &batch, int offset) const;
    // One tag into label (device pixels; dpi the device's resolution).
    void paintTag(QPainter &painter, const QRectF &label, const ShelfTag &tag, double dpi) const;

    // The family the tags are written in, and the ones tried after it.
    static QStringList fontFamilies();
    // Lines of the take-down list on one page.
    static constexpr int kTakeDownLines = 40;

private:
    int takeDownLines(const TagBatch &batch) const;
    QFont font(double points, bool bold = false) const;
    void paintTakeDown(
        QPainter &painter, const TagBatch &batch, int first, int page, int pages, double dpi) const;

    const TagLayout &m_layout;
    TagShift m_shift;
};
