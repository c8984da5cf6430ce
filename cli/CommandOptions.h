#pragma once

#include "sheet/SheetReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;
class SqlConnection;

// The options that several of tarn-promo's commands take, read from its command line
// (name without "--" → values). Each says on err what is wrong and gives none then.

using CommandLineOptions = QHash<QString, QStringList>;

// --format: one of allowed, the first when not given.
std::optional<QString> formatOption(
    const CommandLineOptions &options, const QStringList &allowed, QTextStream &err);

// --bill ID or --period START END, exactly one of them, the period one that
// periodProblem (promo/Period.h) finds nothing wrong with: complete dates, the start not
// after the end.
struct BillOrPeriod
{
    QString bill;
    QString start;
    QString end;
};
std::optional<BillOrPeriod> billOrPeriod(const CommandLineOptions &options, QTextStream &err);
// The bill it names: the given one, or the period's bill of kind "B"; "" (and the
// message) when the period has none.
QString billOf(SqlConnection &connection, const BillOrPeriod &target, QTextStream &err);

// --sheet, --encoding and --separator of read and import as the reader's options;
// --separator is one character (tab as "tab" or "\t"; never a quote or a line break).
std::optional<SheetReadOptions> sheetReadOptions(
    const CommandLineOptions &options, QTextStream &err);
