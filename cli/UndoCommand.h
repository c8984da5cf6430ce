#pragma once

#include "cli/Command.h"

// tarn-promo undo: a change of the history taken back. Exit 0 every item undone, 1 some skipped
// (the others written), 2 usage, 3 nothing written (no such change, already undone, no connection,
// the database not upgraded, refused by the database).
class UndoCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
