#pragma once

#include "sheet/SheetCell.h"

#include <QString>
#include <QStringList>

#include <vector>

// Rows of a sheet as a test writes them: every text a Text cell (an empty text an Empty
// one).
SheetRow textRow(const QStringList &texts);
// A header, then one row per line, its cells separated by "|".
std::vector<SheetRow> sheetOf(const QStringList &header, const QStringList &lines);
