/*
 * Finds the delivery password. With no --password-file, it takes the environment variable, else a
 * password typed on the terminal. With a file given, it reads only that file's first line. The
 * file must be a regular file with no group or other permission bits before it is opened. Every
 * failure returns an empty string and sets *why.
 */
#include "cli/DeliveryPassword.h"

#include "cli/SiteLogin.h"

#include <QFile>
#include <QFileInfo>

QString deliveryPassword(const QString &passwordFile, QString *why)
{
    if (passwordFile.isEmpty()) {
        const QByteArray env = qgetenv("TARN_DELIVERY_PASSWORD");
        // An empty variable counts as unset and falls through to the terminal.
        if (!env.isEmpty())
            return QString::fromUtf8(env);
        QString typed;
        // An empty typed answer is treated the same as a failed prompt.
        if (askPasswordOnTerminal(
                QStringLiteral("配送人員的密碼 (the delivery password): "), &typed)
            && !typed.isEmpty())
            return typed;
        *why = QStringLiteral("需要配送密碼: TARN_DELIVERY_PASSWORD、--password-file 或終端機 "
                              "(the delivery password: TARN_DELIVERY_PASSWORD, --password-file "
                              "or a terminal)");
        return {};
    }
    const QFileInfo info(passwordFile);
    if (!info.isFile()) {
        *why = QStringLiteral("密碼檔不存在 (no such password file): %1").arg(passwordFile);
        return {};
    }
    // Any group or other bit, execute included, refuses the file. So mode 600 or 400 passes, while
    // 640 or 700 passes only when no group or other bit is set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    if (info.permissions() & others) {
        *why = QStringLiteral("密碼檔只能由擁有者讀取 (chmod 600) (the password file must be "
                              "readable by its owner only): %1")
                   .arg(passwordFile);
        return {};
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("密碼檔無法讀取 (cannot read the password file): %1")
                   .arg(passwordFile);
        return {};
    }
    QByteArray line = file.readLine();
    // Every trailing CR and LF is stripped, so a line ending "pw\r\n" gives "pw".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    // The raw bytes are zeroed once they have been copied into the QString.
    line.fill('\0');
    // An empty first line, or a file holding only a newline, returns empty with why set.
    if (password.isEmpty())
        *why = QStringLiteral("密碼檔是空的 (the password file is empty)");
    return password;
}
