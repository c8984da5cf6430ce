#pragma once

#include "sheet/SheetReader.h"

#include <QString>
#include <QStringList>

class XlsxArchive;

// Reads a worksheet of an XLSX archive, streaming its part through QXmlStreamReader:
// shared strings (rich text as its plain text, phonetic runs left out) and inline
// strings as Text, numbers as Number, booleans, error cells as Error with their text,
// formulas as their cached value, numbers in a date format (built-in or custom) as Date
// (1900 or 1904 date system as the workbook says). Gaps between rows and cells stay in
// place; a row that holds only empty cells is an empty row.
//
// Limits: the worksheet part inflates to at most sheetLimit bytes (1 GiB, streamed),
// the shared strings to sharedStringsLimit (128 MiB, held in memory, at most
// maxSharedStrings texts: some 450 MB at worst), every other part to partLimit (16 MiB);
// a cell's text is at most maxTextLength characters. See XlsxArchive for the
// compression ratio. XML with a document type declaration is refused.
class XlsxReader
{
public:
    static constexpr qint64 sheetLimit = 1ll << 30;
    static constexpr qint64 sharedStringsLimit = 128ll << 20;
    static constexpr int maxSharedStrings = 8 << 20;
    static constexpr qint64 partLimit = 16ll << 20;
    static constexpr int maxTextLength = 1 << 20;
    static constexpr qint64 maxRows = 1048576;
    static constexpr int maxColumns = 16384;

    // The worksheet is options.sheet: empty for the first, a number from 1 for its
    // position, otherwise its name.
    static bool read(const XlsxArchive &archive, const SheetReadOptions &options,
        const SheetReader::RowCallback &onRow, QString *error,
        const SheetReader::ProgressCallback &progress = {});

    static QStringList sheetNames(const XlsxArchive &archive, QString *error);

    // "A" is 1, "XFD" 16384; 0 when the reference has no column.
    static int column(QStringView reference);
};
