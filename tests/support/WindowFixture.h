#pragma once

#include "SiteFolder.h"

#include <Qt>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QObject;
class QTimer;
class QWidget;
class TestDatabase;
class TFormTarnPromotion;
class TFrmgetdata;

// The promotion window over a test database: the database's site folder (SiteFolder),
// which the tool takes for the folder of its executable.
class WindowFixture
{
public:
    explicit WindowFixture(const TestDatabase &db);
    // The same for a database by name (one on a server).
    explicit WindowFixture(const QString &database);

    // A new window, shown and active.
    static std::unique_ptr<TFormTarnPromotion> openWindow();
    // Discards the window once the lookup dialogs it showed are gone.
    static void closeWindow(std::unique_ptr<TFormTarnPromotion> &window);
    // Types the two dates into the period bar and runs the period button; false when
    // the action ended with an error or a silent abort.
    static bool openPeriod(TFormTarnPromotion &window, const QString &start, const QString &end);
    // A key to the control that has the focus (the window when none has).
    static void press(
        TFormTarnPromotion &window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The box takes the focus as by Tab, its text selected, and the text is typed over it.
    static void retype(QLineEdit *box, const QString &text);
    // F5, the product's number typed into 單品編號, Enter: true when the pane was filled
    // and the cursor waits in 促銷售價.
    static bool newItem(TFormTarnPromotion &window, const QString &product);
    // Answers the modal dialog of type D once it is up (it appears inside the handler
    // under test, which returns when it closes); context owns the polling timer, which
    // gives up with a warning after five seconds. The timer is returned, to be deleted by
    // a caller that no longer waits.
    template<class D>
    static QTimer *whenShows(QObject *context, const std::function<void(D *)> &answer)
    {
        return whenModalShows(
            context, [](QWidget *w) { return qobject_cast<D *>(w) != nullptr; },
            [answer](QWidget *w) { answer(static_cast<D *>(w)); });
    }
    // The one way a test answers a dialog: once window has the keyboard (a previous
    // dialog gone), runs keys, which open a modal dialog of type D, and hands it to look
    // when it is up and has the keyboard; closes it after look unless look did (also when
    // a check in look failed). A dialog still open after 20 s is closed with a warning,
    // so that a test ends. False when no such dialog came up within five seconds.
    template<typename D>
    static bool withDialog(
        QWidget *window, const std::function<void()> &keys, const std::function<void(D *)> &look)
    {
        return withModal(
            window, keys, [](QWidget *w) { return qobject_cast<D *>(w) != nullptr; },
            [look](QWidget *w) { look(static_cast<D *>(w)); });
    }
    // The modal lookup dialog, as above.
    static void whenLookupShows(QObject *context, const std::function<void(TFrmgetdata *)> &answer);

private:
    static bool withModal(QWidget *window, const std::function<void()> &keys,
        const std::function<bool(QWidget *)> &isIt, const std::function<void(QWidget *)> &look);
    static QTimer *whenModalShows(QObject *context, const std::function<bool(QWidget *)> &isIt,
        const std::function<void(QWidget *)> &answer);

    SiteFolder m_site;
};
