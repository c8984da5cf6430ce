#pragma once

#include "sheet/SheetCell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Writes rows as a spreadsheet: XLSX (Text cells as text, so that codes keep their
// leading zeros and long barcodes stay digits; Number cells as numbers) or CSV (UTF-8
// with a byte-order mark so that Excel opens it, RFC 4180, CRLF), chosen by the file
// name's ending (".xlsx", otherwise CSV). The file is replaced whole or not at all.
//
// Every CSV of the tool is written here. A spreadsheet opening a CSV file runs a field
// that begins with "=", "+", "-" or "@" (or a tab or a carriage return before one) as a
// formula, which a text from a buyer's sheet or a note must never become: a Text cell
// beginning with one of them is written after an apostrophe ("'=1+1"), which the
// spreadsheet shows as the text and the import takes off again (unguardedText). Number,
// date and boolean cells are written as they are ("-5"). XLSX needs no guard: its text
// cells are never formulas.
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

    // The rows as a CSV file's bytes: UTF-8, with a byte-order mark when asked (a
    // spreadsheet then reads the Chinese), lines ended by CRLF.
    static QByteArray csv(const std::vector<SheetRow> &rows, bool byteOrderMark = true);
    // One row as a CSV line, without its line end: each cell as its text (text cells
    // guarded), as a field.
    static QString csvLine(const SheetRow &row);

    // A text as a CSV text cell holds it: after an apostrophe when it begins with "=",
    // "+", "-", "@", a tab or a carriage return, or with apostrophes and then one of
    // them ("'=x" becomes "''=x", so that it reads back as it was); else as it is.
    static QString guardedText(const QString &text);
    // The inverse: the first apostrophe of a text that guardedText would guard again
    // goes ("'=x" gives "=x", "''=x" "'=x"); any other text stays as it is.
    static QString unguardedText(const QString &text);
};
