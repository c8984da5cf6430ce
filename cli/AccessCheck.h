#pragma once

#include "cli/CommandOptions.h"

#include <QString>

// What the logged-in person may not do, said by tarn-promo before it writes anything
// (exit 4), as the engine would refuse it anyway: an import or a roll-forward (not
// --dry-run) and a stop or resume of more than one item need a buyer; undoing another
// person's change (not --dry-run) a manager; staff commands the owner or SYSDBA.
// Returns the message, empty when the command may run. Connects only for those commands.
QString refusalBeforeWrite(
    const QString &command, const CommandLineOptions &options, const QString &siteDir);

class SqlConnection;

// What tarn-promo status says of the login: who is connected and as what, and warnings:
// the connection file holds a password and other accounts may read it; the connection to
// a server is not encrypted (the engine's WIRE_ENCRYPTED). Each a line; warnings begin
// with "警告".
QStringList accessStatusLines(SqlConnection &connection, const QString &connectionFile);
