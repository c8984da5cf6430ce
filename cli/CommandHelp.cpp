/*
 * Builds the help pages from the command table: the overview of every command, the page of one
 * command, and the wrapped synopsis line that both pages use. Each option is shown as its words,
 * such as "--period START END", followed by its Chinese help and its English help on the line
 * below, all aligned on one column. Commands are listed through commandLines, which uses synopsis
 * for any command that takes a file or options. Both pages end with the global options and the
 * shared exit status text.
 */
#include "cli/CommandHelp.h"

#include "cli/CommandTable.h"

#include <algorithm>

namespace {

// With the indent "  ", a name is padded to 11 characters, so the first summary line starts at
// column 13. Every later summary line is indented by 13 spaces, which lines it up under the first.
constexpr int summaryColumn = 13; // where a command's lines start in the overview

// A flag (arity 0) shows only "--dry-run". An option with values adds its value name, so period
// gives "--period START END". For a choice, the value name is the joined choices, so format gives
// "--format text|json".
QString optionWords(const OptionDeclaration &o)
{
    QString words = QStringLiteral("--") + o.name;
    if (o.arity > 0)
        words += QLatin1Char(' ') + o.valueName;
    return words;
}

// "  --name VALUES    Chinese line" and the English line under it.
struct OptionLine
{
    QString words;
    QString helpZh;
    QString helpEn;
};

// The help column is the widest words plus 4. For the global lines, "--completion bash" is the
// widest at 17 characters, so the column is 21. Each entry's words are padded to 19 after two
// leading spaces, so the Chinese help starts at column 21 and the English line beneath is indented
// 21 spaces.
QString optionLines(const std::vector<OptionLine> &lines)
{
    qsizetype column = 0;
    for (const OptionLine &l : lines)
        column = std::max(column, l.words.size());
    column += 4; // two to the left, at least two to the right
    QString text;
    for (const OptionLine &l : lines) {
        text += QStringLiteral("  ") + l.words.leftJustified(column - 2) + l.helpZh
            + QLatin1Char('\n');
        text += QString(column, QLatin1Char(' ')) + l.helpEn + QLatin1Char('\n');
    }
    return text;
}

// The declared global options come first, in table order. The help words are added last because
// they are not in the option table: CommandLine::parse answers -h and --help before it looks
// anything up.
std::vector<OptionLine> globalLines()
{
    std::vector<OptionLine> lines;
    for (const OptionDeclaration &o : CommandTable::globalOptions())
        lines.push_back({ optionWords(o), o.helpZh, o.helpEn });
    lines.push_back(
        { QStringLiteral("-h, --help"), QStringLiteral("本說明"), QStringLiteral("this text") });
    return lines;
}

// Kept as UTF-8 bytes and converted with fromUtf8 where it is appended. Both text() and of() end
// with it.
const char *const exitStatusText
    = "結束碼 / exit status: 0 done; 1 done with findings or rejected rows;\n"
      "2 usage error; 3 a file, the connection or the database failed (nothing written);\n"
      "4 權限不足: the logged-in person may not do it (nothing written).\n";

} // namespace

// The words come in a fixed order: the name, the file placeholder, all OneOf options as one
// parenthesised alternative, then Required options bare, then Optional ones in brackets.
// Declaration order is kept within each group. Tags print therefore shows "(--printer NAME |
// --output FILE.pdf)" before its bracketed options.
QString CommandHelp::synopsis(const CommandDeclaration &command, const QString &prefix, int width)
{
    QStringList words { command.name };
    if (!command.file.isEmpty())
        words << command.file;
    QStringList oneOf;
    for (const OptionDeclaration &o : command.options)
        if (o.need == OptionNeed::OneOf)
            oneOf << optionWords(o);
    if (!oneOf.isEmpty())
        words << QLatin1Char('(') + oneOf.join(QStringLiteral(" | ")) + QLatin1Char(')');
    for (const OptionDeclaration &o : command.options)
        if (o.need == OptionNeed::Required)
            words << optionWords(o);
    for (const OptionDeclaration &o : command.options)
        if (o.need == OptionNeed::Optional)
            words << QLatin1Char('[') + optionWords(o) + QLatin1Char(']');

    // Continuation lines start under the first word after the name. With of()'s 13-character
    // prefix and "check", that is 13 + 5 + 1 = 19 spaces. A sub-command name such as "tags due"
    // counts in full.
    const QString continuation(prefix.size() + command.name.size() + 1, QLatin1Char(' '));
    QString text = prefix + words.first();
    qsizetype lineStart = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        // The test measures only the current line, from lineStart, which includes its continuation
        // spaces. A word too long for any line still gets a line of its own, so width is a target
        // rather than a hard bound.
        if (text.size() - lineStart + 1 + words[i].size() > width) {
            text += QLatin1Char('\n');
            lineStart = text.size();
            text += continuation + words[i];
        } else {
            text += QLatin1Char(' ') + words[i];
        }
    }
    return text + QLatin1Char('\n');
}

