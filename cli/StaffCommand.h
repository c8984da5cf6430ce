#pragma once

#include "cli/Command.h"

// tarn-promo staff: the shop's people (StaffAccounts), for SYSDBA or the database's owner.
//   staff add NAME --role clerk|buyer|manager [--full-name TEXT] [--password-stdin]
//   staff list [--format text|json]
//   staff role NAME clerk|buyer|manager
//   staff password NAME [--password-stdin]
//   staff remove NAME
// A new password is asked twice on the terminal without echo, or read as one line from
// standard input with --password-stdin; it is never an option's value. Exit 0 done, 2
// usage (a name or password refused before anything ran), 3 the engine refused.
class StaffCommand : public Command
{
public:
    using Command::Command;
    int run() override;

private:
    // The new password, "" (and the message) when there is none.
    QString newPassword(const QString &user);
};
