/*
 * Keeps the --user name and the password for one run in file-level state. The password is read
 * from ISC_PASSWORD or from the controlling terminal with echo turned off.
 */
#include "cli/SiteLogin.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// g_passwordKnown tells a password already obtained, which may be empty, apart from one not yet
// asked for.
QString g_user;
QString g_password;
bool g_passwordKnown = false;

} // namespace

void setSiteLoginUser(const QString &user)
{
    // Changing the user forgets any password obtained for the previous one.
    g_user = user.trimmed();
    g_password.clear();
    g_passwordKnown = false;
}

const QString &siteLoginUser()
{
    return g_user;
}

QString siteLoginPassword(const QString &user, QString *why)
{
    if (g_passwordKnown)
        return g_password;
    // ISC_PASSWORD counts whenever it is set, even if it is empty.
    if (qEnvironmentVariableIsSet("ISC_PASSWORD")) {
        g_password = qEnvironmentVariable("ISC_PASSWORD");
    } else if (!askPasswordOnTerminal(
                   QStringLiteral("%1 的密碼 (password): ").arg(user), &g_password)) {
        *why = QStringLiteral("需要密碼: 請設定 ISC_PASSWORD 或在終端機執行 (a password is "
                              "needed: set ISC_PASSWORD or run it on a terminal)");
        // g_passwordKnown stays false here, so a later call tries again.
        return {};
    }
    g_passwordKnown = true;
    return g_password;
}

bool askPasswordOnTerminal(const QString &prompt, QString *typed)
{
    // /dev/tty is the controlling terminal, so the prompt works even when standard input or output
    // is redirected.
    FILE *tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return false;
    const int fd = fileno(tty);
    termios saved {};
    // If the device is not a terminal, echo cannot be turned off. A line is still read, but the
    // function returns false.
    const bool terminal = tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards any input typed before the prompt.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    QByteArray line;
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line += char(c);
    if (terminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The Enter key was not echoed, so the newline is written here.
    std::fputs("\n", tty);
    std::fclose(tty);
    if (line.endsWith('\r'))
        line.chop(1);
    *typed = QString::fromLocal8Bit(line);
    // The byte buffer is zeroed once it has been converted.
    line.fill('\0');
    return terminal;
}
