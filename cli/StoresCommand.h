#pragma once

#include "cli/Command.h"

// tarn-promo stores [--bill ID] [--date D] [--password-file FILE] [--format text|json]: the
// chain's board (readChainBoard). Exit 0 everything delivered and matching, 1 something
// pending, late or not matching, 2 usage, 3 head office unreachable.
class StoresCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
