#pragma once

#include "cli/Command.h"

// tarn-promo status: the database's schema additions and the site's bill prefix.
class StatusCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
