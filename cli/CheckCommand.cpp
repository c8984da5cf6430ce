/*
 * Runs tarn-promo check. It parses --format and the bill or period, resolves them to one bill id,
 * checks every item of that bill, and prints the bill's period, its item count and its findings as
 * JSON or as a text header followed by one tab-separated line per finding. The exit status is 1
 * when anything was found, 0 when nothing was found, and 3 when no bill could be resolved.
 */
#include "cli/CheckCommand.h"

#include "cli/CommandTable.h"
#include "cli/JsonOutput.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include <QJsonArray>
#include <QJsonDocument>

int CheckCommand::run()
{
    const std::optional<QString> givenFormat = formatOption(
        m_options, CommandTable::choices(QStringLiteral("check"), QStringLiteral("format")), m_err);
    // Both options are parsed before either is checked, so all their messages reach err at once.
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!givenFormat || !target)
        return int(ExitStatus::Usage);
    const QString &format = *givenFormat;
    SiteSession site(m_siteDir);
    // An empty result, with billOf's message already on err, ends with exit 3.
    const QString bill = billOf(site.connection(), *target, m_err);
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const BillCheck result = site.work().checkBill(bill);
    if (format == QLatin1String("json")) {
        QJsonArray findings;
        for (const Finding &f : result.findings)
            findings.append(findingJson(f));
        const QJsonObject root { { "bill", result.billId }, { "period_start", result.periodStart },
            { "period_end", result.periodEnd }, { "items", result.items },
            { "findings", findings } };
        m_out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else {
        m_out << "促銷單 (bill) " << result.billId << "  " << result.periodStart << " ~ "
              << result.periodEnd << "  品項 (items) " << result.items << "  發現 (findings) "
              << result.findings.size() << "\n";
        for (const Finding &f : result.findings) {
            // Severity, code, product, pack, other bill and text; "-" stands in for an empty pack
            // or other bill so the columns stay aligned.
            m_out << severityCaption(f.severity) << "\t" << f.code << "\t" << f.product << "\t"
                  << (f.pack.isEmpty() ? QStringLiteral("-") : f.pack) << "\t"
                  << (f.otherBill.isEmpty() ? QStringLiteral("-") : f.otherBill) << "\t" << f.text
                  << "\n";
        }
    }
    m_out.flush();
    return int(result.findings.empty() ? ExitStatus::Done : ExitStatus::Findings);
}
