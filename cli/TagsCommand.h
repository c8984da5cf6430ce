#pragma once

#include "cli/Command.h"

// tarn-promo tags: the shelf tags of a bill (or a period) as a PDF, all or those changed since
// their last print.
class TagsCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
