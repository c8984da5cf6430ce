#pragma once

#include "cli/Command.h"

// tarn-promo upgrade: applies the missing schema steps, one transaction each.
class UpgradeCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
