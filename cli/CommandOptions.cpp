/*
 * Turns the parsed option hash into values that several commands share. On a bad value, each
 * helper writes a two-language message to err and returns nothing (billOf returns "").
 * billOrPeriod checks which of the two was chosen and checks the dates. billOf then resolves that
 * choice against the database, so it expects the output of billOrPeriod.
 */
#include "cli/CommandOptions.h"

#include "item/Period.h"
#include "item/PeriodBill.h"

#include "db/SqlQuery.h"

#include <QTextStream>

std::optional<QString> formatOption(
    const CommandLineOptions &options, const QStringList &allowed, QTextStream &err)
{
    // When --format is absent, the first allowed value is used, so allowed must not be empty. The
    // value is checked against this list, not against the table's choices.
    const QString format = options.value(QStringLiteral("format"), { allowed.first() }).value(0);
    if (allowed.contains(format))
        return format;
    // "text 或 json", "text、json 或 csv"; "text or json", "text, json or csv".
    const QStringList head = allowed.mid(0, allowed.size() - 1);
    err << "--format 只能是 " << head.join(QStringLiteral("、")) << " 或 " << allowed.last()
        << " (--format is " << head.join(QStringLiteral(", ")) << " or " << allowed.last() << ")\n";
    return std::nullopt;
}

std::optional<BillOrPeriod> billOrPeriod(const CommandLineOptions &options, QTextStream &err)
{
    // Giving both options, or neither, produces the same pair of flags and is rejected.
    const bool byBill = options.contains(QStringLiteral("bill"));
    const bool byPeriod = options.contains(QStringLiteral("period"));
    if (byBill == byPeriod) {
        err << "請指定 --bill 或 --period 其中之一 (give --bill or --period)\n";
        return std::nullopt;
    }
    const QStringList period = options.value(QStringLiteral("period"));
    // The dates are checked only when --period was chosen. The problem text from periodProblem is
    // written, followed by an English hint.
    if (const std::optional<QString> problem
        = byPeriod ? periodProblem(period.value(0), period.value(1)) : std::nullopt) {
        err << *problem << " (--period: dates as YYYY/MM/DD, the start not after the end)\n";
        return std::nullopt;
    }
    // The unused fields stay empty: a bill leaves start and end empty, and a period leaves bill
    // empty.
    return BillOrPeriod { options.value(QStringLiteral("bill")).value(0), period.value(0),
        period.value(1) };
}

QString billOf(SqlConnection &connection, const BillOrPeriod &target, QTextStream &err)
{
    // A given bill number is returned as is, without being looked up.
    if (!target.bill.isEmpty())
        return target.bill;
    SqlQuery q(&connection);
    // An empty result means the period has no bill. The message is written, and the caller must
    // test the result for an empty string.
    const QString bill = periodBillNumber(q, target.start, target.end);
    if (bill.isEmpty())
        err << "促銷檔期未存在 (no bill of the period " << target.start << " - " << target.end
            << ")\n";
    return bill;
}

std::optional<SheetReadOptions> sheetReadOptions(
    const CommandLineOptions &options, QTextStream &err)
{
    SheetReadOptions read;
    read.sheet = options.value(QStringLiteral("sheet")).value(0);
    read.encoding = options.value(QStringLiteral("encoding")).value(0);
    if (options.contains(QStringLiteral("separator"))) {
        const QString given = options.value(QStringLiteral("separator")).value(0);
        // "\\t" here is the backslash and "t" typed as two characters, as they arrive from a
        // shell.
        if (given == QLatin1String("tab") || given == QLatin1String("\\t"))
            read.separator = QLatin1Char('\t');
        else if (given.size() == 1 && given != QLatin1String("\"") && given != QLatin1String("\n")
            && given != QLatin1String("\r"))
            read.separator = given[0];
        else {
            err << "--separator 只能是一個字元, 例如 , ; 或 tab (--separator is one character: , ; "
                   "or tab)\n";
            return std::nullopt;
        }
    }
    // A sheet or encoding that was not given stays empty. The separator keeps the reader's default
    // unless it was set above.
    return read;
}
