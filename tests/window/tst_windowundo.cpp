// Taking a change back in the window: F12, a change picked, "還原此異動(U)...", the
// preview, "還原(A)", the bill shown again; the whole bill stopped and resumed from the
// query menu with a confirmation (default No); both refused while an item is edited.

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"
#include "window/HistoryDialog.h"
#include "window/UndoDialog.h"

#include "recordset/RecordSet.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Test class: the database, the catalogue and the window fixture are built once; each test gets a
// new window, closed in cleanup.
class TestWindowUndo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

    // Key to the window through the fixture.
    void press(int key) { WindowFixture::press(*w, key); }
    // Hands the modal dialog of type T that shows next to look, then closes it if open.
    template<typename T> void whenShown(const std::function<void(T *)> &look, bool *shown)
    {
        // Checks on each turn of the event loop, that is once the call that opens the dialog is
        // blocking in it, and schedules itself again until a modal T is active.
        QTimer::singleShot(0, this, [this, look, shown] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Not up yet: look again.
                whenShown<T>(look, shown);
                return;
            }
            *shown = true;
            // After look, rejects the dialog if it is still open, so the blocking call returns and
            // the test goes on.
            look(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
    }
    QString stopped(const QString &bill)
    {
        // How many of the bill's rows are marked stopped.
        return m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE STOP_SALE = 'Y' AND "
                            "MASTERBILLID = '"
            + bill + "'");
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
    }
    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    void undoFromTheHistoryAndStopTheBill()
    {
        ScriptedPrompter prompts;
        // The queued confirm lets openPeriod create a new May 2041 period.
        prompts.answerConfirm(true); // a new period
        QVERIFY(WindowFixture::openPeriod(*w, "2041/05/01", "2041/05/31"));
        const QString bill = w->Ed_MASTERBILLID->text();
        // Each product: F5 starts a new item, the code is typed and accepted, the price is set to
        // 25, and the confirm is queued before F8 saves.
        for (const char *product : { "3001", "1003" }) {
            QTest::keyClick(w.get(), Qt::Key_F5);
            QTest::keyClicks(w->Ed_PROD_ID, product);
            press(Qt::Key_Return);
            WindowFixture::retype(w->Ed_PRICE, "25");
            press(Qt::Key_Tab);
            prompts.answerConfirm(true);
            QTest::keyClick(w.get(), Qt::Key_F8);
        }
        // Changes 3001 from 25 to 22, the change taken back below.
        QVERIFY(w->data().CDS_PRODLIST->locate("PROD_ID", "3001"));
        QTest::keyClick(w.get(), Qt::Key_F7);
        WindowFixture::retype(w->Ed_PRICE, "22");
        press(Qt::Key_Tab);
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QCOMPARE(w->Ed_PRICE->text(), "22");

        // F12, the newest change (25 → 22) picked, its preview, "還原(A)".
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        bool historyShown = false, previewShown = false;
        // Registered before F12 is pressed; the handler for the preview is registered inside it
        // before Alt+U, so it catches the UndoDialog opened from the history.
        whenShown<HistoryDialog>(
            [&](HistoryDialog *d) {
                QVERIFY(d->undoButton());
                QCOMPARE(d->undoButton()->text(), QStringLiteral("還原此異動(&U)..."));
                // Row 0 is the newest change, the edit from 25 to 22.
                d->table()->setCurrentIndex(d->model()->index(0, 0));
                whenShown<UndoDialog>(
                    [&](UndoDialog *u) {
                        // One row for 3001, marked as taken back, with the change shown the other
                        // way, 22 → 25.
                        QCOMPARE(u->table()->rowCount(), 1);
                        QCOMPARE(u->table()->item(0, 1)->text(), "3001");
                        QCOMPARE(u->table()->item(0, 2)->text(), QStringLiteral("還原"));
                        QVERIFY2(u->table()->item(0, 4)->text().contains(
                                     QStringLiteral("促銷售價 22 → 25")),
                            qPrintable(u->table()->item(0, 4)->text()));
                        QCOMPARE(u->applyButton()->text(), QStringLiteral("還原(&A)"));
                        QVERIFY(u->applyButton()->isEnabled());
                        QTRY_VERIFY(u->isActiveWindow());
                        // Alt+A applies the undo, and the preview closes itself.
                        QTest::keyClick(u, Qt::Key_A, Qt::AltModifier);
                        QTRY_VERIFY(!u->isVisible());
                    },
                    &previewShown);
                QTRY_VERIFY(d->isActiveWindow());
                // Alt+U opens the preview; the mnemonic clicks a moment later, so QTRY waits for
                // the preview.
                QTest::keyClick(d, Qt::Key_U, Qt::AltModifier);
                // (A mnemonic clicks its button a moment later, as a click shows.)
                QTRY_VERIFY(previewShown);
            },
            &historyShown);
        // F12 blocks in the history until its handler ends and the dialog is rejected, so both
        // flags can be checked right after.
        QTest::keyClick(w.get(), Qt::Key_F12);
        QVERIFY(historyShown);
        QVERIFY(previewShown);
        // The bill shown again: the price before the change.
        QVERIFY(w->data().CDS_PRODLIST->locate("PROD_ID", "3001"));
        // The window shows the bill again after the undo; QTRY allows for that to happen later,
        // and the stored row 0 must also read 25.
        QTRY_COMPARE(w->Ed_PRICE->text(), "25");
        QCOMPARE(m_db->scalar("SELECT PSALE_PRICE FROM PSALE_SUB WHERE PROD_ID = '3001' AND "
                              "MASTERBILLID = '"
                     + bill + "' AND TP_ITEM_ROW = 0"),
            "25");

        // The same change again: "此異動已還原", nothing to apply.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Resets both flags so that the second round must show both dialogs again.
        historyShown = previewShown = false;
        whenShown<HistoryDialog>(
            [&](HistoryDialog *d) {
                // Newest first: the undo, then the change it took back.
                QCOMPARE(
                    d->model()->index(0, 3).data().toString().left(3), QStringLiteral("還原 "));
                // Finds the first row whose kind is the plain save, the change that was already
                // taken back; if none is found, row ends at rowCount and the index is invalid.
                int row = 0;
                while (row < d->model()->rowCount()
                    && d->model()->index(row, 3).data().toString() != QStringLiteral("存檔"))
                    ++row;
                d->table()->setCurrentIndex(d->model()->index(row, 0));
                whenShown<UndoDialog>(
                    [&](UndoDialog *u) {
                        QCOMPARE(u->summary()->text(), QStringLiteral("此異動已還原"));
                        QVERIFY(!u->applyButton()->isEnabled());
                    },
                    &previewShown);
                // click() presses the button at once, with no mnemonic delay to wait for.
                d->undoButton()->click();
            },
            &historyShown);
        QTest::keyClick(w.get(), Qt::Key_F12);
        QVERIFY(historyShown && previewShown);

        // The whole bill stopped: asked with its count, No by default, then Yes.
        prompts.clear();
        // With no confirm queued the answer is No, the default, so nothing is stopped.
        w->ActionStopBill->trigger();
        // The question states the bill's 2 items in progress.
        QCOMPARE(prompts.texts(),
            QStringList { QStringLiteral("確定停止本檔期全部 2 個進行中的品項..?") });
        QCOMPARE(stopped(bill), "0");
        prompts.answerConfirm(true);
        w->ActionStopBill->trigger();
        // After Yes, rows are stopped and none of the bill's rows is left running.
        QCOMPARE(stopped(bill).toInt() > 0, true);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM PSALE_SUB WHERE STOP_SALE = 'N' AND "
                              "MASTERBILLID = '"
                     + bill + "'"),
            "0");
        prompts.answerConfirm(true);
        // Resuming clears the stop on every row of the bill.
        w->ActionResumeBill->trigger();
        QCOMPARE(stopped(bill), "0");

        // Refused while an item is edited.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->data().CDS_PRODLIST->locate("PROD_ID", "3001"));
        // F7 puts 3001 into editing with its price field open for typing.
        QTest::keyClick(w.get(), Qt::Key_F7);
        QVERIFY(w->Ed_PRICE->isEnabled() && !w->Ed_PRICE->isReadOnly());
        prompts.clear();
        // Stopping is refused with a message while the item is edited, and nothing is stopped.
        w->ActionStopBill->trigger();
        QCOMPARE(prompts.texts(),
            QStringList { QStringLiteral("請先存檔 (F8) 或還原 (F9) 正在輸入的品項..!") });
        QCOMPARE(stopped(bill), "0");
        prompts.answerConfirm(true);
        // F9 leaves the edit before cleanup closes the window.
        QTest::keyClick(w.get(), Qt::Key_F9);
    }
};

QTEST_MAIN(TestWindowUndo)
#include "tst_windowundo.moc"
