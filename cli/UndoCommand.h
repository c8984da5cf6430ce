#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;

// The commands of tarn-promo that take changes back or stop a bill at once: undo a
// change of the history, stop or resume every item of a bill. Options as tarn-promo's
// command line gave them; messages in Traditional Chinese to err, output to out. Each
// returns tarn-promo's exit status: undo 0 every item undone, 1 some skipped (the
// others written), 2 usage, 3 nothing written (no such change, already undone, no
// connection, the database not upgraded, refused by the database).
class UndoCommand
{
public:
    UndoCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const QHash<QString, QStringList> &options);

    int undo();
    int stopBill(bool stop);

private:
    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    QHash<QString, QStringList> m_options;
};
