#pragma once

#include "cli/Command.h"

#include "charts/ChartFile.h"
#include "schedule/ProductTimeline.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <vector>

// What tarn-promo's pictures of the promotions share (calendar, timeline, prices):
// --output written as a picture, a product's timeline read, and the JSON and text of
// deals and packs. Exit status: calendar 1 when two bills of the range share a running
// product on overlapping days, prices 1 when more than one bill is in effect; 2 usage; 3
// no such product, no connection, or a picture that cannot be written (the old file kept).
class ChartCommand : public Command
{
public:
    using Command::Command;

protected:
    // --output's kind checked; false (and the message) when it names no picture.
    bool outputUsable(const QString &command) const;
    // Writes the picture --output names, when it names one; false (and the message) when
    // it cannot be written.
    bool writeOutput(const QString &title, const ChartPaint &paint) const;
    // The product's timeline on the site's database; nullopt (and the message) when no
    // product has that code.
    std::optional<ProductTimeline> readTimeline(const QString &product) const;

    static QJsonArray dealsJson(const std::vector<TimelineDeal> &deals);
    static QJsonObject packJson(const TimelinePack &p);
    static QJsonArray packsJson(const std::vector<TimelinePack> &packs);
    static QString dealsText(const std::vector<TimelineDeal> &deals);
};
