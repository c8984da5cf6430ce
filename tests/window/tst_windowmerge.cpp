// Two workstations on one item, the window's side by keys: another workstation saves the
// item while this window changes it; F8 shows what they changed above the question, or
// the conflict dialog with its keys (Alt+M, Alt+T, Space and Enter, Escape).

#include "EditorSession.h"
#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "WindowTestCase.h"

#include "window/FrmTarnPromotion.h"
#include "window/MergeConflictDialog.h"

#include "editor/ItemEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Another workstation changes 1001's promotion price and saves.
void theySavePrice(const QString &price)
{
    // Saves 1001 with the given price from a separate session, outside this window.
    EditorSession::savePriceElsewhere(QStringLiteral("1001"), price);
}

} // namespace

// prepareDatabase stores item 1001 once; each test calls restore1001 first, so every test starts
// from the same stored values.
class TestWindowMerge : public WindowTestCase
{
    Q_OBJECT

    void prepareDatabase(TestDatabase &db) override { storeItemOf1001(db); }

    // The column's value as stored in the database, not as shown in the window.
    QString stored(const char *column) { return storedColumn(*m_db, "1001", column); }
    void restore1001() { restoreItemOf1001(*m_db); }
    // F7 on 1001 and a price typed.
    void changePrice(const QString &price)
    {
        // Every change is made in the same December period; after F7 the focus must be on the
        // price before it is retyped.
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        w->editor().showProduct("1001");
        QTest::keyClick(w.get(), Qt::Key_F7);
        QCOMPARE(QApplication::focusWidget(), w->Ed_PRICE);
        WindowFixture::retype(w->Ed_PRICE, price);
    }

private slots:
    void theirChangeIsShownAboveTheQuestion()
    {
        // Puts the stored price back at 8, the old value in the question checked below.
        restore1001();
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        w->editor().showProduct("1001");
        QTest::keyClick(w.get(), Qt::Key_F7);
        // This window changes only the limit quantity while the other workstation changes the
        // price; the fields do not overlap, so F8 asks one question instead of opening the
        // conflict dialog.
        WindowFixture::retype(w->Ed_LIMIT_QTY, "3");
        theySavePrice("6");
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        // Exactly one prompt: the save question with their change shown above it.
        QCOMPARE(prompts.count(), 1);
        const QString question = prompts.lastText();
        QVERIFY2(question.startsWith("其他工作站") && question.contains("促銷售價 8 → 6")
                && question.endsWith("確定存檔..!"),
            qPrintable(question));
        // Both changes are stored, their price and this window's quantity; the window shows the
        // merged price and leaves editing.
        QCOMPARE(stored("PSALE_PRICE"), "6");
        QCOMPARE(stored("PLIMIT_QTY"), "3");
        QCOMPARE(w->Ed_PRICE->text(), "6");
        QCOMPARE(w->editor().mode(), EditMode::Browsing);
    }

    void conflictDialogKeys_data()
    {
        // Each row gives the key pressed in the conflict dialog, the price stored after F8, and
        // whether the window is still editing.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("price"); // stored after
        QTest::addColumn<bool>("editing"); // the window after
        QTest::newRow("Alt+M keeps mine") << int(Qt::Key_M) << int(Qt::AltModifier) << "7" << false;
        QTest::newRow("Alt+T takes theirs")
            << int(Qt::Key_T) << int(Qt::AltModifier) << "6" << false;
        QTest::newRow("Space toggles, Enter saves")
            << int(Qt::Key_Space) << int(Qt::NoModifier) << "6" << false;
        QTest::newRow("Escape writes nothing")
            << int(Qt::Key_Escape) << int(Qt::NoModifier) << "6" << true;
    }

    void conflictDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, price);
        QFETCH(bool, editing);
        restore1001();
        // Mine 7 against their 6, both changed from the stored 8: one field changed on both sides,
        // which opens the conflict dialog.
        changePrice("7");
        theySavePrice("6");
        bool shown = false;
        // F8 blocks inside the modal dialog, so the checks are queued on a zero timer that runs in
        // the dialog's event loop; if no such dialog is active, shown stays false and the test
        // fails.
        QTimer::singleShot(0, w.get(), [&] {
            auto *dialog = qobject_cast<MergeConflictDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Rejects the dialog if it is still open when the lambda returns, including after a
            // failed check returns early, so that F8 returns.
            const auto closed = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            shown = true;
            QTRY_VERIFY(dialog->isActiveWindow());
            QCOMPARE(dialog->windowTitle(), "其他工作站已修改此品項");
            QCOMPARE(dialog->table()->rowCount(), 1);
            // Row 0 shows the stored value before (8) in column 1, theirs (6) in column 2 and mine
            // (7) in column 3.
            QCOMPARE(dialog->table()->item(0, 1)->text(), "8");
            QCOMPARE(dialog->table()->item(0, 2)->text(), "6");
            QCOMPARE(dialog->table()->item(0, 3)->text(), "7");
            // Every column wider than its title and texts, all of them in the dialog.
            QTableWidget *table = dialog->table();
            // Each column must fit its title and its widest text plus the width of one 'M'.
            const QFontMetrics fm(table->font());
            for (int c = 0; c < table->columnCount(); ++c) {
                int text = table->horizontalHeader()->sectionSizeHint(c);
                for (int r = 0; r < table->rowCount(); ++r)
                    text = std::max(text, fm.horizontalAdvance(table->item(r, c)->text()));
                QVERIFY2(table->columnWidth(c) >= text + fm.horizontalAdvance('M'),
                    qPrintable(QString::number(c)));
            }
            // A maximum of 0 means the columns fit without horizontal scrolling.
            QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
            // Sent to the focused control, as a typed key would be.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key(key),
                Qt::KeyboardModifiers(modifiers));
            // Space switches the row's choice, shown in column 4, to their side; Enter then saves
            // it, so 6 is stored.
            if (key == Qt::Key_Space) {
                QCOMPARE(dialog->table()->item(0, 4)->text(), "對方");
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            }
        });
        ScriptedPrompter prompts;
        QTest::keyClick(w.get(), Qt::Key_F8);
        QVERIFY(shown);
        // Escape leaves the stored 6 from their save, and the window keeps editing with 7.
        QCOMPARE(stored("PSALE_PRICE"), price);
        QCOMPARE(w->editor().editing(), editing);
        QCOMPARE(w->Ed_PRICE->text(), editing ? "7" : price);
    }
};

QTEST_MAIN(TestWindowMerge)
#include "tst_windowmerge.moc"
