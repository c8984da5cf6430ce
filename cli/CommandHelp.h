#pragma once

#include <QString>

struct CommandDeclaration;

// tarn-promo's --help, made from its CommandTable.
class CommandHelp
{
public:
    // Every command with its synopsis and what it does, the global options, the exit
    // status.
    static QString text();
    // One command: its synopsis, what it does, its sub-commands as the overview lists
    // them ("tags due", "tags print" ... of "tags") and each of its options with its line.
    static QString of(const CommandDeclaration &command);
    // prefix + "import FILE (--bill ID | --period START END) [--dry-run] ...", wrapped
    // within width columns, the following lines indented under the first word after
    // the command's name.
    static QString synopsis(
        const CommandDeclaration &command, const QString &prefix, int width = 80);
};
