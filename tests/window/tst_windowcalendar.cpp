// The calendar (Ctrl+L) and the product's timeline (Ctrl+T) driven by keys from the
// window: a month back and forth, the zoom, a bill picked with Enter opening its period,
// the timeline's list and its in-effect box, and their pictures saved by Alt+S.

#include "CalendarFixture.h"
#include "ScriptedPrompter.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "window/CalendarDialog.h"
#include "window/FrmTarnPromotion.h"
#include "window/TimelineDialog.h"

#include "controls/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Lists the ids of the bills the calendar holds, in the calendar's own order, so a test can
// compare the whole row of bills at once.
QStringList bills(const CalendarDialog *d)
{
    QStringList out;
    for (const CalendarBill &b : d->calendar().bills)
        out << b.billId;
    return out;
}

} // namespace

// Drives the calendar and the timeline from the window with keys; initTestCase loads the
// calendar's bills once, and init and cleanup give each test a fresh window over that database.
class TestWindowCalendar : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built once on the test database and held until the run ends.
    std::unique_ptr<WindowFixture> m_site;
    // The window under test, opened by init before each test and closed by cleanup after it.
    std::unique_ptr<TFormTarnPromotion> w;

    // Ctrl and key on the window.
    std::function<void()> ctrlKey(int key)
    {
        // Returns the key press instead of making it, so that withDialog can make the press that
        // opens the dialog it then handles.
        return [this, key] { QTest::keyClick(w.get(), Qt::Key(key), Qt::ControlModifier); };
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        // The calendar's bills go in before any window opens, since both tests read them.
        CalendarFixture::load(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
    }
    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    void calendarByKeys()
    {
        ScriptedPrompter prompts;
        // The March period opens on bill C1, the bill the calendar then starts on.
        QVERIFY(WindowFixture::openPeriod(*w, "2031/03/01", "2031/03/31"));
        QCOMPARE(w->Ed_MASTERBILLID->text(), QStringLiteral("C1"));
        QTemporaryDir dir;
        QVERIFY(WindowFixture::withDialog<CalendarDialog>(
            w.get(), ctrlKey(Qt::Key_L), [&](CalendarDialog *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("促銷行事曆"));
                QCOMPARE(d->from(), QDate(2031, 3, 1));
                QCOMPARE(d->to(), QDate(2031, 3, 31));
                // The bills come in the calendar's order, C3 before C2, not sorted by id.
                QCOMPARE(bills(d), (QStringList { "C1", "C3", "C2" }));
                QCOMPARE(d->selectedBill(), QStringLiteral("C1"));
                QTest::keyClick(d, Qt::Key_Right);
                QCOMPARE(d->selectedBill(), QStringLiteral("C3"));
                // PageDown moves the range a month on, to April, whose bills are C2 and C4.
                QTest::keyClick(d, Qt::Key_PageDown);
                QCOMPARE(d->from(), QDate(2031, 4, 1));
                QCOMPARE(bills(d), (QStringList { "C2", "C4" }));
                QCOMPARE(d->selectedBill(), QStringLiteral("C2")); // C3 is gone: the first
                // Y widens the range to a year from 2031/04/01 (to 2032/03/31), Q narrows it to a
                // quarter (to 2031/06/30), and M back to a month.
                QTest::keyClick(d, Qt::Key_Y);
                QCOMPARE(d->to(), QDate(2032, 3, 31));
                QTest::keyClick(d, Qt::Key_Q);
                QCOMPARE(d->to(), QDate(2031, 6, 30));
                QTest::keyClick(d, Qt::Key_M);
                // Two PageUp from April reach February, where only C6 lies; PageDown brings March
                // back before the picture is saved.
                QTest::keyClick(d, Qt::Key_PageUp);
                QTest::keyClick(d, Qt::Key_PageUp);
                QCOMPARE(bills(d), (QStringList { "C6" }));
                QTest::keyClick(d, Qt::Key_PageDown);
                // The file question is answered beforehand, since the dialog asks it inside Alt+S.
                prompts.answerFileName(dir.filePath("march.pdf"));
                QTest::keyClick(d, Qt::Key_S, Qt::AltModifier);
                // A mnemonic clicks its button a moment later.
                QTRY_VERIFY(QFile(dir.filePath("march.pdf")).size() > 1000);
                // Back in March, C6 is gone, so the first bill, C1, is selected; two steps right
                // pass C3 and reach C2.
                QTest::keyClick(d, Qt::Key_Right);
                QTest::keyClick(d, Qt::Key_Right);
                QCOMPARE(d->selectedBill(), QStringLiteral("C2"));
                QTest::keyClick(d, Qt::Key_Return);
                QVERIFY(!d->isVisible());
            }));
        // Enter opened C2's period in the window.
        QTRY_COMPARE(w->Ed_MASTERBILLID->text(), QStringLiteral("C2"));
        // C2 runs 2031/03/31 to 2031/04/15, and the window's period takes those dates.
        QCOMPARE(w->MaskEdit1->text(), QStringLiteral("2031/03/31"));
        QCOMPARE(w->MaskEdit2->text(), QStringLiteral("2031/04/15"));
        QCOMPARE(w->Ed_PROD_ID->text().trimmed(), QStringLiteral("1001"));
        // The file question alone: no message.
        QCOMPARE(prompts.texts(), QStringList { "存成圖片" });
    }

    void timelineByKeys()
    {
        ScriptedPrompter prompts;
        // No product in the pane yet: said so.
        QVERIFY(!WindowFixture::withDialog<TimelineDialog>(
            w.get(), ctrlKey(Qt::Key_T), [](TimelineDialog *) {}));
        // The one prompt is the message about the empty pane; withDialog gave false because no
        // dialog opened.
        QCOMPARE(prompts.texts().size(), 1);
        // Opening the period puts 1001 in the pane, the product the timeline is drawn for.
        QVERIFY(WindowFixture::openPeriod(*w, "2031/03/01", "2031/03/31"));
        QCOMPARE(w->Ed_PROD_ID->text().trimmed(), QStringLiteral("1001"));
        QTemporaryDir dir;
        QVERIFY(WindowFixture::withDialog<TimelineDialog>(
            w.get(), ctrlKey(Qt::Key_T), [&](TimelineDialog *d) {
                auto *list = d->findChild<QTableWidget *>("ItemList");
                QCOMPARE(list->rowCount(), 3);
                QCOMPARE(list->item(0, 0)->text(), QStringLiteral("C6"));
                // Items run with C6 first and the newest last; Up from the newest selects C1 at
                // row 1.
                QCOMPARE(d->selectedItem(), 2); // the newest
                QTest::keyClick(list, Qt::Key_Up);
                QCOMPARE(d->selectedItem(), 1);
                QVERIFY2(d->detailsText().startsWith("C1  2031/03/01 ~ 2031/03/31"),
                    qPrintable(d->detailsText()));
                QVERIFY2(
                    d->detailsText().contains("買3 200 (會員 190)"), qPrintable(d->detailsText()));

                // The in-effect box prices a quantity on one date: on 2031/03/31 both C1 and C2
                // run; Alt+M makes it a member, 4 is the quantity, Alt+Q asks.
                auto *date = d->findChild<QLineEdit *>("InEffectDate");
                date->selectAll();
                QTest::keyClicks(date, "20310331");
                QTest::keyClick(d, Qt::Key_M, Qt::AltModifier);
                QTRY_VERIFY(d->findChild<QCheckBox *>("InEffectMember")->isChecked());
                auto *qty = d->findChild<QSpinBox *>("InEffectQty");
                qty->setFocus();
                qty->selectAll();
                QTest::keyClicks(qty, "4");
                QTest::keyClick(d, Qt::Key_Q, Qt::AltModifier);
                QTRY_VERIFY(d->inEffectText().contains("最低: 265"));
                const QString answer = d->inEffectText();
                QVERIFY2(
                    answer.contains("最低: 265 元 (C1) 3件 190元 + 1 × 75"), qPrintable(answer));
                QVERIFY2(answer.contains("C2 (2031/03/31 ~ 2031/04/15): 340 元 = 4 × 85"),
                    qPrintable(answer));
                QVERIFY2(answer.contains("收銀機的規則"), qPrintable(answer));
                QVERIFY2(answer.contains("不計入總價"), qPrintable(answer));

                prompts.answerFileName(dir.filePath("tea.png"));
                QTest::keyClick(d, Qt::Key_S, Qt::AltModifier);
                // Alt+S saves the timeline as a picture of 1684 × 1190 pixels.
                QTRY_COMPARE(QImage(dir.filePath("tea.png")).size(), QSize(1684, 1190));
            }));
    }
};

QTEST_MAIN(TestWindowCalendar)
#include "tst_windowcalendar.moc"
