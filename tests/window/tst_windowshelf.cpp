// "標籤工作" (Ctrl+J) driven by keys from the window: the day's list and its counts,
// codes typed as a scanner types them (not printed yet, not on the list), the due tags
// printed through the print dialog (Alt+P, then Alt+S to a PDF), and a scan marking a
// printed tag hung and moving to its line.

#include "ScriptedPrompter.h"
#include "TagFixture.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"
#include "window/ShelfWorkDialog.h"
#include "window/TagPrintDialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Test class: the database, the tag fixture and the window fixture are built once, and each test
// gets a new window.
class TestWindowShelf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

    // Types the code then Return, the way a scanner sends it.
    static void scan(ShelfWorkDialog *d, const QString &code)
    {
        QTest::keyClicks(d->scanBox(), code);
        QTest::keyClick(d->scanBox(), Qt::Key_Return);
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

    void listScanAndPrint()
    {
        ScriptedPrompter prompts;
        QTemporaryDir dir;
        // The window must be active for Ctrl+J to reach it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const bool shown = WindowFixture::withDialog<ShelfWorkDialog>(
            w.get(), [&] { QTest::keyClick(w.get(), Qt::Key_J, Qt::ControlModifier); },
            [&](ShelfWorkDialog *d) {
                QCOMPARE(d->windowTitle(), "標籤工作");
                // The dialog opens on tomorrow's list, and its counts name that day.
                QCOMPARE(d->dateBox()->date(), QDate::currentDate().addDays(1));
                QVERIFY(d->countsLabel()->text().startsWith("明日 "));
                // Changing the date reloads the list and the counts for that day.
                d->dateBox()->setDate(QDate(2031, 8, 1));
                QCOMPARE(d->countsLabel()->text(),
                    "2031/08/01: 新上 3 變價 0 撤下 0, 未列印 3, 待上架 0");
                QCOMPARE(d->table()->rowCount(), 3);
                QCOMPARE(d->table()->item(0, 1)->text(), "T001");
                QCOMPARE(d->table()->item(0, 6)->text(), "未列印");
                // The scan box has the focus, so a scan needs no click first.
                QVERIFY(d->scanBox()->hasFocus());

                // A tag on the list that is not printed yet is refused and stays unhung.
                scan(d, "4710088430014");
                QVERIFY2(d->statusLabel()->text().contains("標籤尚未列印"),
                    qPrintable(d->statusLabel()->text()));
                // A code not on this day's list is reported and adds no row.
                scan(d, "A-12345"); // 鮮奶 runs from 08/05
                QVERIFY2(d->statusLabel()->text().startsWith("不在本日清單"),
                    qPrintable(d->statusLabel()->text()));
                QCOMPARE(d->table()->rowCount(), 3);

                const QString pdf = dir.filePath("day.pdf");
                // Queues the file name asked for when the PDF is saved.
                prompts.answerFileName(pdf);
                QVERIFY(WindowFixture::withDialog<TagPrintDialog>(
                    d, [&] { QTest::keyClick(d, Qt::Key_P, Qt::AltModifier); },
                    [&](TagPrintDialog *print) {
                        // Alt+S saves to the queued file, and the print dialog closes itself.
                        QTest::keyClick(print, Qt::Key_S, Qt::AltModifier);
                        QTRY_VERIFY(!print->isVisible());
                    }));
                // More than 1000 bytes: pages were written to the file.
                QVERIFY(QFile(pdf).size() > 1000);
                // After printing, all three tags move from not printed to waiting to be hung; QTRY
                // allows for the label to update later.
                QTRY_COMPARE(d->countsLabel()->text(),
                    "2031/08/01: 新上 3 變價 0 撤下 0, 未列印 0, 待上架 3");

                // The focus goes back to the scan box after the print dialog.
                d->scanBox()->setFocus();
                // Scanning a printed tag marks it hung and selects its line, row 1 for T003.
                scan(d, "4901234567894");
                QVERIFY2(d->statusLabel()->text().contains("T003 新上 已上架"),
                    qPrintable(d->statusLabel()->text()));
                QCOMPARE(d->table()->currentRow(), 1);
                QCOMPARE(d->table()->item(1, 6)->text(), "已上架");
                QCOMPARE(d->countsLabel()->text(),
                    "2031/08/01: 新上 3 變價 0 撤下 0, 未列印 0, 待上架 2");
            });
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Only the last scan set HUNG_AT; the two refused scans wrote nothing.
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM TP_SHELF_TAG WHERE HUNG_AT IS NOT NULL"), "1");
    }
};

QTEST_MAIN(TestWindowShelf)
#include "tst_windowshelf.moc"
