/*
 * Runs tarn-promo's import, export and roll-forward. Import and roll follow one path: check the
 * options, plan the work through the site's PromotionSession without writing, stop with exit 3
 * when the plan names a problem, apply it only without --dry-run and when there is something to
 * write (reading the site first), then print each row or item as JSON or tab-separated lines
 * followed by a totals line. Export resolves the bill from --bill or the period, reads its rows
 * and writes them to the --output sheet. All options come from the hash given to the constructor,
 * and nothing is kept between calls.
 */
#include "cli/BatchCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/JsonOutput.h"
#include "cli/SiteSession.h"
#include "cli/TarnPromoCommand.h"

#include "promo/BillExport.h"
#include "promo/ImportFile.h"
#include "promo/ImportPlan.h"
#include "promo/Period.h"
#include "promo/PromotionSession.h"
#include "promo/RollForward.h"
#include "promo/SchemaUpgrade.h"
#include "promo/SiteSettings.h"

#include "sheet/SheetWriter.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// Empty text becomes JSON null, so a plan without a bill prints "bill": null.
QJsonValue jsonText(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// A line per row or item: its place, status, product, then its reasons.
void writeLine(QTextStream &out, const QString &where, const BatchRowResult &r)
{
    QStringList texts;
    for (const Finding &f : r.reasons)
        texts << QStringLiteral("%1 %2").arg(f.code, f.text);
    out << where << "\t" << batchStatusCaption(r.status) << "\t"
        << (r.product.isEmpty() ? QStringLiteral("-") : r.product) << "\t"
        << (texts.isEmpty() ? QStringLiteral("-") : texts.join(QStringLiteral("; "))) << "\n";
}

int exitOf(int rejected, int findings)
{
    // Only the sum is tested: 0 rejected and 2 findings gives Findings (1); only 0 and 0 give Done
    // (0).
    return int(rejected + findings == 0 ? ExitStatus::Done : ExitStatus::Findings);
}

} // namespace

BatchCommand::BatchCommand(QTextStream &out, QTextStream &err, const QString &siteDir,
    const QHash<QString, QStringList> &options)
    : m_out(out)
    , m_err(err)
    , m_siteDir(siteDir)
    , m_options(options)
{ }

QString BatchCommand::option(const char *name) const
{
    // The first value, or an empty string when the option is absent or was given without a value.
    return m_options.value(QLatin1String(name)).value(0);
}

bool BatchCommand::flag(const char *name) const
{
    // True whenever the option was given, even with no value.
    return m_options.contains(QLatin1String(name));
}

int BatchCommand::importFile(const QString &path)
{
    // A missing path is a usage error (exit 2), caught before anything is read.
    if (path.isEmpty()) {
        m_err << "請指定要匯入的檔案 (give the file to import)\n";
        return int(ExitStatus::Usage);
    }
    // The format and the target are both parsed before either is checked, so the messages for both
    // reach err at once.
    const std::optional<QString> fmt = formatOption(m_options,
        CommandTable::choices(QStringLiteral("import"), QStringLiteral("format")), m_err);
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!fmt || !target)
        return int(ExitStatus::Usage);
    const std::optional<SheetReadOptions> read = sheetReadOptions(m_options, m_err);
    if (!read)
        return int(ExitStatus::Usage);
    std::vector<SheetRow> rows;
    QString error;
    // The file is read before the site session exists; an unreadable file ends with exit 3.
    if (!readImportRows(path, *read, &rows, &error)) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }

    SiteSession site(m_siteDir);
    const PromotionSession &work = site.work();
    const ImportRequest request
        = work.importRequest(target->bill, target->start, target->end, flag("replace"));
    // The plan checks every row without writing; a non-empty problem stops the whole import with
    // exit 3.
    ImportPlan plan = work.planImport(rows, request);
    if (!plan.problem.isEmpty()) {
        m_err << plan.problem << "\n";
        return int(ExitStatus::Failed);
    }
    int written = 0;
    // written stays 0 under --dry-run or when no item passed; the site is read only here, just
    // before a write.
    if (!flag("dry-run") && !plan.items.empty()) {
        site.readSite();
        written = work.applyImport(&plan, request, work.batchOptions("import")).written;
    }
    // The rejects sheet is written even on a dry run and after any write, so if it fails the exit
    // is 3 although items may already be written.
    if (flag("rejects")) {
        if (!SheetWriter::write(option("rejects"), importRejects(rows, plan), &error)) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
    }
    // Counted after applying, from the same plan that was passed to applyImport.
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
            writeLine(m_out, QStringLiteral("第 %1 列").arg(r.row), r);
        m_out << "促銷單 (bill) " << (plan.billId.isEmpty() ? QStringLiteral("-") : plan.billId)
              << "  接受 (accepted) " << plan.count(BatchStatus::Accepted) << "  有提醒 (findings) "
              << findings << "  拒絕 (rejected) " << rejected << "  寫入品項 (items written) "
              << written
              << (flag("dry-run") ? QStringLiteral("  (試算, 未寫入 dry run)") : QString()) << "\n";
    }
    m_out.flush();
    return exitOf(rejected, findings);
}

