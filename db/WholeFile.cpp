/*
 * Writes through a QSaveFile, so path is replaced only on commit. A failure to open or commit is
 * reported with the path and the file's error text.
 */
#include "db/WholeFile.h"

#include <QSaveFile>

QString writeWholeFile(const QString &path, const std::function<QString(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("檔案無法寫入 (cannot write) %1: %2").arg(path, file.errorString());
    const QString error = write(file);
    if (!error.isEmpty()) {
        // Discards the temporary output, leaving any existing file untouched.
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return QStringLiteral("檔案無法寫入 (cannot write) %1: %2").arg(path, file.errorString());
    return {};
}
