#pragma once

#include "cli/Command.h"

// tarn-promo roll: a bill copied to a new period, planned, then written all or nothing.
class RollCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
