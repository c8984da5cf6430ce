/*
 * Shows each prompt as a modal QMessageBox over the active modal widget or the active window,
 * titled with the application's name, and returns the answer. Every box goes through runBox, which
 * gives the keyboard back to the owner window afterwards.
 */
#include "controls/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

static QWidget *parentWindow()
{
    // An open modal dialog comes first, so the box stacks above it.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

// Shows the box and gives the keyboard back to the window it came from: without a
// window manager to do that, keys after the box would reach no window.
static int runBox(QMessageBox &box)
{
    // A QPointer, because the owner may be deleted while the box runs.
    const QPointer<QWidget> owner = box.parentWidget();
    const int result = box.exec();
    // Only an owner that is still visible gets activated.
    if (owner && owner->isVisible())
        owner->window()->activateWindow();
    return result;
}

static QString appTitle()
{
    const QString name = QApplication::applicationName();
    // An application without a name uses a fixed default title.
    return name.isEmpty() ? QStringLiteral("TarnPromotion") : name;
}

void QtPrompter::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, parentWindow());
    runBox(box);
}

void QtPrompter::warning(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, appTitle(), text, QMessageBox::Ok, parentWindow());
    runBox(box);
}

void QtPrompter::error(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, parentWindow());
    runBox(box);
}

bool QtPrompter::confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, appTitle(), text, QMessageBox::Yes | QMessageBox::No,
        parentWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return runBox(box) == QMessageBox::Yes;
}

bool QtPrompter::confirmDefaultNo(const QString &text)
{
    // The warning icon sets this box apart from confirm's question box.
    QMessageBox box(
        QMessageBox::Warning, appTitle(), text, QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return runBox(box) == QMessageBox::Yes;
}

MsgButton QtPrompter::ask(const QString &text, MsgButtons buttons, int helpContext)
{
    (void)helpContext; // Qt message boxes have no help context
    struct Map
    {
        MsgButton ours;
        QMessageBox::StandardButton qt;
    };
    // Translates the bit flags to Qt buttons, and translates the pressed Qt button back.
    static const Map map[] = {
        { mbYes, QMessageBox::Yes },
        { mbNo, QMessageBox::No },
        { mbOK, QMessageBox::Ok },
        { mbCancel, QMessageBox::Cancel },
        { mbAbort, QMessageBox::Abort },
        { mbRetry, QMessageBox::Retry },
        { mbIgnore, QMessageBox::Ignore },
        { mbAll, QMessageBox::YesToAll },
        { mbNoToAll, QMessageBox::NoToAll },
        { mbYesToAll, QMessageBox::YesToAll },
        { mbHelp, QMessageBox::Help },
    };
    QMessageBox::StandardButtons qtButtons;
    // Each requested bit adds its Qt button; bits with no entry are ignored.
    for (const Map &m : map)
        if (buttons & m.ours)
            qtButtons |= m.qt;
    // With no known bits, a single OK box is shown; pressing it returns 0, since mbOK was not
    // requested.
    if (!qtButtons)
        qtButtons = QMessageBox::Ok;
    QMessageBox box(QMessageBox::Question, appTitle(), text, qtButtons, parentWindow());
    const int r = runBox(box);
    // The first entry whose Qt button matches and whose bit was requested gives the single-bit
    // answer.
    for (const Map &m : map)
        if (r == m.qt && (buttons & m.ours))
            return m.ours;
    // Otherwise the answer is 0.
    return MsgButton(0);
}
