#pragma once

#include "sheet/SheetReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// --sheet, --encoding and --separator of tarn-promo's read and import as the reader's
// options; none (with a message on err) when --separator is not one character (tab as
// "tab" or "\t"; never a quote or a line break).
std::optional<SheetReadOptions> sheetReadOptions(
    const QHash<QString, QStringList> &options, QTextStream &err);
