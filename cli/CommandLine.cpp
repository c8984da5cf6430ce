/*
 * Turns the words after the program name into one of four outcomes: run a command, show help,
 * print the completion script, or report a usage error. parse walks the words once, accepting
 * options anywhere and resolving each option's value count against the command named so far. It
 * also grows the command name while the next word makes a declared sub-command. After the walk it
 * checks, in order: completion, a missing command, an unknown command, options the command does
 * not take, and extra words. The first -h or --help ends the walk straight away.
 */
#include "cli/CommandLine.h"

#include "cli/BashCompletion.h"
#include "cli/CommandHelp.h"
#include "cli/CommandTable.h"

#include <algorithm>

namespace {

// Only these exact words count as help. "--help=x" goes through option handling, where no option
// named "help" exists, so it is reported as an unknown argument.
bool isHelp(const QString &word)
{
    return word == QLatin1String("-h") || word == QLatin1String("--help");
}

QString unknownArgument(const QString &word)
{
    return QStringLiteral("不明的參數 (unknown argument): %1\n請執行 tarn-promo --help\n")
        .arg(word);
}

// Every field other than action and text keeps its default: an empty command, empty options and no
// site folder.
CommandLine outcome(CommandLine::Action action, const QString &text)
{
    CommandLine line;
    line.action = action;
    line.text = text;
    return line;
}

// -h or --help at arguments[at]: the help of the command named before it, or else of
// the first word after it that is not an option or its value; the overview when that
// is no command.
CommandLine help(const QStringList &arguments, qsizetype at, QString command)
{
    // The loop runs only when no command was named before the help word, and stops at the first
    // plain word. The values of an option are skipped using the arity of the first declaration of
    // that name anywhere. A "--name=value" word already holds one value. An unknown option counts
    // as 0, so "--help --bill 7 check" skips "7" and shows check's page. "--help tags due" takes
    // only "tags" and shows the page of tags, listing its sub-commands.
    for (qsizetype i = at + 1; command.isEmpty() && i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word.startsWith(QLatin1String("--"))) {
            const QString name = word.mid(2).section(QLatin1Char('='), 0, 0);
            const int arity = std::max(0, CommandTable::arity(name));
            i += word.contains(QLatin1Char('=')) ? std::max(0, arity - 1) : arity;
        } else if (!word.startsWith(QLatin1Char('-')))
            command = word;
    }
    // An empty or undeclared name falls back to the overview page.
    const CommandDeclaration *declared = CommandTable::command(command);
    return outcome(
        CommandLine::Action::Help, declared ? CommandHelp::of(*declared) : CommandHelp::text());
}

// Whether the command's option of that name adds up when given again.
bool repeats(const QString &command, const QString &name)
{
    // Returns false when the command or the option is not declared. A global option given twice is
    // therefore replaced rather than added up.
    const CommandDeclaration *declared = CommandTable::command(command);
    const OptionDeclaration *o = declared ? declared->option(name) : nullptr;
    return o && o->repeats;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    using enum Action;
    QString command;
    QStringList given; // the options' names in the order given
    CommandLineOptions options;
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (isHelp(a))
            return help(arguments, i, command);
        if (a.startsWith(QLatin1String("--"))) {
            // Everything after the first '=' is kept as the value, so "--to=a=b" gives the value
            // "a=b".
            QString name = a.mid(2);
            QStringList values;
            if (name.contains(QLatin1Char('='))) {
                values << name.section(QLatin1Char('='), 1);
                name = name.section(QLatin1Char('='), 0, 0);
            }
            // Before the command is named, this is the arity of the first declaration of that name
            // in the table, global options first. An unknown name gives -1.
            const int arity = CommandTable::arity(name, command);
            if (arity < 0)
                return outcome(Usage, unknownArgument(a));
            // The following words are taken as values even when they start with "--", so "--bill
            // --dry-run" makes "--dry-run" the bill. With "--name=value" and an arity of 2, the
            // second value comes from the next word.
            while (values.size() < arity && i + 1 < arguments.size())
                values << arguments[++i];
            // This fails only when the words run out, or when "=" is given to a flag, which asks
            // for 0 values but has 1.
            if (values.size() != arity)
                return outcome(Usage,
                    QStringLiteral("--%1 需要 %2 個值 (needs %2 value(s))\n")
                        .arg(name, QString::number(arity)));
            // Values add up only when the command named so far declares the option as repeating.
            // Two copies given before the command replace each other, while a later copy after the
            // command is added to an earlier one.
            if (options.contains(name) && repeats(command, name))
                options[name] += values;
            else
                options.insert(name, values);
            // Each name is kept once, at the position where it was last given.
            given.removeAll(name);
            given << name;
            continue;
        }
        // "-" alone is a word: standard input.
        if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-"))
            return outcome(Usage, unknownArgument(a));
        // The first plain word is the command. A later word extends it, as in "tags due", only
        // while no plain words have been collected and the joined name is declared. "tags x"
        // leaves "x" as a word, which tags then rejects as an unknown argument.
        if (command.isEmpty())
            command = a;
        else if (words.isEmpty() && CommandTable::command(command + QLatin1Char(' ') + a))
            command += QLatin1Char(' ') + a; // a command's own commands: "tags due"
        else
            words << a;
    }

    // This is checked before the command, so "--completion bash" works with no command at all. The
    // value cannot be missing, because the arity check already demanded one.
    if (options.contains(QStringLiteral("completion"))) {
        const QString shell = options.value(QStringLiteral("completion")).value(0);
        if (shell != QLatin1String("bash"))
            return outcome(Usage,
                QStringLiteral("--completion 只能是 bash (--completion is bash, not %1)\n")
                    .arg(shell));
        return outcome(Completion, BashCompletion::script());
    }
    if (command.isEmpty())
        return outcome(
            Usage, QStringLiteral("請指定指令 (a command is needed)\n\n") + CommandHelp::text());
    const CommandDeclaration *declared = CommandTable::command(command);
    if (!declared)
        return outcome(Usage,
            QStringLiteral("不明的指令 (unknown command): %1\n請執行 tarn-promo --help\n")
                .arg(command));
    // Each name given must be a global option or one that the final command declares. A name a
    // different command declares passes the arity step but fails here.
    for (const QString &name : given) {
        if (!CommandTable::globalOption(name) && !declared->option(name))
            return outcome(
                Usage, QStringLiteral("%1 不接受 --%2 (%1 takes no --%2)\n").arg(command, name));
    }
    // Only the commands that read a file take a word after the command: that file.
    if (!declared->file.isEmpty() && words.size() > declared->words)
        return outcome(Usage, QStringLiteral("%1 需要一個檔案 (%1 takes one FILE)\n").arg(command));
    // A command without a file takes no words at all, and the first extra word is the one
    // reported.
    if (declared->file.isEmpty() && !words.isEmpty())
        return outcome(Usage, unknownArgument(words.first()));

    CommandLine line = outcome(Run, {});
    line.command = command;
    line.options = options;
    line.arguments = words;
    // Only the first value counts, and the field is left empty when --site-dir was not given.
    line.siteDir = options.value(QStringLiteral("site-dir")).value(0);
    return line;
}
