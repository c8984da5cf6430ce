/*
 * Copies a bill's items into a new period. PromotionSession::planRoll decides each item's status
 * and the writes, and applyRoll carries them out unless --dry-run is given or there is nothing to
 * write. The result is printed as one line per item plus a summary, or as JSON. The exit status
 * comes from batchExit, using the rejected and findings counts.
 */
#include "cli/RollCommand.h"

#include "cli/BatchReport.h"
#include "cli/CommandTable.h"
#include "cli/JsonOutput.h"
#include "cli/SiteSession.h"

#include "item/Period.h"
#include "service/PromotionSession.h"

#include <QJsonArray>
#include <QJsonDocument>

int RollCommand::run()
{
    const std::optional<QString> fmt = formatOption(
        m_options, CommandTable::choices(QStringLiteral("roll"), QStringLiteral("format")), m_err);
    if (!fmt)
        return int(ExitStatus::Usage);
    const QStringList to = m_options.value(QStringLiteral("to"));
    // --from must be given and must name a non-blank bill.
    if (!flag("from") || option("from").trimmed().isEmpty()) {
        m_err << "請指定 --from 促銷單 (give --from BILL)\n";
        return int(ExitStatus::Usage);
    }
    // --to takes two values, a start and an end. A missing value reaches periodProblem as an empty
    // string.
    if (const std::optional<QString> problem = periodProblem(to.value(0), to.value(1))) {
        m_err << *problem << " (請指定 --to 開始 結束: YYYY/MM/DD, the start not after the end)\n";
        return int(ExitStatus::Usage);
    }
    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    RollRequest request;
    request.fromBill = option("from");
    request.periodStart = to.value(0);
    request.periodEnd = to.value(1);
    request.replace = flag("replace");
    request.includeStopped = flag("include-stopped");
    RollPlan plan = work.planRoll(request);
    // A problem with the plan as a whole, rather than with single items, stops the run before
    // anything is written.
    if (!plan.problem.isEmpty()) {
        m_err << plan.problem << "\n";
        return int(ExitStatus::Failed);
    }
    int written = 0;
    // Vantor.dat is read only when something will be written, so a dry run or an empty plan does
    // not read it.
    if (!flag("dry-run") && !plan.writes.empty()) {
        site.readSite();
        written = work.applyRoll(&plan, request, work.batchOptions("roll")).written;
    }
    // The counts come from the plan's items, so the exit reflects rejections and findings even on
    // a dry run.
    const int rejected = plan.count(BatchStatus::Rejected);
    const int findings = plan.count(BatchStatus::Findings);
    if (*fmt == QLatin1String("json")) {
        QJsonArray items;
        for (const BatchRowResult &r : plan.items)
            items.append(rowResultJson(r));
        m_out << QJsonDocument(
            QJsonObject { { "from", plan.fromBill }, { "bill", jsonText(plan.billId) },
                { "written", written }, { "items", items } })
                     .toJson(QJsonDocument::Indented);
    } else {
        for (const BatchRowResult &r : plan.items)
            writeBatchLine(m_out, r.name.isEmpty() ? r.product : r.name, r);
        m_out << plan.fromBill << " → "
              << (plan.billId.isEmpty() ? QStringLiteral("-") : plan.billId) << " ("
              << plan.periodStart << " ~ " << plan.periodEnd << ")  接受 (accepted) "
              << plan.count(BatchStatus::Accepted) << "  有提醒 (findings) " << findings
              << "  拒絕 (rejected) " << rejected << "  寫入品項 (items written) " << written
              << (flag("dry-run") ? QStringLiteral("  (試算, 未寫入 dry run)") : QString()) << "\n";
    }
    m_out.flush();
    return batchExit(rejected, findings);
}
