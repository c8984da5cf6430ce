#pragma once

#include "cli/Command.h"

// tarn-promo stop and resume: every running item of a bill stopped, or every stopped one
// resumed (--product: only these), as one change. Exit 1 when a product named is not in
// the bill.
class BillStopCommand : public Command
{
public:
    BillStopCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const CommandLineOptions &options, bool stop);
    int run() override;

private:
    bool m_stop;
};
