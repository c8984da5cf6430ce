/*
 * Writes one bill to a sheet file. --bill or --period picks the bill, billOf resolves it against
 * the site connection, and SheetWriter writes the session's export rows to --output.
 */
#include "cli/ExportCommand.h"

#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include "sheet/SheetWriter.h"

int ExportCommand::run()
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
    const QString bill = billOf(site.connection(), *target, m_err);
    // A bill that cannot be resolved is a failure, not a usage error.
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const std::vector<SheetRow> rows = site.work().exportRows(bill);
    QString error;
    // The bill is passed to the writer along with the rows.
    if (!SheetWriter::write(output, rows, &error, bill)) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    // The reported count leaves out the first row. Ten rows written are reported as 9.
    m_out << "促銷單 (bill) " << bill << " 已匯出 " << rows.size() - 1 << " 列 (rows) 到 " << output
          << "\n";
    m_out.flush();
    return int(ExitStatus::Done);
}
