#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;
struct MorningDigest;

// tarn-promo digest: the morning list (MorningDigest) as text, JSON, one HTML page, or a
// MIME message (text and HTML) for "sendmail -t" with its recipients from --to. Exit 0
// nothing pending, 1 pending, 2 usage, 3 no connection.
class DigestCommand
{
public:
    DigestCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
        const QHash<QString, QStringList> &options);

    int run();

    // The message of digest for recipients, as "sendmail -t" reads it.
    static QString mail(const MorningDigest &digest, const QStringList &recipients);

private:
    QTextStream &m_out;
    QTextStream &m_err;
    QString m_siteDir;
    QHash<QString, QStringList> m_options;
};
