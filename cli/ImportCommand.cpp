/*
 * Imports one sheet file into a bill. The file and options are checked, and the rows are read
 * before the site is opened. The session then plans the import, and the plan is applied unless
 * --dry-run is given. Rejected rows can be written to a --rejects sheet. Per-row results are
 * reported as JSON or as text lines followed by totals, and batchExit turns the rejected and
 * findings counts into the exit status.
 */
#include "cli/ImportCommand.h"

#include "cli/BatchReport.h"
#include "cli/CommandTable.h"
#include "cli/JsonOutput.h"
#include "cli/SiteSession.h"

#include "batch/ImportFile.h"
#include "service/PromotionSession.h"

#include "sheet/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

int ImportCommand::run()
{
    // The first argument word is the file to import.
    const QString path = m_arguments.value(0);
    if (path.isEmpty()) {
        m_err << "請指定要匯入的檔案 (give the file to import)\n";
        return int(ExitStatus::Usage);
    }
    const std::optional<QString> fmt = formatOption(m_options,
        CommandTable::choices(QStringLiteral("import"), QStringLiteral("format")), m_err);
    // Both the format and the target are parsed before either result is tested.
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!fmt || !target)
        return int(ExitStatus::Usage);
    const std::optional<SheetReadOptions> read = sheetReadOptions(m_options, m_err);
    if (!read)
        return int(ExitStatus::Usage);
    std::vector<SheetRow> rows;
    QString error;
    // The file is read before any connection, so an unreadable file fails without opening the
    // site.
    if (!readImportRows(path, *read, &rows, &error)) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }

    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    const ImportRequest request
        = work.importRequest(target->bill, target->start, target->end, flag("replace"));
    ImportPlan plan = work.planImport(rows, request);
    // A plan problem stops the command before anything is written, --rejects included.
    if (!plan.problem.isEmpty()) {
        m_err << plan.problem << "\n";
        return int(ExitStatus::Failed);
    }
    int written = 0;
    // Nothing is applied in a dry run or when the plan has no items, and written then stays 0.
    if (!flag("dry-run") && !plan.items.empty()) {
        // readSite runs only on the path that writes.
        site.readSite();
        written = work.applyImport(&plan, request, work.batchOptions("import")).written;
    }
    // Rejects are written from the same plan in a dry run too.
    if (flag("rejects")) {
        if (!SheetWriter::write(option("rejects"), importRejects(rows, plan), &error)) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
    }
    // These two counts feed both the report and the exit status.
    const int rejected = plan.count(BatchStatus::Rejected);
    const int findings = plan.count(BatchStatus::Findings);
    if (*fmt == QLatin1String("json")) {
        QJsonArray out;
        for (const BatchRowResult &r : plan.rows)
            out.append(rowResultJson(r));
        m_out << QJsonDocument(QJsonObject { { "bill", jsonText(plan.billId) },
                                   { "written", written }, { "rows", out } })
                     .toJson(QJsonDocument::Indented);
    } else {
        for (const BatchRowResult &r : plan.rows)
            writeBatchLine(m_out, QStringLiteral("第 %1 列").arg(r.row), r);
        // A plan without a bill id shows "-" in place of the bill.
        m_out << "促銷單 (bill) " << (plan.billId.isEmpty() ? QStringLiteral("-") : plan.billId)
              << "  接受 (accepted) " << plan.count(BatchStatus::Accepted) << "  有提醒 (findings) "
              << findings << "  拒絕 (rejected) " << rejected << "  寫入品項 (items written) "
              << written
              << (flag("dry-run") ? QStringLiteral("  (試算, 未寫入 dry run)") : QString()) << "\n";
    }
    m_out.flush();
    // The exit status comes from batchExit, given the counts of rejected rows and rows with
    // findings.
    return batchExit(rejected, findings);
}