namespace {

// A command's line in a list of commands: its synopsis (or its name and first line when
// it takes nothing), then the rest of its lines under it.
QString commandLines(const CommandDeclaration &c, const QString &indent)
{
    // The name-only branch applies only to commands with neither options nor a file. takeFirst
    // works on a copy and needs a non-empty summary; every declared command has at least one line.
    // The loop below then prints the remaining lines.
    const QString summaryIndent(summaryColumn, QLatin1Char(' '));
    QStringList summary = c.summary;
    QString text;
    if (c.options.empty() && c.file.isEmpty()) {
        // Nothing to show but the name: the first line beside it.
        text += indent + c.name.leftJustified(summaryColumn - indent.size()) + summary.takeFirst()
            + QLatin1Char('\n');
    } else {
        text += CommandHelp::synopsis(c, indent);
    }
    for (const QString &line : summary)
        text += summaryIndent + line + QLatin1Char('\n');
    return text;
}

} // namespace

// Sub-commands appear here as entries of their own, with their full names such as "tags due",
// because the table holds them flat next to their parent.
QString CommandHelp::text()
{
    QString text = QStringLiteral(
        "用法: tarn-promo [--site-dir 資料夾] [--user 人員] 指令\n"
        "Usage: tarn-promo [--site-dir DIR] [--user NAME] COMMAND\n"
        "\n"
        "促銷價格維護的命令列工具, 與促銷視窗使用同一個資料庫。\n"
        "It reads \"dbxconnections.ini\" (section \"Quillon\") and \"Vantor.dat\" beside the\n"
        "executable, or in the folder given by --site-dir.\n"
        "\n"
        "指令 / commands:\n");
    for (const CommandDeclaration &c : CommandTable::commands())
        text += commandLines(c, QStringLiteral("  "));
    text += QStringLiteral("\n選項 / options:\n") + optionLines(globalLines())
        + QStringLiteral("\n每個指令的選項 / each command's options: tarn-promo 指令 --help\n\n")
        + QString::fromUtf8(exitStatusText);
    return text;
}

// The synopsis gets the full program prefix so that wrapped lines align under it. Summary lines
// are indented by two spaces.
QString CommandHelp::of(const CommandDeclaration &command)
{
    QString text = QStringLiteral("用法 / usage:\n")
        + synopsis(command, QStringLiteral("  tarn-promo ")) + QLatin1Char('\n');
    for (const QString &line : command.summary)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    // Only names one word deeper are listed, so "tags" lists "tags due", "tags hung", "tags print"
    // and "tags calibrate". A command with no such entries skips this block.
    const auto subCommands = CommandTable::subCommands(command.name);
    if (!subCommands.empty()) {
        text += QStringLiteral("\n子指令 / sub-commands:\n");
        for (const CommandDeclaration *c : subCommands)
            text += commandLines(*c, QStringLiteral("  "));
        text += QStringLiteral(
            "每個子指令的選項 / each one's options: tarn-promo %1 子指令 --help\n")
                    .arg(command.name);
    }
    // The command's own options and the global ones go into one list, so a single column aligns
    // across both groups.
    std::vector<OptionLine> lines;
    for (const OptionDeclaration &o : command.options)
        lines.push_back({ optionWords(o), o.helpZh, o.helpEn });
    for (const OptionLine &l : globalLines())
        lines.push_back(l);
    text += QStringLiteral("\n選項 / options:\n") + optionLines(lines) + QLatin1Char('\n')
        + QString::fromUtf8(exitStatusText);
    return text;
}
