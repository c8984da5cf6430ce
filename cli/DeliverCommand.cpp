/*
 * Runs the deliver command. It checks each --store code, --jobs and the delivery password, then
 * passes them to deliverChain with the site's connection parameters. It reports every store and
 * bill line that deliverChain returns. In text form, lines are written through the progress
 * callback as deliverChain calls it. In JSON form, the whole list is written once at the end. A
 * ChainRefusal ends the command as a usage error, and any pending line makes the exit Findings.
 */
#include "cli/DeliverCommand.h"

#include "cli/DeliveryPassword.h"
#include "cli/SiteConnection.h"

#include "chain/ChainDelivery.h"
#include "chain/ChainRefusal.h"

#include "db/SqlConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int DeliverCommand::run()
{
    DeliveryOptions options;
    options.stores = m_options.value(QStringLiteral("store"));
    // The first store code that storeCodeProblem objects to stops the command before any
    // connection is opened.
    for (const QString &s : options.stores)
        if (const QString p = storeCodeProblem(s); !p.isEmpty()) {
            m_err << p << "\n";
            return int(ExitStatus::Usage);
        }
    bool ok = true;
    // Without --jobs one job is used. A value that is not a number leaves ok false, so "--jobs x"
    // is refused the same way as 0 or 33.
    options.jobs = flag("jobs") ? option("jobs").toInt(&ok) : 1;
    if (!ok || options.jobs < 1 || options.jobs > 32) {
        m_err << "--jobs 為 1 到 32 (--jobs is 1 to 32)\n";
        return int(ExitStatus::Usage);
    }
    QString why;
    // An empty password means none was found or the file was refused. In that case why holds the
    // reason to print.
    options.password = deliveryPassword(option("password-file"), &why);
    if (options.password.isEmpty()) {
        m_err << why << "\n";
        return int(ExitStatus::Usage);
    }
    const bool json = option("format") == QLatin1String("json");
    // Only text output gets a progress callback, so JSON output stays a single document.
    if (!json)
        options.progress = [this](const DeliveryLine &l) {
            m_out << l.store << "\t" << l.bill << "\tv" << l.version << "\t"
                  << deliveryStateKey(l.state);
            if (!l.reason.isEmpty())
                m_out << "\t" << QString(l.reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (!l.leftOut.isEmpty())
                m_out << "\t未經銷: " << l.leftOut.join(QLatin1Char(','));
            m_out << "\n";
            m_out.flush();
        };
    std::vector<DeliveryLine> lines;
    {
        // The connection is used only for its parameters and is closed before delivery starts. The
        // block ends its lifetime before the results are reported.
        auto connection = connectToSite(m_siteDir);
        const ConnectionParams params = connection->params();
        connection->close();
        try {
            lines = deliverChain(params, options);
        } catch (const ChainRefusal &e) {
            m_err << e.message() << "\n";
            return int(ExitStatus::Usage);
        }
    }
    // The password is overwritten in place once delivery has returned.
    options.password.fill(QChar(0));
    bool pending = false;
    QJsonArray out;
    for (const DeliveryLine &l : lines) {
        // The JSON array is built on every run but written only for --format json. The loop is
        // also where pending is worked out.
        pending = pending || l.state == DeliveryLine::State::Pending;
        out.append(QJsonObject { { "code", l.store }, { "bill", l.bill }, { "version", l.version },
            { "state", deliveryStateKey(l.state) }, { "reason", l.reason },
            { "not_carried", QJsonArray::fromStringList(l.leftOut) } });
    }
    if (json)
        m_out << QJsonDocument(out).toJson(QJsonDocument::Indented);
    else if (lines.empty())
        m_out << "沒有待配送 (nothing due)\n";
    m_out.flush();
    // One pending line is enough to exit Findings. An empty list exits Done.
    return int(pending ? ExitStatus::Findings : ExitStatus::Done);
}
