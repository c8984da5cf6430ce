#pragma once

#include "cli/ChartCommand.h"

// tarn-promo prices: what is in effect for a product on a day, and the cheapest way to buy N units.
class PricesCommand : public ChartCommand
{
public:
    using ChartCommand::ChartCommand;
    int run() override;
};
