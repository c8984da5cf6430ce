#pragma once

#include "cli/Command.h"

// tarn-promo publish --bill ID (--all | --group G ... | --store CODE ...) [--local stop|none]
// [--format text|json]: whom a head-office bill is for and what a store may change of it,
// and its version as it stands (BillVersions::publish). Exit 0 done, 2 refused (nothing
// written), 3 the database refused.
class PublishCommand : public Command
{
public:
    using Command::Command;
    int run() override;
};
