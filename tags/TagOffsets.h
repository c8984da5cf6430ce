#pragma once

#include "tags/TagLayout.h"

#include <QString>

// The calibrated shift of each printer and label stock, kept in the user's settings
// ("TagOffsets.ini" in the user's settings folder): every print to that printer on that
// stock is moved by it.
namespace TagOffsets {

// The shift kept for printer and stock (none kept: no shift).
TagShift read(const QString &printer, const QString &stock);
// Keeps shift for printer and stock; "" when written, else what failed.
QString write(const QString &printer, const QString &stock, TagShift shift);
// The settings file.
QString path();

} // namespace TagOffsets
