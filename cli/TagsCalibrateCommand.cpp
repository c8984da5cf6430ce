/*
 * Produces a calibration page for a tag stock, with an optional shift, and either saves it as a
 * PDF file or sends it to a printer. The page is rendered into an in-memory buffer first, so the
 * same bytes serve either destination. When printing with --offset-mm given, the shift is stored
 * for that printer and stock, and only after the job was accepted.
 */
#include "cli/TagsCalibrateCommand.h"

#include "tags/PrintQueue.h"
#include "tags/TagCalibration.h"
#include "tags/TagOffsets.h"

#include "db/WholeFile.h"

#include <QBuffer>
#include <QTextStream>

int TagsCalibrateCommand::run()
{
    QString printer, output;
    if (!printerOrOutput(&printer, &output))
        return int(ExitStatus::Usage);
    // Site stocks are loaded before the lookup, so stocks they add can be named with --stock and
    // appear in the list of choices.
    loadSiteStocks(m_siteDir, m_err);
    const QString stockName = m_options.value(QStringLiteral("stock")).value(0);
    const TagLayout *layout = tagLayout(stockName);
    if (!layout) {
        m_err << "請指定標籤紙 --stock (give --stock): " << stockNames().join(", ") << "\n";
        return int(ExitStatus::Usage);
    }
    // An empty result means no shift could be settled for this layout and printer, and the run
    // ends with Usage.
    const std::optional<TagShift> shift = this->shift(*layout, printer);
    if (!shift)
        return int(ExitStatus::Usage);
    if (!canDrawTags())
        return int(ExitStatus::Failed);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QString error = TagCalibration::writePdf(pdf, *layout, *shift);
    // The file is written only when the page rendered without error and an output path was given.
    // A short write counts as a failure.
    if (error.isEmpty() && !output.isEmpty())
        error = writeWholeFile(output, [&](QIODevice &file) {
            return file.write(pdf.data()) == pdf.data().size()
                ? QString()
                : QStringLiteral("無法寫入 (cannot write) ") + output;
        });
    if (!error.isEmpty()) {
        m_err << error << "\n";
        return int(ExitStatus::Failed);
    }
    // A non-empty printer takes the print branch; otherwise the page went to the output file.
    if (!printer.isEmpty()) {
        const PrintJob job = PrintQueue::submitPdf(
            printer, pdf.data(), QStringLiteral("標籤校正 %1").arg(layout->nameText()));
        if (!job.accepted()) {
            m_err << job.error << "\n";
            return int(ExitStatus::Failed);
        }
        m_out << "校正頁已送出 (the calibration page went to) "
              << PrintJob::describe(printer, job.id) << "\n";
        // A shift given is kept for this printer and stock.
        if (m_options.contains(QStringLiteral("offset-mm"))) {
            // Only an explicit --offset-mm is stored. Failing to store it makes the run Failed
            // even though the page was already printed.
            error = TagOffsets::write(printer, layout->nameText(), *shift);
            if (!error.isEmpty()) {
                m_err << error << "\n";
                return int(ExitStatus::Failed);
            }
            m_out << "已保存位移 (kept the shift) " << shift->x << "," << shift->y
                  << " mm: " << printer << " / " << layout->nameText() << " -> "
                  << TagOffsets::path() << "\n";
        }
    } else {
        m_out << "校正頁 (calibration page) -> " << output << "\n";
    }
    m_out.flush();
    return int(ExitStatus::Done);
}
