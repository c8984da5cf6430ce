/*
 * Turns the --sheet, --encoding and --separator options into the SheetReadOptions that the sheet
 * reader takes.
 */
#include "cli/SheetOptions.h"

#include <QTextStream>

std::optional<SheetReadOptions> sheetReadOptions(
    const QHash<QString, QStringList> &options, QTextStream &err)
{
    SheetReadOptions read;
    // An absent option leaves the field as an empty string.
    read.sheet = options.value(QStringLiteral("sheet")).value(0);
    read.encoding = options.value(QStringLiteral("encoding")).value(0);
    if (options.contains(QStringLiteral("separator"))) {
        const QString given = options.value(QStringLiteral("separator")).value(0);
        // Both the word tab and the two characters backslash-t mean a tab. Any other separator
        // must be exactly one character, and a double quote, LF or CR is refused because those
        // mark quoted fields and line ends.
        if (given == QLatin1String("tab") || given == QLatin1String("\\t"))
            read.separator = QLatin1Char('\t');
        else if (given.size() == 1 && given != QLatin1String("\"") && given != QLatin1String("\n")
            && given != QLatin1String("\r"))
            read.separator = given[0];
        else {
            err << "--separator 只能是一個字元, 例如 , ; 或 tab (--separator is one character: , ; "
                   "or tab)\n";
            return std::nullopt;
        }
    }
    return read;
}
