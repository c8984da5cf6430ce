// libFuzzer target for the CSV / text reader: any input is read or refused with a
// message; the rows come numbered from 1 without a hole, each ending in a cell with
// something in it. See SheetFuzzInput.h for the options byte.

#include "SheetFuzzInput.h"

#include "sheet/CsvReader.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    SheetReadOptions options;
    static const char separators[] = { 0, ',', '\t', ';' };
    static const char *encodings[] = { "", "UTF-8", "Big5", "UTF-16LE" };
    if (separators[data[0] & 3])
        options.separator = QLatin1Char(separators[data[0] & 3]);
    options.encoding = QString::fromLatin1(encodings[(data[0] >> 2) & 3]);
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qint64 expected = 1;
    QString error;
    const bool ok = CsvReader::read(
        buffer, options,
        [&](qint64 number, SheetRow &row) {
            if (number != expected++)
                std::abort();
            if (!row.empty() && row.back().kind == SheetCell::Kind::Empty)
                std::abort();
            for (const SheetCell &c : row)
                if (c.text.size() > CsvReader::maxFieldLength)
                    std::abort();
            return true;
        },
        &error);
    if (!ok && error.isEmpty())
        std::abort(); // refused without a word
    return 0;
}
