#pragma once

#include <QString>

// Who tarn-promo connects as. Without --user the connection file's User_Name and Password
// hold (a shop's owner login, as before). With --user NAME, or when the file names a
// server and gives no Password, the password comes from the environment variable
// ISC_PASSWORD (the engine's own convention) or is asked on the terminal without echo;
// never from an option. It is asked once per run and kept in memory only.

// --user, empty for the file's own user.
void setSiteLoginUser(const QString &user);
const QString &siteLoginUser();

// The password to connect with: ISC_PASSWORD, else asked on the terminal without echo;
// empty with *why set when neither is there.
QString siteLoginPassword(const QString &user, QString *why);

// Reads a line from the controlling terminal with echo off (false without a terminal).
bool askPasswordOnTerminal(const QString &prompt, QString *typed);
