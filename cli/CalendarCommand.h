#pragma once

#include "cli/CommandOptions.h"

#include "charts/ChartFile.h"

#include "promo/ProductTimeline.h"

#include <QString>

#include <optional>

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
    // Writes the picture --output names, when it names one; false (and the message) when
    // it cannot be written.
    bool writeOutput(const QString &title, const ChartPaint &paint) const;
    // The product's timeline on the site's database; nullopt (and the message) when no
    // product has that code.
    std::optional<ProductTimeline> readTimeline(const QString &product) const;

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    CommandLineOptions m_options;
};
