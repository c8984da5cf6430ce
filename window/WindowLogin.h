#pragma once

#include "db/ConnectionParams.h"

#include <QString>

class QWidget;

// The window's login. A connection file that gives a Password (a shop's owner login, as
// before) logs in with it: nothing is asked. Without one, "登入" (LoginDialog) asks for
// the person's name (the last one used on this workstation, from the user's settings
// file "Login.ini") and password; once the engine lets the person in, with the role
// granted (openWithGrantedRole), every connection of the process uses that login
// (ConnectionParams::setProcessLogin). Returns false when the tool is to end: Escape, or
// three refused tries.
bool logInToSite(
    const QString &connectionFile = defaultConnectionFile(), QWidget *parent = nullptr);

// The settings file that remembers the last name ("" when the system names no folder).
QString loginSettingsFile();
