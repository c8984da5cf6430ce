/*
 * Sets whom a head-office bill goes to and what stores may change of it, through
 * BillVersions::publish, and then prints the resulting version and stores. The audience and
 * --local are checked before connecting. A refusal from the chain rules is a usage exit, while a
 * failure to connect leaves run as whatever connectToSite throws.
 */
#include "cli/PublishCommand.h"

#include "cli/SiteConnection.h"

#include "chain/BillVersions.h"
#include "chain/ChainRefusal.h"

#include "db/SqlConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int PublishCommand::run()
{
    Audience audience;
    audience.all = flag("all");
    audience.groups = m_options.value(QStringLiteral("group"));
    audience.stores = m_options.value(QStringLiteral("store"));
    // Without --local the rule is stop. Any word that localRuleOf does not know is refused.
    const std::optional<LocalRule> rule
        = localRuleOf(flag("local") ? option("local") : QStringLiteral("stop"));
    if (!rule) {
        m_err << "--local 只能是 stop 或 none (--local is stop or none)\n";
        return int(ExitStatus::Usage);
    }
    // --all together with any --group or --store is contradictory, so it is refused before
    // connecting.
    if (audience.all && (!audience.groups.isEmpty() || !audience.stores.isEmpty())) {
        m_err << "--all 不與 --group 或 --store 並用 (--all goes alone)\n";
        return int(ExitStatus::Usage);
    }
    auto connection = connectToSite(m_siteDir);
    const QString bill = option("bill");
    PublishResult r;
    // ChainRefusal means publish declined the request; its message is printed and the exit is
    // Usage (2).
    try {
        r = BillVersions(*connection).publish(bill, audience, *rule);
    } catch (const ChainRefusal &e) {
        m_err << e.message() << "\n";
        return int(ExitStatus::Usage);
    }
    // --format is not checked here, so anything other than json gives the text line.
    if (option("format") == QLatin1String("json")) {
        QJsonArray stores;
        // Every listed store is shown as pending with an empty reason, with the bill and version
        // repeated for each store.
        for (const QString &s : r.stores)
            stores.append(QJsonObject { { "code", s }, { "bill", bill }, { "version", r.version },
                { "state", "pending" }, { "reason", "" } });
        m_out << QJsonDocument(QJsonObject { { "bill", bill }, { "version", r.version },
                                   { "new_version", r.made }, { "stores", stores } })
                     .toJson(QJsonDocument::Indented);
    } else {
        m_out << bill << " 版本 (version) " << r.version
              << (r.made ? " 已建立 (made)" : " 未變 (unchanged)")
              << ", 門市 (stores): " << r.stores.join(QLatin1Char(',')) << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
