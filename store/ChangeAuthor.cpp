/*
 * Works out once, on first call, the account and host that a process's changes carry.
 */
#include "store/ChangeAuthor.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

const ChangeAuthor &ChangeAuthor::ofProcess()
{
    static const ChangeAuthor author = [] {
        ChangeAuthor a;
        if (const passwd *pw = getpwuid(geteuid()))
            a.osUser = QString::fromLocal8Bit(pw->pw_name);
        else
            a.osUser = QString::number(geteuid());
        a.workstation = QSysInfo::machineHostName();
        return a;
    }();
    return author;
}
