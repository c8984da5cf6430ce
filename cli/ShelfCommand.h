#pragma once

#include "cli/Command.h"

#include "tags/TagLayout.h"

#include <optional>

// What tarn-promo's shelf commands share (tags due, hung, print and calibrate, each a
// class of its own): the day they are for, the printer's shift, the shop's label stocks.
class ShelfCommand : public Command
{
public:
    using Command::Command;

    // The shop's own label stocks (LabelStocks.dat beside Vantor.dat), read once; what
    // is wrong with a line is said on err.
    static void loadSiteStocks(const QString &siteDir, QTextStream &err);

protected:
    // --date, tomorrow when not given; "" (and the message) when it is no day.
    QString day();
    // --offset-mm, else the shift kept for the printer and stock; nullopt (and the
    // message) when it is not a shift or pushes the tags off the page.
    std::optional<TagShift> shift(const TagLayout &layout, const QString &printer);
    // --printer or --output, exactly one of them (false, and the message, otherwise).
    bool printerOrOutput(QString *printer, QString *output) const;
    // The stocks' names, for the messages that list them.
    static QStringList stockNames();
};
