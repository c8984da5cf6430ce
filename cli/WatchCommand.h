#pragma once

#include "cli/Command.h"

struct ChangeSummary;

// tarn-promo watch: waits on the database server for committed changes (the engine's
// events, no polling) and prints one line per change as it happens (JSON lines with
// --format json), until SIGINT or SIGTERM (exit 0) or --count changes. On a database
// file the embedded engine opens, or one without the history, nothing can be watched
// (exit 3).
class WatchCommand : public Command
{
public:
    using Command::Command;
    int run() override;

private:
    void print(const ChangeSummary &change, bool json);
};
