/*
 * Prints the tags of a bill, either all its items, the current item, or the items changed since
 * the last print, on a chosen label layout starting after a number of used labels. Every action
 * reads its batch anew through the reader, and preview, print and PDF share one path to paint it.
 * Printing to a device or saving a PDF is then recorded through the marker, and only when that
 * recording succeeds does the dialog close as accepted. Calibration prints a test page and records
 * nothing.
 */
#include "window/TagPrintDialog.h"

#include "controls/Prompter.h"

#include "tags/TagCalibration.h"
#include "tags/TagLayout.h"
#include "tags/TagOffsets.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include "item/SchemaStatus.h"

#include "db/DbError.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TagPrintDialog::TagPrintDialog(const TagBatch &all, const QString &currentProduct,
    const QString &currentName, Reader read, Marker mark, QWidget *parent)
    : QDialog(parent)
    , m_billId(all.billId)
    , m_read(std::move(read))
    , m_mark(std::move(mark))
{
    setObjectName(QStringLiteral("TagPrintDialog"));
    setWindowTitle(QStringLiteral("列印促銷標籤 %1").arg(all.billId));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("促銷單 %1  %2 ~ %3  品項 %4")
                                     .arg(all.billId, all.periodStart, all.periodEnd)
                                     .arg(all.items),
        this));

    auto *which = new QGroupBox(QStringLiteral("列印哪些品項"), this);
    auto *whichLayout = new QVBoxLayout(which);
    m_all = new QRadioButton(QStringLiteral("本檔全部品項(&A)  %1 項").arg(all.items), which);
    m_item = new QRadioButton(currentProduct.isEmpty()
            ? QStringLiteral("目前品項(&C)  (沒有)")
            : QStringLiteral("目前品項(&C)  %1 %2").arg(currentProduct, currentName),
        which);
    // With no current product the "current item" choice stays disabled.
    m_item->setEnabled(!currentProduct.isEmpty());
    m_changed = new QRadioButton(QStringLiteral("上次列印後異動的品項(&U)"), which);
    // The "changed" choice needs the print queue; without it the label under the choices shows the
    // upgrade message instead of a count.
    m_changed->setEnabled(all.queue);
    m_waiting = new QLabel(all.queue
            ? QStringLiteral("待印 %1 項 (新增、修改、停止或復銷後尚未列印)").arg(all.waiting)
            : upgradeMessage(),
        which);
    m_waiting->setObjectName(QStringLiteral("WaitingLabel"));
    auto *group = new QButtonGroup(this);
    for (QRadioButton *b : { m_all, m_item, m_changed }) {
        group->addButton(b);
        whichLayout->addWidget(b);
    }
    whichLayout->addWidget(m_waiting);
    // The choice has the keyboard first: the arrows change it, Tab goes on.
    QRadioButton *first = all.queue && all.waiting > 0 ? m_changed : m_all;
    first->setChecked(true);
    first->setFocus();
    layout->addWidget(which);

    auto *form = new QFormLayout;
    m_layout = new QComboBox(this);
    for (const TagLayout &l : tagLayouts())
        m_layout->addItem(l.captionText(), l.nameText());
    m_offset = new QSpinBox(this);
    // this-> reaches the member layout(), since a local named layout is in scope; with 24 labels a
    // page the range is 0 to 23, and it is redone whenever the layout changes.
    const auto offsetRange = [this] { m_offset->setRange(0, this->layout().perPage() - 1); };
    offsetRange();
    connect(m_layout, &QComboBox::currentIndexChanged, this, offsetRange);
    auto *layoutLabel = new QLabel(QStringLiteral("標籤版面(&L)"), this);
    layoutLabel->setBuddy(m_layout);
    auto *offsetLabel = new QLabel(QStringLiteral("跳過已用標籤(&K)"), this);
    offsetLabel->setBuddy(m_offset);
    form->addRow(layoutLabel, m_layout);
    form->addRow(offsetLabel, m_offset);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, const char *name, QKeySequence key) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setShortcut(key);
        // Without auto-default none of these buttons takes Enter; each is pressed by its Alt
        // shortcut.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *previewButton
        = button(QStringLiteral("預覽"), "PreviewButton", QKeySequence(Qt::ALT | Qt::Key_V));
    QPushButton *printButton
        = button(QStringLiteral("列印"), "PrintButton", QKeySequence(Qt::ALT | Qt::Key_P));
    QPushButton *pdfButton
        = button(QStringLiteral("存成PDF"), "PdfButton", QKeySequence(Qt::ALT | Qt::Key_S));
    QPushButton *calibrateButton
        = button(QStringLiteral("校正頁"), "CalibrateButton", QKeySequence(Qt::ALT | Qt::Key_B));
    QPushButton *closeButton
        = button(QStringLiteral("關閉"), "CloseButton", QKeySequence(Qt::ALT | Qt::Key_X));
    calibrateButton->setToolTip(QStringLiteral(
        "列印標籤紙的校正頁 (Alt+B); 位移以 tarn-promo tags calibrate --offset-mm 設定"));
    previewButton->setToolTip(QStringLiteral("預覽 (Alt+V)"));
    printButton->setToolTip(QStringLiteral("列印 (Alt+P)"));
    pdfButton->setToolTip(QStringLiteral("存成PDF (Alt+S)"));
    connect(previewButton, &QPushButton::clicked, this, [this] { preview(); });
    connect(printButton, &QPushButton::clicked, this, [this] { print(); });
    connect(pdfButton, &QPushButton::clicked, this, [this] { askAndSavePdf(); });
    connect(calibrateButton, &QPushButton::clicked, this, [this] { printCalibration(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

TagChoice TagPrintDialog::choice() const
{
    // "Current item" is tested before "changed"; with neither checked the choice is "all".
    return m_item->isChecked()   ? TagChoice::Item
        : m_changed->isChecked() ? TagChoice::Changed
                                 : TagChoice::All;
}

const TagLayout &TagPrintDialog::layout() const
{
    const TagLayout *l = tagLayout(m_layout->currentData().toString());
    // A name that matches no layout falls back to the first layout in the list.
    return l ? *l : tagLayouts().front();
}

int TagPrintDialog::offset() const
{
    return m_offset->value();
}

bool TagPrintDialog::readChosen(TagBatch &batch)
{
    try {
        // Read on every action, so each one sees the current data rather than a copy taken when
        // the dialog opened.
        batch = m_read(choice());
    } catch (const DbError &e) {
        Prompter::current().error(e.message());
        return false;
    }
    if (batch.isEmpty()) {
        Prompter::current().message(QStringLiteral("沒有要列印的標籤..!"));
        return false;
    }
    return true;
}

void TagPrintDialog::setUp(QPrinter &printer) const
{
    // Full page, so the layout is measured from the paper's edge rather than from the printable
    // area.
    printer.setFullPage(true);
    TagPainter::prepare(printer, layout());
}

void TagPrintDialog::paintOn(QPrinter &printer, const TagBatch &batch, TagShift shift)
{
    QPainter painter(&printer);
    // The offset leaves that many labels blank before the first tag.
    TagPainter(layout(), shift).paint(painter, printer, batch, offset());
}

std::optional<TagShift> TagPrintDialog::askPrinter(QPrinter &printer, const QString &document)
{
    setUp(printer);
    printer.setDocName(document);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Output to a file gets a zero shift; saved offsets apply only to a real printer.
    if (!printer.outputFileName().isEmpty())
        return TagShift {};
    // The shift is stored per printer name and layout name, and one the calibration check rejects
    // stops the print.
    const TagShift shift = TagOffsets::read(printer.printerName(), layout().nameText());
    if (const QString problem = TagCalibration::shiftProblem(layout(), shift); !problem.isEmpty()) {
        Prompter::current().error(problem);
        return std::nullopt;
    }
    return shift;
}

void TagPrintDialog::printCalibration()
{
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<TagShift> shift
        = askPrinter(printer, QStringLiteral("標籤校正 %1").arg(layout().nameText()));
    if (!shift)
        return;
    // Both a refused paint and a printer in the error state count as a failure.
    if (!TagCalibration::paint(printer, layout(), *shift)
        || printer.printerState() == QPrinter::Error)
        Prompter::current().error(QStringLiteral("列印失敗 (the printer refused the page)"));
}

void TagPrintDialog::preview()
{
    TagBatch batch;
    if (!readChosen(batch))
        return;
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("預覽 %1").arg(windowTitle()));
    // The lambda holds batch by reference, which holds because exec() runs before batch goes out
    // of scope; the preview uses the default shift and records nothing.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
        [&](QPrinter *p) { paintOn(*p, batch); });
    dialog.exec();
}

void TagPrintDialog::print()
{
    TagBatch batch;
    if (!readChosen(batch))
        return;
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<TagShift> shift = askPrinter(printer, windowTitle());
    if (!shift)
        return;
    paintOn(printer, batch, *shift);
    if (printer.printerState() == QPrinter::Error) {
        Prompter::current().error(QStringLiteral("列印失敗 (the printer refused the tags)"));
        return;
    }
    // The record names the printer, or the file when the output went to one.
    printed(batch,
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
}

void TagPrintDialog::printed(const TagBatch &batch, const QString &where)
{
    try {
        m_mark(batch, where);
    } catch (const DbError &e) {
        // The tags have already gone out, so the dialog stays open and only the record is missing.
        Prompter::current().error(QStringLiteral("標籤已送出, 但列印紀錄無法寫入: ") + e.message());
        return;
    }
    Prompter::current().message(QStringLiteral("已列印 %1 張標籤, %2 項應撤下: %3")
                                    .arg(batch.tags.size())
                                    .arg(batch.takeDown.size())
                                    .arg(where));
    accept();
}

// Returns an empty string on success and the error text otherwise; "no tags" is returned with the
// reader's message already shown.
QString TagPrintDialog::savePdf(const QString &path)
{
    TagBatch batch;
    if (!readChosen(batch))
        return QStringLiteral("沒有要列印的標籤");
    // The PDF gets no printer shift, only the layout and the offset.
    const QString error = writeTagPdf(path, batch, layout(), offset());
    if (!error.isEmpty()) {
        Prompter::current().error(error);
        return error;
    }
    printed(batch, path);
    return {};
}

void TagPrintDialog::askAndSavePdf()
{
    const QString path = Prompter::current().fileName(true, QStringLiteral("存成PDF"),
        QDir::home().filePath(QStringLiteral("促銷標籤_%1.pdf").arg(m_billId)),
        QStringLiteral("PDF (*.pdf)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    savePdf(path);
}
