#pragma once

#include "cli/Command.h"

// tarn-promo import: a buyer's sheet into a bill or a period, planned, then written all or nothing
// (--dry-run: planned only).
class ImportCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
