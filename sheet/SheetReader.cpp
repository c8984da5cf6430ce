/*
 * Picks a reader by the file's first bytes, not by its name. ZIP content goes to XlsxArchive and
 * XlsxReader. Anything else that is not refused goes to CsvReader as text. kindOf opens the file
 * only to look at its head, and it sets the message for every kind that cannot be read, so read()
 * and sheetNames() only pass that message on when they fall to their default case. Text cells from
 * a CSV are unguarded on their way to the caller, which undoes what SheetWriter added.
 */
#include "sheet/SheetReader.h"

#include "sheet/CsvReader.h"
#include "sheet/SheetWriter.h"
#include "sheet/XlsxArchive.h"
#include "sheet/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace {

enum class FileKind { Missing, Unreadable, Empty, Zip, OldExcel, Text };

// Reads at most the first 8 bytes. A directory counts as unreadable even though it exists. Every
// kind but Zip and Text returns with *error already set.
FileKind kindOf(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("找不到檔案 (no such file): %1").arg(path);
        return FileKind::Missing;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("無法開啟檔案 (cannot open the file): %1").arg(path);
        return FileKind::Unreadable;
    }
    const QByteArray head = file.read(8);
    if (head.isEmpty()) {
        *error = QStringLiteral("檔案是空的 (the file is empty): %1").arg(path);
        return FileKind::Empty;
    }
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return FileKind::Zip;
    // A head with this signature is refused with the message below rather than being tried as
    // text.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        *error = QStringLiteral("舊版 Excel (.xls) 或加密的活頁簿無法讀取, 請另存為 .xlsx 或 CSV "
                                "(an old .xls or a password-protected workbook: save it as "
                                ".xlsx or CSV)");
        return FileKind::OldExcel;
    }
    // Any other head, binary or not, is tried as text.
    return FileKind::Text;
}

} // namespace

bool SheetReader::read(const QString &path, const SheetReadOptions &options,
    const RowCallback &onRow, QString *error, const ProgressCallback &progress)
{
    QString message;
    switch (kindOf(path, &message)) {
    case FileKind::Zip: {
        XlsxArchive archive;
        if (!archive.open(path, &message)
            || !XlsxReader::read(archive, options, onRow, &message, progress))
            break;
        return true;
    }
    case FileKind::Text: {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            message = QStringLiteral("無法開啟檔案 (cannot open the file): %1").arg(path);
            break;
        }
        const QString name = QFileInfo(path).completeBaseName();
        // A text file answers only to no sheet, to "1" or to its complete base name (for
        // "a.b.csv", "a.b").
        if (!options.sheet.isEmpty() && options.sheet != QLatin1String("1")
            && options.sheet != name) {
            message
                = QStringLiteral("文字檔只有一個工作表 (a text file has one sheet): %1").arg(name);
            break;
        }
        // A CSV text that SheetWriter guarded against running as a formula reads as the
        // text it was written from.
        const RowCallback unguarded = [&onRow](qint64 rowNumber, SheetRow &row) {
            for (SheetCell &cell : row)
                if (cell.kind == SheetCell::Kind::Text)
                    cell.text = SheetWriter::unguardedText(cell.text);
            return onRow(rowNumber, row);
        };
        if (!CsvReader::read(file, options, unguarded, &message, progress))
            break;
        return true;
    }
    // Missing, Unreadable, Empty and OldExcel arrive here with message already set by kindOf.
    default:
        break;
    }
    if (error)
        *error = message;
    return false;
}

QStringList SheetReader::sheetNames(const QString &path, QString *error)
{
    QString message;
    QStringList names;
    switch (kindOf(path, &message)) {
    case FileKind::Zip: {
        XlsxArchive archive;
        if (archive.open(path, &message))
            names = XlsxReader::sheetNames(archive, &message);
        break;
    }
    case FileKind::Text:
        names << QFileInfo(path).completeBaseName();
        break;
    default:
        break;
    }
    // A Text file always yields its one name, so *error is written only when nothing was found.
    if (names.isEmpty() && error)
        *error = message;
    return names;
}
