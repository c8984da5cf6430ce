#pragma once

#include "cli/ShelfCommand.h"

// tarn-promo tags due: the shelf's work of a day (ShelfDay), by place. Exit 0 nothing due, 1
// something due, 2 usage, 3 no connection or no upgrade.
class TagsDueCommand : public ShelfCommand
{
public:
    using ShelfCommand::ShelfCommand;
    int run() override;
};
