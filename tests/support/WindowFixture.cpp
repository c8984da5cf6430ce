/*
 * Drives the promotion window in tests through real key events. The constructors only build the
 * SiteFolder; the static helpers open, close and type into a window. Dialogs are answered by
 * polling: whenModalShows checks activeModalWidget every 20 ms from a timer owned by a context
 * object. withModal adds keyboard checks, a close on exit and a watchdog, so that a dialog opened
 * by keys() is served from inside its own modal loop.
 */
#include "WindowFixture.h"

#include "TestDatabase.h"

#include "window/FrmTarnPromotion.h"

#include "lookup/Getdata.h"

#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

WindowFixture::WindowFixture(const TestDatabase &db)
    : m_site(db)
{ }

WindowFixture::WindowFixture(const QString &database)
    : m_site(database)
{ }

std::unique_ptr<TFormTarnPromotion> WindowFixture::openWindow()
{
    auto window = std::make_unique<TFormTarnPromotion>();
    window->show();
    QApplication::setActiveWindow(window.get());
    // This is only a warning: the window is returned even if it never became active.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the promotion window did not become active");
    return window;
}

void WindowFixture::press(TFormTarnPromotion &window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    // Keys go where a user's would: to the focused control, or to the window when nothing has the
    // focus.
    QTest::keyClick(target ? target : &window, Qt::Key(key), modifiers);
}

void WindowFixture::retype(QLineEdit *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    // With the text selected, the typed text replaces the old contents instead of adding to them.
    box->selectAll();
    QTest::keyClicks(box, text);
}

bool WindowFixture::newItem(TFormTarnPromotion &window, const QString &product)
{
    QTest::keyClick(&window, Qt::Key_F5);
    QTest::keyClicks(window.Ed_PROD_ID, product);
    press(window, Qt::Key_Return);
    // Success is judged only by where the focus lands after Return, not by what the pane shows.
    return QApplication::focusWidget() == window.Ed_PRICE;
}

void WindowFixture::closeWindow(std::unique_ptr<TFormTarnPromotion> &window)
{
    // A lookup dialog is discarded when control returns to the event loop, before the
    // window can go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
}

bool WindowFixture::openPeriod(TFormTarnPromotion &window, const QString &start, const QString &end)
{
    // The dates are set directly rather than typed, so no key events reach the mask edits.
    window.MaskEdit1->setText(start);
    window.MaskEdit2->setText(end);
    return ErrorReport::guard([&window] { window.SpeedButton1Click(); });
}

void WindowFixture::whenLookupShows(
    QObject *context, const std::function<void(TFrmgetdata *)> &answer)
{
    whenShows<TFrmgetdata>(context, answer);
}

QTimer *WindowFixture::whenModalShows(QObject *context, const std::function<bool(QWidget *)> &isIt,
    const std::function<void(QWidget *)> &answer)
{
    auto *timer = new QTimer(context);
    // The counter is shared so that the lambda, a copy, keeps the count from tick to tick; 250
    // tries at 20 ms make five seconds.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, tries, isIt, answer] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible() && isIt(dialog)) {
            // The timer stops before answer runs, because answer can process events (QTRY_VERIFY
            // does), and a later tick must not hand over the same dialog again.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
            qWarning("the dialog did not show");
        }
    });
    timer->start(20);
    return timer;
}

bool WindowFixture::withModal(QWidget *window, const std::function<void()> &keys,
    const std::function<bool(QWidget *)> &isIt, const std::function<void(QWidget *)> &look)
{
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // The answer callback sets this, and withModal's result is read from it.
    auto shown = std::make_shared<bool>(false);
    const QPointer<QTimer> poll = whenModalShows(window, isIt, [shown, look](QWidget *dialog) {
        *shown = true;
        // The guard closes the dialog on every way out of this lambda, including the early return
        // QTRY_VERIFY makes when its check fails.
        const auto closed = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->close();
        });
        // The keyboard: the dialog active (its mnemonics reach it then) and its control
        // focused for the application.
        QTRY_VERIFY(dialog->isActiveWindow());
        // A dialog that lacks the keyboard only gets a warning; look still runs.
        if (!QTest::qWaitFor([dialog] {
                return QApplication::focusWidget()
                    && QApplication::focusWidget() == dialog->focusWidget();
            }))
            qWarning("the dialog has not the keyboard: %s", dialog->metaObject()->className());
        look(dialog);
    });
    // A dialog left open by a failed check is closed, so that the test ends.
    QTimer watchdog;
    // At 20 seconds, well past the five-second wait, it acts only on a dialog a test left open; it
    // is a local object and stops when this call returns.
    watchdog.setInterval(20000);
    QObject::connect(&watchdog, &QTimer::timeout, window, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            qWarning("closing a dialog left open: %s", modal->metaObject()->className());
            modal->close();
        }
    });
    watchdog.start();
    // keys() normally blocks here in the dialog's modal loop, where the poll and the watchdog
    // fire, and it returns once the dialog is closed.
    keys();
    // A mnemonic clicks its button a moment later.
    const bool came = QTest::qWaitFor([shown] { return *shown; }, 5000);
    // QPointer becomes null once the timer has deleted itself, and the delete then does nothing;
    // otherwise this stops a poll that is still waiting.
    delete poll; // not waiting any longer
    return came;
}
