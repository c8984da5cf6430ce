/*
 * Builds sheet rows from plain strings, one cell per string, an Empty cell for an empty string and
 * a Text cell otherwise.
 */
#include "SheetRows.h"

SheetRow textRow(const QStringList &texts)
{
    SheetRow row;
    for (const QString &t : texts) {
        SheetCell c;
        c.kind = t.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
        c.text = t;
        row.push_back(c);
    }
    return row;
}

std::vector<SheetRow> sheetOf(const QStringList &header, const QStringList &lines)
{
    std::vector<SheetRow> out { textRow(header) };
    for (const QString &line : lines)
        out.push_back(textRow(line.split(QLatin1Char('|'))));
    return out;
}
