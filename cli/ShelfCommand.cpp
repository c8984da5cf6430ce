/*
 * Holds what the shelf-tag commands share. That is the day the tags are for, the printer's shift
 * chosen and checked for a label stock, the rule of exactly one of printer or output file, and the
 * shop's own label stocks loaded once per process.
 */
#include "cli/ShelfCommand.h"

#include "cli/SiteConnection.h"

#include "item/ItemChecks.h"
#include "item/Period.h"

#include "tags/TagCalibration.h"
#include "tags/TagOffsets.h"

#include "db/Conversions.h"

// Every stock's name, the site's too.
QStringList ShelfCommand::stockNames()
{
    QStringList names;
    for (const TagLayout &l : tagLayouts())
        names << l.nameText();
    return names;
}

std::optional<TagShift> ShelfCommand::shift(const TagLayout &layout, const QString &printer)
{
    TagShift s;
    // --offset-mm takes precedence over the shift kept for the printer and stock; with neither, a
    // default TagShift is used. Whatever its source, shiftProblem checks the shift against the
    // layout, so a stored shift can still be refused.
    const QString given = m_options.value(QStringLiteral("offset-mm")).value(0);
    if (!given.isEmpty()) {
        QString problem;
        const std::optional<TagShift> parsed = TagCalibration::parseShift(given, &problem);
        if (!parsed) {
            m_err << problem << "\n";
            return std::nullopt;
        }
        s = *parsed;
    } else if (!printer.isEmpty()) {
        s = TagOffsets::read(printer, layout.nameText());
    }
    const QString problem = TagCalibration::shiftProblem(layout, s);
    if (!problem.isEmpty()) {
        m_err << problem << "\n";
        return std::nullopt;
    }
    return s;
}

void ShelfCommand::loadSiteStocks(const QString &siteDir, QTextStream &err)
{
    // The flag is static, so a second call returns at once, even with another siteDir. Problems in
    // the file are printed but do not stop the run.
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (const QString &problem :
        loadSiteTagLayouts(siteFolder(siteDir) + QStringLiteral("LabelStocks.dat")))
        err << problem << "\n";
}

QString ShelfCommand::day()
{
    const QString given = m_options.value(QStringLiteral("date")).value(0);
    // Without --date the day is tomorrow's, one day after the current date.
    if (given.isEmpty())
        return dayText(QDate::currentDate().addDays(1));
    if (!isCompleteDate(given)) {
        m_err << badDateMessage() << " (--date YYYY/MM/DD)\n";
        return {};
    }
    return given;
}

bool ShelfCommand::printerOrOutput(QString *printer, QString *output) const
{
    *output = option("output");
    *printer = option("printer");
    // Exactly one must be given, so both empty or both set fail this test.
    if (output->isEmpty() != printer->isEmpty())
        return true;
    m_err << "請指定 --printer 印表機 或 --output 檔案.pdf 其中之一 (give --printer NAME "
             "or --output FILE.pdf)\n";
    return false;
}
