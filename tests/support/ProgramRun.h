#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>

class QObject;
class QProcess;
class SqlConnection;

// A program built beside the tests (tarn-promo) run in a process of its own: its exit
// status (-1 when it did not finish in time) and what it wrote.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;

    QJsonObject json() const;
    QJsonArray jsonArray() const;

    // Variables of the process's environment: set to the value, or taken away when the
    // value is a null QString.
    using Environment = QMap<QString, QString>;

    // tarn-promo as built beside the tests.
    static QString tarnPromo();
    // tarn-promo started with arguments; the caller closes its input, waits or kills it.
    static QProcess *start(
        QObject *parent, const QStringList &arguments, const Environment &environment = {});
    // What a started process ended with, waiting for it at most timeoutMs.
    static ProgramRun finish(QProcess &process, int timeoutMs = 120000);
    // tarn-promo run to its end with input on its standard input.
    static ProgramRun of(const QStringList &arguments, const Environment &environment = {},
        const QByteArray &input = {}, int timeoutMs = 120000);
};

// The first column of sql's first row on connection, trimmed ("" when there is none);
// texts: the statement's parameters, by name.
QString scalarOf(
    SqlConnection &connection, const QString &sql, const std::map<QString, QString> &texts = {});
