#pragma once

#include "cli/ChartCommand.h"

// tarn-promo calendar: the bills of a range, their items and the running products they share, as
// text, JSON or a picture.
class CalendarCommand : public ChartCommand
{
public:
    using ChartCommand::ChartCommand;
    int run() override;
};
