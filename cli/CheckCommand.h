#pragma once

#include "cli/Command.h"

// tarn-promo check: every item of a bill checked (the window's F11).
class CheckCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
