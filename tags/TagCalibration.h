#pragma once

#include "tags/TagLayout.h"

#include <QString>

#include <optional>

class QIODevice;
class QPagedPaintDevice;

// The calibration page of a label stock: every label's outline with a crosshair at its
// centre, and millimetre rulers along the top and the left edge of the paper, drawn
// moved by the shift as the tags would be. Printed on the stock, the outlines meet the
// labels once the shift is right.
namespace TagCalibration {

// What is wrong with a shift for the layout ("" when nothing): it may not push a label's
// content off the paper (a roll label's content may move within its padding).
QString shiftProblem(const TagLayout &layout, TagShift shift);
// "X,Y" in millimetres ("1.5,-0.5"); nullopt (and problem said) when it is not.
std::optional<TagShift> parseShift(const QString &text, QString *problem);
// Writes the page as a PDF; "" when done, else what failed.
QString writePdf(QIODevice &device, const TagLayout &layout, TagShift shift);
// Draws the page on a printer (or any paged device), its page set up for the layout;
// false when nothing could be drawn.
bool paint(QPagedPaintDevice &device, const TagLayout &layout, TagShift shift);

} // namespace TagCalibration
