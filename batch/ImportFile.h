#pragma once

#include "sheet/SheetCell.h"
#include "sheet/SheetReader.h"

#include <QString>

#include <vector>

// A file's rows for an import, read whole: at most kImportMaxRows rows (an import is a
// period's items; a longer file is refused rather than held in memory). false with
// *error when the file cannot be read or is longer.
constexpr qint64 kImportMaxRows = 100000;
bool readImportRows(const QString &path, const SheetReadOptions &options,
    std::vector<SheetRow> *rows, QString *error,
    const SheetReader::ProgressCallback &progress = {});
