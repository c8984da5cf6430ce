#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;

// The commands of tarn-promo that work on many items at once: import a sheet into a
// bill, export a bill as a sheet, roll a bill forward. Options as tarn-promo's command
// line gave them (name without "--" → values); messages in Traditional Chinese to err,
// output to out. Each returns tarn-promo's exit status.
class BatchCommand
{
public:
    BatchCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const QHash<QString, QStringList> &options);

    int importFile(const QString &path);
    int exportBill();
    int roll();

private:
    QString option(const char *name) const;
    bool flag(const char *name) const;

    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    QHash<QString, QStringList> m_options;
};
