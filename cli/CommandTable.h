#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// tarn-promo's commands and options, declared once: the parser, the help and the shell's
// completion are all made from this table.

// What an option's values are, for the shell's completion.
enum class ValueKind {
    Text, // anything: nothing to complete
    File, // a file name
    Folder, // a folder name
    Choice, // one of the option's choices
};

// Whether a command needs an option.
enum class OptionNeed {
    Optional,
    Required,
    OneOf, // exactly one of the command's OneOf options (--bill or --period)
};

struct OptionDeclaration
{
    QString name; // without "--"
    int arity = 0; // the values after it
    QString valueName; // as the help shows them: "ID", "START END"; a choice's "text|json"
    ValueKind kind = ValueKind::Text;
    QStringList choices; // ValueKind::Choice: the values taken
    OptionNeed need = OptionNeed::Optional;
    QString helpZh; // one line, Traditional Chinese
    QString helpEn; // one line, English
    bool repeats = false; // given again, its values add up (--product P --product Q)
};

struct CommandDeclaration
{
    QString name;
    QString file; // the word taken after the command ("FILE"), empty for none
    QStringList summary; // what it does: the help's lines, in Chinese and in English
    std::vector<OptionDeclaration> options;
    int words = 1; // with a file word: how many words it takes at most ("staff add NAME")

    // The option of that name, or nullptr.
    const OptionDeclaration *option(const QString &name) const;
};

class CommandTable
{
public:
    // Every command, in the order the help lists them.
    static const std::vector<CommandDeclaration> &commands();
    // The options taken before or after any command: --site-dir, --completion; -h and
    // --help are the parser's own and not here.
    static const std::vector<OptionDeclaration> &globalOptions();

    // The command of that name, or nullptr.
    static const CommandDeclaration *command(const QString &name);
    // The commands whose name is that name and one more word ("tags due" of "tags"), in
    // the order the help lists them.
    static std::vector<const CommandDeclaration *> subCommands(const QString &name);
    // The global option of that name, or nullptr.
    static const OptionDeclaration *globalOption(const QString &name);
    // How many values an option takes wherever it stands; -1 for a name no command
    // takes; the first command's count where commands differ.
    static int arity(const QString &name);
    // How many values the option takes after that command's word: the command's own
    // count when it declares the option (calendar's --to takes one day, roll's --to a
    // period), else arity(name).
    static int arity(const QString &name, const QString &command);
    // The choices of a command's option ("format" of "history": text, json, csv).
    static QStringList choices(const QString &command, const QString &option);
};
