#pragma once

#include "sheet/SheetCell.h"

#include <QString>
#include <QStringList>

#include <functional>

// How a file is read: which worksheet of an XLSX file, and for a CSV or text file its
// encoding and separator. Empty means "found from the file".
struct SheetReadOptions
{
    QString sheet; // a worksheet by its position ("1" the first) or by its name
    QString encoding; // "UTF-8", "UTF-16LE", "UTF-16BE", "Big5" (CP950), ...
    QChar separator; // ',', '\t' or ';'
};

// Reads spreadsheets (XLSX, by its content, not its name) and CSV / text files,
// streaming: memory stays bounded whatever the number of rows.
class SheetReader
{
public:
    // Called for every row from row 1 to the last non-empty row (rowNumber counts from
    // 1; an empty row comes as an empty vector). Returning false stops the reading
    // (read() then returns true).
    using RowCallback = std::function<bool(qint64 rowNumber, SheetRow &row)>;
    // How far the reading is: done out of total (bytes of the file or of the sheet's
    // part), called now and then.
    using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

    // Reads the file. false, with *error a clear Traditional Chinese message (English in
    // brackets), when the file cannot be read: missing, empty (no byte, or no cell with
    // anything in it), not a spreadsheet or text, corrupt or truncated, a part inflating
    // past the size limit, XML with a DTD, no such sheet. A header alone is one row:
    // whether that is enough is the caller's to say.
    // Rows already passed to onRow before such an error stay passed: a caller that
    // must have all or nothing keeps them until read() returns true.
    static bool read(const QString &path, const SheetReadOptions &options, const RowCallback &onRow,
        QString *error, const ProgressCallback &progress = {});

    // The names of an XLSX file's worksheets in their order; a CSV or text file has one
    // sheet, named after the file. Empty with *error when the file cannot be read.
    static QStringList sheetNames(const QString &path, QString *error);
};
