#pragma once

#include "sheet/SheetReader.h"

#include <QString>

class QIODevice;

// Reads a CSV or text file, RFC 4180: a field in double quotes may hold separators, line
// breaks (CRLF or LF, kept exactly) and doubled quotes; outside quotes CRLF, LF or CR
// ends a row. Streaming: the file is decoded and split chunk by chunk.
//
// The encoding is options.encoding when given, else a byte-order mark's (UTF-8, UTF-16
// LE or BE), else UTF-8 when every byte of the file is valid UTF-8, else Big5 (CP950).
// The separator is options.separator when given, else the one of comma, tab and
// semicolon found most often outside quotes on the first line (comma when none).
//
// Every cell is Text (or Empty). A quote left open at the end of the file, a field of
// more than maxFieldLength characters or a row of more than maxColumns fields is an error.
class CsvReader
{
public:
    static constexpr int maxFieldLength = 1 << 20;
    static constexpr int maxColumns = 16384;

    // device is open for reading and seekable (a file, a buffer).
    static bool read(QIODevice &device, const SheetReadOptions &options,
        const SheetReader::RowCallback &onRow, QString *error,
        const SheetReader::ProgressCallback &progress = {});

    // The name QStringDecoder takes for an encoding the user names ("Big5" and "CP950"
    // are ICU's "windows-950"); empty when unknown.
    static QString decoderName(const QString &encoding);
};
