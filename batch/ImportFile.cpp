/*
 * Reads a whole sheet into memory through SheetReader's row callback and stops as soon as a row
 * number passes kImportMaxRows. On a failed or too-long read the rows are cleared, so a caller
 * never gets a partial file, and *error carries the reason.
 */
#include "batch/ImportFile.h"

bool readImportRows(const QString &path, const SheetReadOptions &options,
    std::vector<SheetRow> *rows, QString *error, const SheetReader::ProgressCallback &progress)
{
    rows->clear();
    bool tooLong = false;
    const bool read = SheetReader::read(
        path, options,
        [&](qint64 number, SheetRow &row) {
            if (number > kImportMaxRows) {
                tooLong = true;
                return false;
            }
            // Rows come in order from 1; an empty one keeps its place.
            rows->push_back(std::move(row));
            return true;
        },
        error, progress);
    if (!read || tooLong) {
        rows->clear();
        if (tooLong)
            *error = QStringLiteral("檔案超過 %1 列, 請分成幾個檔案匯入 (more than %1 rows)")
                         .arg(kImportMaxRows);
        return false;
    }
    return true;
}
