#pragma once

#include "sheet/SheetCell.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Writes rows as a spreadsheet: XLSX (Text cells as text, so that codes keep their
// leading zeros and long barcodes stay digits; Number cells as numbers) or CSV (UTF-8
// with a byte-order mark so that Excel opens it, RFC 4180, CRLF), chosen by the file
// name's ending (".xlsx", otherwise CSV). The file is replaced whole or not at all.
class SheetWriter
{
public:
    // false with *error (Traditional Chinese) when the file cannot be written.
    static bool write(const QString &path, const std::vector<SheetRow> &rows, QString *error,
        const QString &sheetName = QStringLiteral("Sheet1"));

    // The same with the rows made one at a time, so that a long export needs no list of
    // all its rows: nextRow(index, row) fills row number index (from 0) and returns
    // false after the last one. Memory stays bounded (XLSX rows go straight to a
    // temporary file).
    using RowSource = std::function<bool(qint64 index, SheetRow &row)>;
    static bool write(const QString &path, const RowSource &nextRow, QString *error,
        const QString &sheetName = QStringLiteral("Sheet1"));

    // One field of a CSV line (RFC 4180): a field with a comma, a quote, a line break or
    // a leading or trailing blank goes in quotes, its quotes doubled.
    static QString csvField(const QString &text);
};
