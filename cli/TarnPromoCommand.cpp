/*
 * Dispatches a command line to one subcommand. The line is parsed first, and help, completion and
 * usage text are written directly. Otherwise the command name is looked up in a table of factories
 * that build each command from the streams, site folder, options and arguments. Before the command
 * runs, the login user is set from --user and an access check may refuse the command. A DbError
 * escaping the check or the command maps to Refused for missing rights, or else to Failed.
 */
#include "cli/TarnPromoCommand.h"

#include "cli/AccessCheck.h"
#include "cli/BillStopCommand.h"
#include "cli/CalendarCommand.h"
#include "cli/CheckCommand.h"
#include "cli/DigestCommand.h"
#include "cli/CommandLine.h"
#include "cli/ExportCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/ImportCommand.h"
#include "cli/PricesCommand.h"
#include "cli/ReadCommand.h"
#include "cli/RollCommand.h"
#include "cli/SiteLogin.h"
#include "cli/StaffCommand.h"
#include "cli/StoreCommand.h"
#include "cli/StoresCommand.h"
#include "cli/PublishCommand.h"
#include "cli/DeliverCommand.h"
#include "cli/StatusCommand.h"
#include "cli/TagsCalibrateCommand.h"
#include "cli/TagsCommand.h"
#include "cli/TagsDueCommand.h"
#include "cli/TagsHungCommand.h"
#include "cli/TagsPrintCommand.h"
#include "cli/TimelineCommand.h"
#include "cli/UndoCommand.h"
#include "cli/UpgradeCommand.h"
#include "cli/WatchCommand.h"

#include "access/AccessRights.h"

#include "db/DbError.h"
#include "db/EngineRefusal.h"

#include <QTextStream>

namespace {

using Factory = std::unique_ptr<Command> (*)(QTextStream &, QTextStream &, const CommandLine &);

// Generic factory for commands whose constructors all take the same five values from the parsed
// line.
template<typename C>
std::unique_ptr<Command> make(QTextStream &out, QTextStream &err, const CommandLine &line)
{
    return std::make_unique<C>(out, err, line.siteDir, line.options, line.arguments);
}

// stop and resume share BillStopCommand and differ only by the compile-time flag; this constructor
// is given no positional arguments.
template<bool stop>
std::unique_ptr<Command> makeBillStop(QTextStream &out, QTextStream &err, const CommandLine &line)
{
    return std::make_unique<BillStopCommand>(out, err, line.siteDir, line.options, stop);
}

// Every command by the name CommandTable declares it with.
const std::pair<const char *, Factory> kCommands[] = {
    { "staff", make<StaffCommand> },
    { "store", make<StoreCommand> },
    { "publish", make<PublishCommand> },
    { "deliver", make<DeliverCommand> },
    { "stores", make<StoresCommand> },
    { "read", make<ReadCommand> },
    { "status", make<StatusCommand> },
    { "upgrade", make<UpgradeCommand> },
    { "history", make<HistoryCommand> },
    { "tags", make<TagsCommand> },
    { "tags due", make<TagsDueCommand> },
    { "tags hung", make<TagsHungCommand> },
    { "tags print", make<TagsPrintCommand> },
    { "tags calibrate", make<TagsCalibrateCommand> },
    { "digest", make<DigestCommand> },
    { "check", make<CheckCommand> },
    { "watch", make<WatchCommand> },
    { "calendar", make<CalendarCommand> },
    { "timeline", make<TimelineCommand> },
    { "prices", make<PricesCommand> },
    { "undo", make<UndoCommand> },
    { "stop", makeBillStop<true> },
    { "resume", makeBillStop<false> },
    { "import", make<ImportCommand> },
    { "export", make<ExportCommand> },
    { "roll", make<RollCommand> },
};

} // namespace

TarnPromoCommand::TarnPromoCommand(QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
{ }

int TarnPromoCommand::run(const QStringList &arguments)
{
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Completion:
        m_out << line.text;
        m_out.flush();
        return int(ExitStatus::Done);
    case CommandLine::Action::Usage:
        // Usage text goes to err and exits Usage; only help and completion output is flushed here.
        m_err << line.text;
        return int(ExitStatus::Usage);
    case CommandLine::Action::Run:
        break;
    }
    // A parsed line may still name no known command, which is reported as Usage.
    const std::unique_ptr<Command> command = commandOf(line);
    if (!command) {
        m_err << "不明的指令 (unknown command) " << line.command << "\n";
        return int(ExitStatus::Usage);
    }
    // The user is set before the access check and the command, so both of them see it; without
    // --user an empty name is passed.
    setSiteLoginUser(line.options.value(QStringLiteral("user")).value(0));
    try {
        // The check sits inside the try, so a DbError it throws is mapped the same way as one from
        // the command.
        const QString refused = refusalBeforeWrite(line.command, line.options, line.siteDir);
        if (!refused.isEmpty()) {
            m_err << refused << "\n";
            return int(ExitStatus::Refused);
        }
        return command->run();
    } catch (const DbError &e) {
        // Rights refusals are told apart from other database errors and exit Refused (4) rather
        // than Failed (3).
        if (isRightsRefusal(e)) {
            m_err << insufficientRightsText() << ": " << refusalText(e) << "\n";
            return int(ExitStatus::Refused);
        }
        const EngineRefusal refusal = EngineRefusal::of(e);
        // With no engine detail, the raw message is printed under a generic database-error
        // heading.
        if (refusal.detail().isEmpty()) {
            m_err << "資料庫錯誤 (database error): " << e.message() << "\n";
        } else {
            // The window's sentence, then the engine's own lines indented under it.
            m_err << refusal.text() << "\n";
            // Each detail line is indented two spaces. For example, a detail of "a\nb" gives two
            // indented lines under the sentence.
            for (const QString &line : refusal.detail().split(QLatin1Char('\n')))
                m_err << "  " << line << "\n";
        }
        return int(ExitStatus::Failed);
    }
}

std::unique_ptr<Command> TarnPromoCommand::commandOf(const CommandLine &line) const
{
    // Lookup is a linear scan by exact name, so a multiword entry such as "tags due" must match
    // line.command as the parser forms it. The first match wins, and no match gives null.
    for (const auto &[name, make] : kCommands)
        if (line.command == QLatin1String(name))
            return make(m_out, m_err, line);
    return nullptr;
}
