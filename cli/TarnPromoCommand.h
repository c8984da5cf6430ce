#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;

// tarn-promo, the command-line companion of the promotion window: the same database, the
// same domain functions. run() takes the arguments after the program name and writes
// messages (Traditional Chinese, plain text) to err and machine-readable output to out.
//
// Exit status of every subcommand:
enum class ExitStatus {
    Done = 0,
    Findings = 1, // done, with findings or rejected rows
    Usage = 2, // the command line is wrong
    Failed = 3, // a file could not be read, no connection, or the database refused
    Refused = 4, // 權限不足: the logged-in person may not do it (nothing written)
};

class TarnPromoCommand
{
public:
    TarnPromoCommand(QTextStream &out, QTextStream &err);

    int run(const QStringList &arguments);

private:
    int status();
    int upgrade();
    int check();
    int history();
    int read();
    int tags();

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir; // folder of "dbxconnections.ini" and "Vantor.dat"
    QHash<QString, QStringList> m_options; // --name value... of the command line
    QStringList m_arguments; // the words after the command (read's FILE)
};