int BatchCommand::exportBill()
{
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!target)
        return int(ExitStatus::Usage);
    const QString output = option("output");
    if (output.isEmpty()) {
        m_err << "請指定 --output 檔案 (.xlsx 或 .csv) (give --output FILE.xlsx|FILE.csv)\n";
        return int(ExitStatus::Usage);
    }
    SiteSession site(m_siteDir);
    // billOf turns --bill or the period into a bill id; an empty result, with billOf's message,
    // ends with exit 3.
    const QString bill = billOf(site.connection(), *target, m_err);
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const std::vector<SheetRow> rows = site.work().exportRows(bill);
    QString error;
    // The bill id is passed to the writer along with the rows.
    if (!SheetWriter::write(output, rows, &error, bill)) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    // The count printed is one less than the rows, the first row not counted: 11 rows report 10.
    m_out << "促銷單 (bill) " << bill << " 已匯出 " << rows.size() - 1 << " 列 (rows) 到 " << output
          << "\n";
    m_out.flush();
    return int(ExitStatus::Done);
}

int BatchCommand::roll()
{
    const std::optional<QString> fmt = formatOption(
        m_options, CommandTable::choices(QStringLiteral("roll"), QStringLiteral("format")), m_err);
    if (!fmt)
        return int(ExitStatus::Usage);
    // --to carries two values, start and end; a missing one reads as an empty string, which
    // periodProblem below reports.
    const QStringList to = m_options.value(QStringLiteral("to"));
    // --from must be given and not blank; a value of spaces alone is a usage error.
    if (!flag("from") || option("from").trimmed().isEmpty()) {
        m_err << "請指定 --from 促銷單 (give --from BILL)\n";
        return int(ExitStatus::Usage);
    }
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
    // Planning reads the source bill and chooses each item's status without writing; a problem
    // ends with exit 3.
    RollPlan plan = work.planRoll(request);
    if (!plan.problem.isEmpty()) {
        m_err << plan.problem << "\n";
        return int(ExitStatus::Failed);
    }
    int written = 0;
    // As with import: nothing is written on --dry-run or when no write is planned.
    if (!flag("dry-run") && !plan.writes.empty()) {
        site.readSite();
        written = work.applyRoll(&plan, request, work.batchOptions("roll")).written;
    }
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
        // Each item is labelled by its name, or by its product code when it has no name.
        for (const BatchRowResult &r : plan.items)
            writeLine(m_out, r.name.isEmpty() ? r.product : r.name, r);
        m_out << plan.fromBill << " → "
              << (plan.billId.isEmpty() ? QStringLiteral("-") : plan.billId) << " ("
              << plan.periodStart << " ~ " << plan.periodEnd << ")  接受 (accepted) "
              << plan.count(BatchStatus::Accepted) << "  有提醒 (findings) " << findings
              << "  拒絕 (rejected) " << rejected << "  寫入品項 (items written) " << written
              << (flag("dry-run") ? QStringLiteral("  (試算, 未寫入 dry run)") : QString()) << "\n";
    }
    m_out.flush();
    return exitOf(rejected, findings);
}
