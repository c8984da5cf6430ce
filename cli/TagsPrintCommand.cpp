/*
 * Prints the day's unprinted tags of the chosen actions, along with the lines due to be taken
 * down, to a PDF file or to a printer, and then records the printed tags. The shelf day is read
 * once and split into a TagBatch for rendering and a PrintedTag list for the record. Recording
 * happens only after the file is written or the job accepted, so a failed write or a rejected job
 * leaves nothing marked. A record that fails after that is reported as Failed.
 */
#include "cli/TagsPrintCommand.h"

#include "cli/SiteSession.h"

#include "service/PromotionSession.h"

#include "tags/PrintQueue.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "db/DbError.h"

#include <QBuffer>

namespace {

// A take-down line as the last page lists it.
ShelfTag takeDownTag(const ShelfLine &line)
{
    // Only the fields the take-down list shows are copied, and stopped is set on every take-down
    // tag.
    ShelfTag tag;
    tag.productNumber = line.product;
    tag.name = line.name;
    tag.size = line.size;
    tag.barcode = line.barcode;
    tag.stopped = true;
    return tag;
}

} // namespace

int TagsPrintCommand::run()
{
    const QString date = day();
    if (date.isEmpty())
        return int(ExitStatus::Usage);
    QString printer, output;
    if (!printerOrOutput(&printer, &output))
        return int(ExitStatus::Usage);
    loadSiteStocks(m_siteDir, m_err);
    const QString stockName
        = m_options.value(QStringLiteral("stock"), { QLatin1String(tagLayouts().front().name) })
              .value(0);
    const TagLayout *layout = tagLayout(stockName);
    if (!layout) {
        m_err << "不明的標籤紙 (unknown stock) " << stockName << ": " << stockNames().join(", ")
              << "\n";
        return int(ExitStatus::Usage);
    }
    bool ok = true;
    const int offset = m_options.value(QStringLiteral("offset"), { "0" }).value(0).toInt(&ok);
    if (!ok || offset < 0 || offset >= layout->perPage()) {
        m_err << "--offset 必須是 0 到 " << layout->perPage() - 1 << " (--offset is 0 to "
              << layout->perPage() - 1 << " for " << stockName << ")\n";
        return int(ExitStatus::Usage);
    }
    // Without --only, both actions are printed. The value is split on commas with empty pieces
    // dropped, so "new," means just new, and "--only ," selects no tags, leaving only take-downs.
    QStringList only = m_options.value(QStringLiteral("only"), { "new,change" })
                           .value(0)
                           .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &o : only) {
        if (o != QLatin1String("new") && o != QLatin1String("change")) {
            m_err << "--only 只能是 new、change (--only takes new, change or new,change)\n";
            return int(ExitStatus::Usage);
        }
    }
    const std::optional<TagShift> shift = this->shift(*layout, printer);
    if (!shift)
        return int(ExitStatus::Usage);
    if (!canDrawTags())
        return int(ExitStatus::Failed);
    SiteSession site(m_siteDir);
    const ShelfDay list = site.work().shelfDay(date);
    TagBatch batch;
    // The batch has no real bill, so its id carries a label with the day, which also serves as the
    // print job's title.
    batch.billId = QStringLiteral("標籤工作 %1").arg(date);
    std::vector<PrintedTag> printed;
    for (const ShelfLine &l : list.lines) {
        // A line is printed only when it is unprinted, has a tag, and its action key is in --only.
        // Take-downs are collected regardless of --only.
        if (l.due.state == ShelfState::Unprinted && l.tag
            && only.contains(actionKey(l.due.action))) {
            batch.tags.push_back(*l.tag);
            // Each printed tag is recorded with its product, the due face, the day and its action
            // key.
            printed.push_back({ l.product, *l.must, date, actionKey(l.due.action) });
        } else if (l.due.state == ShelfState::ToTakeDown) {
            batch.takeDown.push_back(takeDownTag(l));
        }
    }
    if (batch.isEmpty()) {
        m_out << "沒有要列印的標籤, 未寫入檔案 (no tags to print; no file written)\n";
        m_out.flush();
        return int(ExitStatus::Done);
    }
    // printedTo is what the record stores: the output path, or the printer and job id once the job
    // is accepted.
    QString printedTo = output;
    if (printer.isEmpty()) {
        const QString error = writeTagPdf(output, batch, *layout, offset, *shift);
        if (!error.isEmpty()) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
    } else {
        // One job per run, recorded only once CUPS has accepted it.
        QBuffer pdf;
        // Rendering goes to memory so that the whole batch is submitted as one buffer.
        pdf.open(QIODevice::WriteOnly);
        const QString error = writeTagPdf(pdf, batch, *layout, offset, *shift);
        if (!error.isEmpty()) {
            m_err << error << "\n";
            return int(ExitStatus::Failed);
        }
        const PrintJob job = PrintQueue::submitPdf(printer, pdf.data(), batch.billId);
        if (!job.accepted()) {
            m_err << job.error << "\n"
                  << "未記錄為已列印 (nothing recorded as printed)\n";
            return int(ExitStatus::Failed);
        }
        printedTo = PrintJob::describe(printer, job.id);
    }
    try {
        site.work().recordPrintedTags(printed, printedTo);
    } catch (const DbError &e) {
        m_err << "PDF 已寫入, 但列印紀錄無法寫入 (the PDF is written but not recorded as "
                 "printed): "
              << e.message() << "\n";
        return int(ExitStatus::Failed);
    }
    m_out << date << ": 標籤 (tags) " << batch.tags.size() << ", 應撤下 (to take down) "
          << batch.takeDown.size() << ", 頁 (pages) "
          << TagPainter(*layout).pageCount(batch, offset) << " -> " << printedTo << "\n";
    // On a roll layout, the take-down list does not come out with the labels, so the user is
    // pointed to tags due.
    if (layout->roll() && !batch.takeDown.empty())
        m_out << "應撤下的清單不印在標籤捲上: 請見 tarn-promo tags due (the take-downs are not "
                 "printed on a roll of labels)\n";
    m_out.flush();
    return int(ExitStatus::Done);
}
