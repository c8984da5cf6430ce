#pragma once

#include "cli/Command.h"

// tarn-promo read: a sheet's rows as the import reads them, as text or JSON.
class ReadCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
