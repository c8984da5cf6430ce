#pragma once

#include "cli/Command.h"

#include <QStringList>

#include <memory>

class CommandLine;
class QTextStream;

// tarn-promo, the command-line companion of the promotion window: the same database, the
// same domain functions. run() takes the arguments after the program name, parses them
// (CommandTable declares every command and option) and runs the command they name (each
// a Command of its own); messages (Traditional Chinese, plain text) go to err,
// machine-readable output to out.
class TarnPromoCommand
{
public:
    TarnPromoCommand(QTextStream &out, QTextStream &err);

    int run(const QStringList &arguments);

private:
    // The command the line names, as a class of its own.
    std::unique_ptr<Command> commandOf(const CommandLine &line) const;

    QTextStream &m_out;
    QTextStream &m_err;
};
