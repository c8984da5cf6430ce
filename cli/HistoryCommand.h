#pragma once

#include "cli/Command.h"

// tarn-promo history: the changes of a bill, newest first, as text, JSON or CSV.
class HistoryCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
