#pragma once

#include "cli/TarnPromoCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

// tarn-promo run in the test's process: its exit status and what it wrote.
struct TarnPromoRun
{
    int status = -1;
    QString out;
    QString err;

    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }

    static TarnPromoRun of(const QStringList &arguments)
    {
        TarnPromoRun r;
        QTextStream out(&r.out), err(&r.err);
        TarnPromoCommand command(out, err);
        r.status = command.run(arguments);
        out.flush();
        err.flush();
        return r;
    }
};
