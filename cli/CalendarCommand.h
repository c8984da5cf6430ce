#pragma once

#include "cli/CommandOptions.h"

#include <QString>

class QTextStream;

// tarn-promo's pictures of the promotions: calendar (the bills of a range), timeline (a
// product's promotions over the years) and prices (what is in effect on a day). Exit
// status: calendar 1 when two bills of the range share a running product on
// overlapping days, prices 1 when more than one bill is in effect; 2 usage; 3 no such
// product, no connection, or a picture that cannot be written (the old file kept).
class CalendarCommand
{
public:
    CalendarCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const CommandLineOptions &options);

    int calendar();
    int timeline();
    int prices();

private:
    QString value(const char *name) const;
    // --output's kind checked; false (and the message) when it names no picture.
    bool outputUsable(const QString &command) const;

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    CommandLineOptions m_options;
};
