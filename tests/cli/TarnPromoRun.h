#pragma once

#include "ProgramRun.h"
#include "TestDatabase.h"

#include "cli/TarnPromoCommand.h"

#include "db/SqlConnection.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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

    // The built program beside the tests, in a process of its own with no display named
    // (as a shop's server runs it); status -1 when it did not finish within a minute.
    static TarnPromoRun ofProgram(const QStringList &arguments)
    {
        const ProgramRun p = ProgramRun::of(arguments,
            { { QStringLiteral("QT_QPA_PLATFORM"), QString() },
                { QStringLiteral("DISPLAY"), QString() },
                { QStringLiteral("WAYLAND_DISPLAY"), QString() } },
            {}, 60000);
        TarnPromoRun r;
        r.status = p.status;
        r.out = p.out;
        r.err = p.err;
        return r;
    }
};

// tarn-promo on a test database through a site folder of its own ("dbxconnections.ini"
// written there): in the test's process, or as the built program while the test's
// connection is closed.
class TarnPromoSite
{
public:
    explicit TarnPromoSite(TestDatabase &db)
        : m_db(db)
    {
        db.writeConnectionFile(m_dir.path());
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    TarnPromoRun run(const QStringList &arguments) const
    {
        return TarnPromoRun::of(QStringList { "--site-dir", m_dir.path() } + arguments);
    }
    TarnPromoRun program(const QStringList &arguments) const
    {
        m_db.connection().close();
        const TarnPromoRun r
            = TarnPromoRun::ofProgram(QStringList { "--site-dir", m_dir.path() } + arguments);
        m_db.connection().open();
        return r;
    }

private:
    TestDatabase &m_db;
    QTemporaryDir m_dir;
};
