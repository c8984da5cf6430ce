#pragma once

#include "cli/Command.h"

// tarn-promo export: a bill as a sheet the import reads back (XLSX or CSV).
class ExportCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
