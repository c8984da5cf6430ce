#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "tags/TagLayout.h"

#include <optional>

class QTextStream;

// tarn-promo tags due, tags hung and tags print: the shelf's work of a day (ShelfDay),
// marking tags hung or taken down by code (ShelfMark), and printing the day's tags with
// the list of take-downs, on record as printed once the file is written.
class ShelfCommand
{
public:
    ShelfCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const QHash<QString, QStringList> &options, const QStringList &arguments);

    // Exit 0 nothing due, 1 something due, 2 usage, 3 no connection or no upgrade.
    int due();
    // Exit 0 every code done, 1 a code not on the list (or not printed, or no product).
    int hung();
    // Exit 0 done (or nothing to print), 2 usage, 3 a file, the database or the printer
    // failed: nothing recorded then.
    int print();
    // A page of the stock's outlines to calibrate a printer; a shift given to a printer
    // is kept for it and the stock.
    int calibrate();

    // The shop's own label stocks (LabelStocks.dat beside Vantor.dat), read once; what
    // is wrong with a line is said on err.
    static void loadSiteStocks(const QString &siteDir, QTextStream &err);

private:
    // --date, tomorrow when not given; "" (and the message) when it is no day.
    QString day();
    // --offset-mm, else the shift kept for the printer and stock; nullopt (and the
    // message) when it is not a shift or pushes the tags off the page.
    std::optional<TagShift> shift(const TagLayout &layout, const QString &printer);

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    QHash<QString, QStringList> m_options;
    QStringList m_arguments;
};
