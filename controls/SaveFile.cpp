/*
 * Writes a byte buffer through QSaveFile so a failed write leaves any earlier file whole, and
 * wraps that in a save dialog that reports failures through the current Prompter.
 */
#include "controls/SaveFile.h"

#include "controls/Prompter.h"

#include <QFileDialog>
#include <QSaveFile>

bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // commit() replaces path only after every byte was written; a short write skips it, and
    // QSaveFile then discards its temporary file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

void askAndSaveCsv(QWidget *parent, const QString &defaultName, const QByteArray &bytes)
{
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("存成CSV"), defaultName, QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveFileAtomically(path, bytes, &error))
        Prompter::current().message(QStringLiteral("無法寫入 %1: %2").arg(path, error));
}
