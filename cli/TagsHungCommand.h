#pragma once

#include "cli/ShelfCommand.h"

// tarn-promo tags hung: tags marked hung or taken down by code (ShelfMark), given or one a line on
// standard input. Exit 0 every code done, 1 a code not on the list (or not printed, or no product).
class TagsHungCommand : public ShelfCommand
{
public:
    using ShelfCommand::ShelfCommand;
    int run() override;
};
