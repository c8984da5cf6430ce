/*
 * Qt Test cases for TMaskEdit as a date box, comparing two views of its contents. text() is always
 * ten characters, with blanks as spaces and slashes at positions 4 and 7, while editText() shows
 * the blanks as underscores. The tests type keys, set text by code, delete, paste and try to leave
 * the box. A ScriptedPrompter captures the message shown when leaving is refused. Window gives the
 * box the focus with the cursor at 0, so typed keys fill it from the first year digit.
 */
#include "ScriptedPrompter.h"

#include "controls/MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The date box "!0000/99/99;1;_": what the program reads, what the user sees, and the
// refusal to leave a changed box without its year.
class TestMaskEdit : public QObject
{
    Q_OBJECT

private:
    struct Window
    {
        // Declared before date and other, so their default initializers can parent them to it; top
        // deletes them when the Window goes.
        QWidget top;
        TMaskEdit *date = new TMaskEdit(&top);
        QLineEdit *other = new QLineEdit(&top);
        Window()
        {
            auto *layout = new QVBoxLayout(&top);
            layout->addWidget(date);
            layout->addWidget(other);
            top.show();
            // The window is made active and waited for, so key clicks and focus changes reach the
            // box.
            QApplication::setActiveWindow(&top);
            QVERIFY(QTest::qWaitForWindowActive(&top));
            date->setFocus();
            date->setCursorPosition(0);
        }
    };

private slots:
    void typedText_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text"); // as the program reads it
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << ""
                                 << "    /  /  "
                                 << "____/__/__";
        QTest::newRow("whole date") << "20240105"
                                    << "2024/01/05"
                                    << "2024/01/05";
        QTest::newRow("year and a month digit") << "20241"
                                                << "2024/1 /  "
                                                << "2024/1_/__";
        QTest::newRow("slash ends the month") << "2024/1/5"
                                              << "2024/1 /5 "
                                              << "2024/1_/5_";
        QTest::newRow("slashes typed in place") << "2024/01/05"
                                                << "2024/01/05"
                                                << "2024/01/05";
        QTest::newRow("letters refused") << "20a2b4"
                                         << "2024/  /  "
                                         << "2024/__/__";
        QTest::newRow("too many digits") << "202401059"
                                         << "2024/01/05"
                                         << "2024/01/05";
        QTest::newRow("year only partly") << "20"
                                          << "20  /  /  "
                                          << "20__/__/__";
    }
    void typedText()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Window w;
        QTest::keyClicks(w.date, keys);
        QCOMPARE(w.date->text(), text);
        QCOMPARE(w.date->editText(), shown);
        // The length stays at ten whatever was typed.
        QCOMPARE(w.date->text().size(), 10);
        // Only typed keys mark the box modified.
        QCOMPARE(w.date->isModified(), !keys.isEmpty());
    }

    void programText_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << "2031/07/04"
                              << "2031/07/04";
        QTest::newRow("empty") << ""
                               << "    /  /  ";
        QTest::newRow("empty mask text") << "    /  /  "
                                         << "    /  /  ";
        QTest::newRow("blank inside stays in its place") << "2024/ 1/05"
                                                         << "2024/ 1/05";
        QTest::newRow("short") << "2024"
                               << "2024/  /  ";
        QTest::newRow("other separators") << "2024-01-05"
                                          << "2024/01/05";
        QTest::newRow("no digits") << "abcd/ef/gh"
                                   << "    /  /  ";
        QTest::newRow("too long") << "2024/01/0599"
                                  << "2024/01/05";
    }
    void programText()
    {
        QFETCH(QString, set);
        QFETCH(QString, text);
        TMaskEdit date;
        date.setText(set);
        QCOMPARE(date.text(), text);
        QString shown = text;
        // Builds the expected editText by turning blanks into underscores at the eight digit
        // positions, leaving the slashes at 4 and 7.
        for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 })
            if (shown[i] == QLatin1Char(' '))
                shown[i] = QLatin1Char('_');
        QCOMPARE(date.editText(), shown);
        // Text set by code never marks the box modified.
        QVERIFY(!date.isModified());
        date.clear();
        // Clearing gives the blank ten-character text, not an empty string.
        QCOMPARE(date.text(), QStringLiteral("    /  /  "));
    }

    void deletingBlanksPositionsAndSkipsSlashes()
    {
        Window w;
        w.date->setText(QStringLiteral("2024/01/05"));
        w.date->setCursorPosition(10);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w.date, Qt::Key_Backspace);
        QCOMPARE(w.date->text(), QStringLiteral("2024/0 /  "));
        QCOMPARE(w.date->cursorPosition(), 6);
        w.date->setCursorPosition(0);
        // Delete blanks the digit at the cursor in place; nothing after it shifts left.
        QTest::keyClick(w.date, Qt::Key_Delete);
        QCOMPARE(w.date->text(), QStringLiteral(" 024/0 /  "));
        // A selection typed over is blanked first; the digit lands at its start.
        w.date->setSelection(0, 10);
        QTest::keyClicks(w.date, QStringLiteral("1"));
        QCOMPARE(w.date->text(), QStringLiteral("1   /  /  "));
    }

    void pasteFillsPositionsFromTheCursor()
    {
        Window w;
        QApplication::clipboard()->setText(QStringLiteral("2031/07/04 and more"));
        QTest::keyClick(w.date, Qt::Key_V, Qt::ControlModifier);
        // The paste fills positions from the cursor at 0; text beyond the tenth position is
        // dropped.
        QCOMPARE(w.date->text(), QStringLiteral("2031/07/04"));
        QVERIFY(w.date->isModified());
    }

    void leavingWithoutTheYearIsRefused()
    {
        ScriptedPrompter prompter;
        Window w;
        w.date->setText(QStringLiteral("2031/07/04"));
        w.date->selectAll();
        // Typing over the whole selection leaves only "20" in the year, which marks the box
        // changed.
        QTest::keyClicks(w.date, QStringLiteral("20"));
        QTest::keyClick(w.date, Qt::Key_Tab);
        QVERIFY(w.date->hasFocus());
        QCOMPARE(prompter.texts(),
            QStringList {
                QStringLiteral("Invalid input value.  Use escape key to abandon changes") });
        // The year's third digit is the first one missing.
        QCOMPARE(w.date->cursorPosition(), 2); // at the first missing year digit

        w.other->setFocus(Qt::MouseFocusReason); // a click elsewhere is refused as well
        QVERIFY(w.date->hasFocus());
        // Each refused attempt shows the message again.
        QCOMPARE(prompter.count(), 2);

        // Escape puts back the text from before the change; then the box can be left.
        QTest::keyClick(w.date, Qt::Key_Escape);
        QCOMPARE(w.date->text(), QStringLiteral("2031/07/04"));
        // Escape restores the text from before the change and clears the modified flag, so the
        // next Tab is not refused.
        QVERIFY(!w.date->isModified());
        QTest::keyClick(w.date, Qt::Key_Tab);
        QVERIFY(w.other->hasFocus());
        QCOMPARE(prompter.count(), 2);
    }

    void leavingIsAllowed_data()
    {
        QTest::addColumn<QString>("before"); // set by the program
        QTest::addColumn<QString>("keys"); // then typed at the start of the box
        // A full year is enough; blank month and day do not stop the focus from leaving.
        QTest::newRow("year typed, month and day left empty") << ""
                                                              << "2031";
        // "20" is incomplete, but it was set by code and not changed, so leaving is allowed.
        QTest::newRow("incomplete text the user did not change") << "20"
                                                                 << "";
        QTest::newRow("empty box left alone") << ""
                                              << "";
    }
    void leavingIsAllowed()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        ScriptedPrompter prompter;
        Window w;
        w.date->setText(before);
        w.date->setCursorPosition(0);
        QTest::keyClicks(w.date, keys);
        QTest::keyClick(w.date, Qt::Key_Tab);
        QVERIFY(w.other->hasFocus());
        QCOMPARE(prompter.count(), 0);
    }

    void escapeWithoutChangeIsPassedOn()
    {
        Window w;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w.date, &escape);
        // An unchanged box leaves Escape unaccepted, so Qt passes it on to the parent widget.
        QVERIFY(!escape.isAccepted());
    }
};

QTEST_MAIN(TestMaskEdit)
#include "tst_maskedit.moc"
