#pragma once

#include <QString>

// Who makes the changes of this process: the operating system's account of the process
// (not an environment variable), and the host name.
struct ChangeAuthor
{
    QString osUser;
    QString workstation;

    static const ChangeAuthor &ofProcess();
};
