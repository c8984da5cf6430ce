/*
 * Prints each row of a sheet as SheetReader reads it for import. The text form gives numbered
 * lines with cells joined by " | "; the JSON form gives an array of arrays of cell text. Rows are
 * written to a temporary file while reading and copied to standard output only after the whole
 * read succeeds. Large reads report their progress in tenths on the error stream.
 */
#include "cli/ReadCommand.h"

#include "cli/CommandTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

namespace {

// A cell's text on one line of the text format: line breaks and tabs shown as \r \n \t.
QString oneLine(QString text)
{
    // Backslashes are doubled first. That way a cell holding a backslash followed by n prints as
    // \\n and stays distinct from a real line break, which prints as \n.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

} // namespace

// The rows go to a temporary file first, so that a file that turns out unreadable half
// way prints its message and nothing else.
int ReadCommand::run()
{
    const std::optional<QString> givenFormat = formatOption(
        m_options, CommandTable::choices(QStringLiteral("read"), QStringLiteral("format")), m_err);
    if (!givenFormat)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    if (m_arguments.size() != 1) {
        m_err << "read 需要一個檔案 (read takes one FILE)\n";
        return int(ExitStatus::Usage);
    }
    const std::optional<SheetReadOptions> given = sheetReadOptions(m_options, m_err);
    if (!given)
        return int(ExitStatus::Usage);
    const SheetReadOptions &options = *given;

    QTemporaryFile rows;
    if (!rows.open()) {
        m_err << "無法建立暫存檔 (cannot make a temporary file): " << rows.errorString() << "\n";
        return int(ExitStatus::Failed);
    }
    QTextStream to(&rows);
    const bool json = format == QLatin1String("json");
    qint64 shownStep = 0;
    QString error;
    const bool ok = SheetReader::read(
        m_arguments.first(), options,
        [&](qint64 number, SheetRow &row) {
            if (json) {
                QJsonArray cells;
                for (const SheetCell &c : row)
                    cells.append(c.text);
                // The array is built row by row. Row 1 opens it with "[", each later row is
                // preceded by a comma, and the closing bracket is written only after a successful
                // read.
                to << (number > 1 ? ",\n" : "[\n")
                   << QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact));
            } else {
                QStringList cells;
                for (const SheetCell &c : row)
                    cells << oneLine(c.text);
                // Row numbers are right-aligned in six columns, so row 42 prints as four spaces
                // followed by 42.
                to << qSetFieldWidth(6) << number << qSetFieldWidth(0) << "  "
                   << cells.join(QLatin1String(" | ")) << "\n";
            }
            return true;
        },
        &error,
        [&](qint64 done, qint64 total) {
            // Big files say how far they are, every tenth.
            if (total < (16 << 20))
                return;
            // Reads whose total is below 16 << 20 (16,777,216) show no progress. Otherwise, for
            // example, done 7,000,000 of a total of 20,000,000 gives step 3 and prints 30%.
            // shownStep makes each tenth print only once, and step 10 is never shown.
            const qint64 step = done * 10 / total;
            if (step > shownStep && step < 10) {
                shownStep = step;
                m_err << "讀取中 (reading) " << step * 10 << "%\n";
                m_err.flush();
            }
        });
    // On failure only the reader's error is printed. The rows read so far stay in the temporary
    // file, which is removed along with it.
    if (!ok) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    if (json)
        to << "\n]\n";
    to.flush();
    // The file is rewound and copied out in chunks of 65,536 characters, so a large sheet is never
    // held whole in memory.
    rows.seek(0);
    QTextStream from(&rows);
    while (!from.atEnd())
        m_out << from.read(1 << 16);
    m_out.flush();
    return int(ExitStatus::Done);
}
