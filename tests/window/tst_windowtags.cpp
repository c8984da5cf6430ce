// "列印F2" in the window: when it can be used, and its dialog driven by keys: the items
// chosen, the layout, the offset, the preview and the PDF, and the queue it leaves.

#include "ScriptedPrompter.h"
#include "TagFixture.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"
#include "window/TagPrintDialog.h"

#include "item/DatabaseCapabilities.h"
#include "shelf/TagBatch.h"

#include "tags/TagLayout.h"
#include "tags/TagPainter.h"
#include "tags/TagPdf.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

class TestWindowTags : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

    // The window idle once: it checks its commands when its event loop waits.
    static void idle()
    {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A key to the dialog's focused control, as typed. (Tab, arrows and Space: the
    // mnemonics click a moment later, through the shortcut map.)
    static void key(QWidget *dialog, int key)
    {
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key));
    }
    int waiting()
    {
        return readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()),
            TagFixture::kBill, TagChoice::All)
            .waiting;
    }
    // F2 on the window, once it is idle: the print dialog.
    std::function<void()> printKey()
    {
        return [this] {
            idle();
            QTest::keyClick(w.get(), Qt::Key_F2);
        };
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        TagFixture::load(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
    }
    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    void enabledWhileABillIsOpenAndNothingIsTyped()
    {
        idle();
        QVERIFY(!w->ActionF2->isEnabled()); // no bill yet
        QVERIFY(WindowFixture::openPeriod(*w, "2031/08/01", "2031/08/14"));
        idle();
        QVERIFY(w->ActionF2->isEnabled());
        QVERIFY(w->SpeedButton5->isEnabled());
        QTest::keyClick(w.get(), Qt::Key_F7); // changing the item: its tag would be wrong
        idle();
        QVERIFY(!w->ActionF2->isEnabled());
        QTest::keyClick(w.get(), Qt::Key_F9);
        idle();
        QVERIFY(w->ActionF2->isEnabled());
    }

    // The current item's tag as a PDF, chosen by keys; then the changed ones are all
    // that wait.
    void currentItemToPdfByKeys()
    {
        ScriptedPrompter prompts;
        QVERIFY(WindowFixture::openPeriod(*w, "2031/08/01", "2031/08/14"));
        QCOMPARE(w->Ed_PROD_ID->text().trimmed(), "T001");
        const int before = waiting();
        QVERIFY(before > 0);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("tags.pdf");
        QVERIFY(
            WindowFixture::withDialog<TagPrintDialog>(w.get(), printKey(), [&](TagPrintDialog *d) {
                // Changed items wait: they are the first choice, with their count.
                QVERIFY(d->changedButton()->isChecked());
                QVERIFY2(
                    d->waitingLabel()->text().contains(QStringLiteral("待印 %1 項").arg(before)),
                    qPrintable(d->waitingLabel()->text()));
                QVERIFY(d->itemButton()->text().contains("T001"));
                // The choice has the keyboard: Up picks the current item.
                QCOMPARE(d->focusWidget(), d->changedButton());
                key(d, Qt::Key_Up);
                QVERIFY(d->itemButton()->isChecked());
                key(d, Qt::Key_Tab);
                QCOMPARE(d->focusWidget(), d->layoutBox());
                key(d, Qt::Key_Down);
                QCOMPARE(d->layout().nameText(), "a4-2x4");
                QCOMPARE(d->offsetBox()->maximum(), 7);
                key(d, Qt::Key_Tab);
                QCOMPARE(d->focusWidget(), d->offsetBox());
                QTest::keyClicks(d->offsetBox(), "3");
                QCOMPARE(d->offset(), 3);
                prompts.answerFileName(pdf); // the file question, answered
                for (int i = 0; i < 3; ++i) // past "預覽" and "列印" to "存成PDF"
                    key(d, Qt::Key_Tab);
                QCOMPARE(d->focusWidget()->objectName(), "PdfButton");
                key(d, Qt::Key_Space);
                QTRY_VERIFY(!d->isVisible()); // done: the dialog closed
            }));
        QVERIFY2(prompts.lastText().contains("已列印 1 張標籤"), qPrintable(prompts.lastText()));
        QProcess text;
        text.start("pdftotext", { pdf, "-" });
        QVERIFY(text.waitForFinished(30000));
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(shown.contains("特級烏龍茶") && !shown.contains("鮮奶"),
            qPrintable(shown + prompts.lastText()));
        QCOMPARE(waiting(), before - 1);
    }

    // The preview shows the chosen tags and marks nothing; with nothing waiting it says so.
    void previewAndNothingWaiting()
    {
        ScriptedPrompter prompts;
        QTemporaryDir dir;
        QVERIFY(WindowFixture::openPeriod(*w, "2031/08/01", "2031/08/14"));
        const int before = waiting();
        QVERIFY(
            WindowFixture::withDialog<TagPrintDialog>(w.get(), printKey(), [&](TagPrintDialog *d) {
                QCOMPARE(d->focusWidget(), d->changedButton());
                key(d, Qt::Key_Up);
                key(d, Qt::Key_Up);
                QVERIFY(d->allButton()->isChecked());
                int pages = -1;
                WindowFixture::whenShows<QPrintPreviewDialog>(this, [&](QPrintPreviewDialog *p) {
                    QCoreApplication::processEvents();
                    pages = p->findChild<QPrintPreviewWidget *>()->pageCount();
                    p->reject();
                });
                key(d, Qt::Key_Tab);
                key(d, Qt::Key_Tab);
                key(d, Qt::Key_Tab);
                QCOMPARE(d->focusWidget()->objectName(), "PreviewButton");
                key(d, Qt::Key_Space);
                QTRY_COMPARE(pages, 1); // four tags on one sheet of 24
                QVERIFY(d->isVisible());
            }));
        QCOMPARE(waiting(), before);

        // Everything printed: nothing waits, and the changed choice has nothing to print.
        markTagsPrinted(m_db->connection(),
            readTagBatch(m_db->connection(), DatabaseCapabilities::of(m_db->connection()),
                TagFixture::kBill, TagChoice::Changed));
        QVERIFY(
            WindowFixture::withDialog<TagPrintDialog>(w.get(), printKey(), [&](TagPrintDialog *d) {
                QVERIFY(d->allButton()->isChecked());
                QCOMPARE(d->focusWidget(), d->allButton());
                QVERIFY(d->waitingLabel()->text().contains("待印 0 項"));
                key(d, Qt::Key_Down);
                key(d, Qt::Key_Down);
                QVERIFY(d->changedButton()->isChecked());
                QCOMPARE(d->savePdf(dir.filePath("never.pdf")), "沒有要列印的標籤");
                QVERIFY(!QFile::exists(dir.filePath("never.pdf")));
            }));
        QCOMPARE(prompts.lastText(), "沒有要列印的標籤..!");
    }

    // A printer gets the same pages as the PDF file: a PDF printer's file reads the same,
    // on the same paper.
    void printerGetsTheSameDrawing()
    {
        const TagBatch batch = readTagBatch(m_db->connection(),
            DatabaseCapabilities::of(m_db->connection()), TagFixture::kBill, TagChoice::All);
        const TagLayout &l = *tagLayout("a4-2x4");
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printer.pdf"));
        printer.setFullPage(true);
        TagPainter::prepare(printer, l);
        {
            QPainter painter(&printer);
            TagPainter(l).paint(painter, printer, batch, 2);
        }
        QCOMPARE(writeTagPdf(dir.filePath("writer.pdf"), batch, l, 2), QString());
        const auto read = [](const QString &program, const QString &pdf) {
            QProcess p;
            p.start(program, { pdf, "-" });
            p.waitForFinished(30000);
            // The words of the pages (the resolutions differ: lines may fall apart
            // in another order).
            QStringList words = QString::fromUtf8(p.readAllStandardOutput())
                                    .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            words.sort();
            return words;
        };
        const QStringList printed = read("pdftotext", dir.filePath("printer.pdf"));
        QVERIFY2(printed.contains("特級烏龍茶") && printed.contains("3件"),
            qPrintable(printed.join(' ')));
        QCOMPARE(printed, read("pdftotext", dir.filePath("writer.pdf")));
        QProcess info;
        info.start("pdfinfo", { dir.filePath("printer.pdf") });
        QVERIFY(info.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains("(A4)"));
    }
};

QTEST_MAIN(TestWindowTags)
#include "tst_windowtags.moc"
