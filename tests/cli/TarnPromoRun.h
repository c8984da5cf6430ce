#pragma once

#include "cli/TarnPromoCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The keys of a finding in the JSON of check, import and roll (sorted, as
// QJsonObject::keys() gives them), and of an import's row or a roll's item.
inline const QStringList kFindingJsonKeys { "bill", "code", "limit", "other_bill", "other_end",
    "other_price", "other_start", "pack", "product", "severity", "text", "value" };
inline const QStringList kRowJsonKeys { "name", "pack", "product", "reasons", "row", "status" };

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
