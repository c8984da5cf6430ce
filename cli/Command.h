#pragma once

#include "cli/CommandOptions.h"

#include <QString>
#include <QStringList>

class QTextStream;

// Exit status of every tarn-promo command:
enum class ExitStatus {
    Done = 0,
    Findings = 1, // done, with findings or rejected rows
    Usage = 2, // the command line is wrong
    Failed = 3, // a file could not be read, no connection, or the database refused
    Refused = 4, // 權限不足: the logged-in person may not do it (nothing written)
};

// One tarn-promo command as its command line gave it: where it writes (messages in
// Traditional Chinese to err, machine-readable output to out), the site folder
// ("dbxconnections.ini" and "Vantor.dat"), its options (name without "--" → values) and
// the words after it. Each command is a class of its own, in a file of its own, beside
// the dispatcher (TarnPromoCommand); run() returns its exit status.
class Command
{
public:
    Command(QTextStream &out, QTextStream &err, const QString &siteDir,
        const CommandLineOptions &options, const QStringList &arguments = {});
    virtual ~Command() = default;

    virtual int run() = 0;

protected:
    // The option's first value ("" when not given), and whether it was given at all.
    QString option(const char *name) const;
    bool flag(const char *name) const;
    // True when tags can be drawn (the program runs a QGuiApplication); false, and the
    // message on err, otherwise.
    bool canDrawTags() const;

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    CommandLineOptions m_options;
    QStringList m_arguments;
};
