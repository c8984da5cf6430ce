#pragma once

#include "cli/ShelfCommand.h"

// tarn-promo tags print: the day's tags with the list of take-downs, to a PDF or a printer, on
// record once the file is written or the job accepted. Exit 0 done (or nothing to print), 2 usage,
// 3 a file, the database or the printer failed: nothing recorded then.
class TagsPrintCommand : public ShelfCommand
{
public:
    using ShelfCommand::ShelfCommand;
    int run() override;
};
