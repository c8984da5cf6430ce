/*
 * Prints the changes of one bill as the session's history returns them, optionally narrowed to one
 * --product and to changes since a date. Arguments are checked before the site is opened. The site
 * must support history and the bill must exist, or the command exits Failed. Text output is one
 * tab-separated line per entry, JSON names each field, and CSV comes from HistoryReader.
 */
#include "cli/HistoryCommand.h"

#include "cli/CommandTable.h"
#include "cli/SiteSession.h"

#include "access/AccessRights.h"
#include "changes/HistoryReader.h"
#include "service/PromotionSession.h"
#include "item/Period.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int HistoryCommand::run()
{
    const std::optional<QString> givenFormat = formatOption(m_options,
        CommandTable::choices(QStringLiteral("history"), QStringLiteral("format")), m_err);
    if (!givenFormat)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    // Only the first --bill value is used.
    const QString bill = m_options.value(QStringLiteral("bill")).value(0);
    if (bill.isEmpty()) {
        m_err << "請指定 --bill (give --bill)\n";
        return int(ExitStatus::Usage);
    }
    const QString since = m_options.value(QStringLiteral("since")).value(0);
    // --since is optional, but a given value must be a complete date.
    if (!since.isEmpty() && !isCompleteDate(since)) {
        m_err << badDateMessage() << " (--since YYYY/MM/DD)\n";
        return int(ExitStatus::Usage);
    }
    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    // The history check comes before the bill check, so a site without history never looks the
    // bill up.
    if (!work.can().history()) {
        m_err << upgradeMessage() << " (no history before the upgrade)\n";
        return int(ExitStatus::Failed);
    }
    if (!work.billExists(bill)) {
        m_err << noSuchBillMessage(bill) << "\n";
        return int(ExitStatus::Failed);
    }
    const std::vector<HistoryEntry> entries
        = work.history(bill, m_options.value(QStringLiteral("product")).value(0), since);
    if (format == QLatin1String("json")) {
        QJsonArray changes;
        for (const HistoryEntry &e : entries) {
            // who is the raw OS user and db_user the raw database user. person is what
            // historyPerson makes of the two together.
            QJsonObject o { { "change", e.changeId }, { "when", e.when }, { "who", e.osUser },
                { "person", historyPerson(e.dbUser, e.osUser) }, { "workstation", e.workstation },
                { "db_user", e.dbUser }, { "kind", e.kind }, { "product", e.product },
                { "row", e.row }, { "field", e.field }, { "old", e.oldValue },
                { "new", e.newValue } };
            // An undo's entry names the change it took back.
            if (e.undoes > 0)
                o.insert(QStringLiteral("undoes"), e.undoes);
            changes.append(o);
        }
        m_out << QJsonDocument(QJsonObject { { "bill", bill }, { "changes", changes } })
                     .toJson(QJsonDocument::Indented);
    } else if (format == QLatin1String("csv")) {
        // HistoryReader's bytes are decoded as UTF-8 before writing.
        m_out << QString::fromUtf8(HistoryReader::csv(entries, false));
    } else {
        for (const HistoryEntry &e : entries)
            m_out << e.when << "\t" << historyPerson(e.dbUser, e.osUser) << "@" << e.workstation
                  << "\t" << e.kindText() << "\t" << e.product << "\t" << e.changeText() << "\n";
    }
    m_out.flush();
    // No entries still exits Done. Text output is then empty.
    return int(ExitStatus::Done);
}
