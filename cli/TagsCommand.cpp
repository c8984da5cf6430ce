/*
 * Writes a bill's shelf tags as a PDF: either all of them, or only those changed since they were
 * last printed. The bill comes from a bill-or-period option, and the layout and the start offset
 * are validated before the site session opens. In changed-only mode the batch is marked printed
 * after the file is written, so a failed mark leaves a written PDF that is not on record.
 */
#include "cli/TagsCommand.h"

#include "cli/CommandTable.h"
#include "cli/ShelfCommand.h"
#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "db/DbError.h"

int TagsCommand::run()
{
    const std::optional<BillOrPeriod> target = billOrPeriod(m_options, m_err);
    if (!target)
        return int(ExitStatus::Usage);
    const QString output = m_options.value(QStringLiteral("output")).value(0);
    if (output.isEmpty()) {
        m_err << "請指定 --output 檔案.pdf (give --output FILE.pdf)\n";
        return int(ExitStatus::Usage);
    }
    ShelfCommand::loadSiteStocks(m_siteDir, m_err);
    // Without --layout, the first entry of tagLayouts() is the default. Site stocks are loaded
    // just before, so they count among the layouts.
    const QString layoutName
        = m_options.value(QStringLiteral("layout"), { QLatin1String(tagLayouts().front().name) })
              .value(0);
    const TagLayout *layout = tagLayout(layoutName);
    if (!layout) {
        m_err << "不明的標籤版面 (unknown layout) " << layoutName << ": "
              << CommandTable::choices(QStringLiteral("tags"), QStringLiteral("layout")).join(", ")
              << "\n";
        return int(ExitStatus::Usage);
    }
    bool ok = true;
    const QString offsetText = m_options.value(QStringLiteral("offset"), { "0" }).value(0);
    const int offset = offsetText.toInt(&ok);
    // offset is a position within one page, from 0 to perPage()-1. Example: with 10 per page, 9 is
    // the last allowed value and 10 is refused.
    if (!ok || offset < 0 || offset >= layout->perPage()) {
        m_err << "--offset 必須是 0 到 " << layout->perPage() - 1 << " (--offset is 0 to "
              << layout->perPage() - 1 << " for " << layoutName << ")\n";
        return int(ExitStatus::Usage);
    }
    if (!canDrawTags())
        return int(ExitStatus::Failed);
    const bool changedOnly = m_options.contains(QStringLiteral("changed-only"));

    SiteSession site(m_siteDir);
    // billOf resolves the bill or period to one bill id, reporting problems to err; an empty id
    // ends the run as Failed.
    const QString bill = billOf(site.connection(), *target, m_err);
    if (bill.isEmpty())
        return int(ExitStatus::Failed);
    const TagBatch batch
        = site.work().tagBatch(bill, changedOnly ? TagChoice::Changed : TagChoice::All);
    // Changed-only mode needs the batch's queue; when the queue is absent, the run stops before
    // any file is written.
    if (changedOnly && !batch.queue) {
        m_err << tagQueueMissingMessage() << "\n";
        return int(ExitStatus::Failed);
    }
    // An empty batch writes no file and still exits Done.
    if (batch.isEmpty()) {
        m_out << "沒有要列印的標籤, 未寫入檔案 (no tags to print; no file written)\n";
        m_out.flush();
        return int(ExitStatus::Done);
    }
    const QString error = writeTagPdf(output, batch, *layout, offset);
    if (!error.isEmpty()) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    m_out << "促銷單 (bill) " << batch.billId << ": 標籤 (tags) " << batch.tags.size()
          << ", 應撤下 (to take down) " << batch.takeDown.size() << ", 頁 (pages) "
          << TagPainter(*layout).pageCount(batch, offset) << " -> " << output << "\n";
    if (changedOnly) {
        try {
            site.work().markTagsPrinted(batch, output);
        } catch (const DbError &e) {
            m_err << "PDF 已寫入, 但列印紀錄無法寫入 (the PDF is written but not marked as "
                     "printed): "
                  << e.message() << "\n";
            return int(ExitStatus::Failed);
        }
        // The count marked is the tags plus the take-downs, since both are parts of the marked
        // batch.
        m_out << "已記錄為已列印 (marked as printed): " << batch.tags.size() + batch.takeDown.size()
              << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
