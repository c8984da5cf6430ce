/*
 * Keeps each printer and stock's calibrated shift in an INI file in the user's settings folder,
 * one key per pair holding "x,y" in millimetres. path() names the file, and read() and write()
 * both stop early when it is empty. read() turns anything but two numbers into no shift. write()
 * makes the folder, then syncs so it can report whether the write took.
 */
#include "tags/TagOffsets.h"

#include "db/UserConfigFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Encoding both names keeps a slash or other special character in a name from splitting the key.
// The one slash left makes QSettings group each printer's stocks under it.
QString key(const QString &printer, const QString &stock)
{
    // A queue's name may hold characters INI keys do not: percent-encoded.
    return QString::fromLatin1(printer.toUtf8().toPercentEncoding()) + QLatin1Char('/')
        + QString::fromLatin1(stock.toUtf8().toPercentEncoding());
}

} // namespace

namespace TagOffsets {

QString path()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("TagOffsets.ini");
}

TagShift read(const QString &printer, const QString &stock)
{
    if (path().isEmpty())
        return {};
    QSettings settings(path(), QSettings::IniFormat);
    // A missing key reads as an empty string, which splits into one element, so the size check
    // below gives no shift.
    const QStringList xy = settings.value(key(printer, stock)).toString().split(QLatin1Char(','));
    TagShift s;
    bool okX = false, okY = false;
    if (xy.size() == 2) {
        s.x = xy[0].toDouble(&okX);
        s.y = xy[1].toDouble(&okY);
    }
    // Both halves must parse: "1.5,x" or "1,2,3" give no shift rather than half of one.
    return okX && okY ? s : TagShift {};
}

QString write(const QString &printer, const QString &stock, TagShift shift)
{
    const QString file = path();
    if (file.isEmpty())
        return QStringLiteral("沒有使用者設定資料夾 (no user settings folder)");
    // The folder is made first so the file can be created there on first use.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key(printer, stock), QStringLiteral("%1,%2").arg(shift.x).arg(shift.y));
    // sync() writes now, so status() tells this write's outcome.
    settings.sync();
    return settings.status() == QSettings::NoError
        ? QString()
        : QStringLiteral("無法寫入 %1 (cannot write it)").arg(file);
}

} // namespace TagOffsets
