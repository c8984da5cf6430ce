// libFuzzer target for the XLSX reader: any archive is read or refused with a message;
// the rows come numbered from 1 without a hole, each ending in a cell with something in
// it, and each cell's text is what its kind says. See SheetFuzzInput.h for the input.

#include "SheetFuzzInput.h"

#include "sheet/XlsxArchive.h"
#include "sheet/XlsxReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray archiveBytes = SheetFuzzInput::archiveOf(
        data[0], QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    XlsxArchive archive;
    QString error;
    if (!archive.openData(archiveBytes, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    XlsxReader::sheetNames(archive, &error);
    qint64 expected = 1;
    error.clear();
    const bool ok = XlsxReader::read(
        archive, {},
        [&](qint64 number, SheetRow &row) {
            if (number != expected++ || row.size() > size_t(XlsxReader::maxColumns))
                std::abort();
            if (!row.empty() && row.back().kind == SheetCell::Kind::Empty)
                std::abort();
            for (const SheetCell &c : row)
                if ((c.kind == SheetCell::Kind::Empty) != c.text.isEmpty())
                    std::abort();
            return true;
        },
        &error);
    if (!ok && error.isEmpty())
        std::abort();
    return 0;
}
