#pragma once

#include "cli/CommandOptions.h"

#include <QString>
#include <QStringList>

// tarn-promo's command line read as its CommandTable declares it: options before or
// after the command, "--name value..." or "--name=value", the last of a name winning.
class CommandLine
{
public:
    enum class Action {
        Run, // run command
        Help, // print text (-h, --help: of the command when one is named)
        Completion, // print text, the shell's completion script (--completion bash)
        Usage, // the command line is wrong: text says what, for the error stream
    };

    // Reads the words after the program's name.
    static CommandLine parse(const QStringList &arguments);

    Action action = Action::Usage;
    QString command; // Run: a command of the table
    CommandLineOptions options; // name without "--" → values, the global ones too
    QStringList arguments; // the words after the command (read's and import's FILE)
    QString siteDir; // --site-dir, empty when not given
    QString text;
};
