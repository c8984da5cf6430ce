#pragma once

#include "cli/ChartCommand.h"

// tarn-promo timeline: a product's promotions over the years, as text, JSON or a picture.
class TimelineCommand : public ChartCommand
{
public:
    using ChartCommand::ChartCommand;
    int run() override;
};
