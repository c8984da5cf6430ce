#pragma once

#include "cli/ShelfCommand.h"

// tarn-promo tags calibrate: a page of the stock's outlines to calibrate a printer; a shift given
// to a printer is kept for it and the stock.
class TagsCalibrateCommand : public ShelfCommand
{
public:
    using ShelfCommand::ShelfCommand;
    int run() override;
};
