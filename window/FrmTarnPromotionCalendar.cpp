// The window's way to the pictures of the promotions: the calendar of bills and the
// pane's product over time. The dialogs do the work; these handlers only route.

#include "window/FrmTarnPromotion.h"

#include "window/CalendarDialog.h"
#include "window/TimelineDialog.h"

#include "item/ItemChecks.h"
#include "schedule/ProductTimeline.h"
#include "schedule/PromotionCalendar.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "db/Conversions.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QMenu>

// Adds window-wide shortcut commands for the promotion calendar (Ctrl+L) and a product's promotion
// timeline (Ctrl+T) to both the window and its popup menu, each run through guarded. The calendar
// opens on the pane's period start when that is a complete date, or on today otherwise. A bill
// picked there opens through showBill unless refuseWhileEditing stops it. The timeline needs a
// product number and a found timeline before its dialog opens, and the session does all reading
// for both dialogs.
void TFormTarnPromotion::buildCalendarCommands()
{
    ActionCalendar = new QAction(QStringLiteral("促銷行事曆Ctrl+L"), this);
    ActionCalendar->setObjectName(QStringLiteral("ActionCalendar"));
    ActionCalendar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    ActionTimeline = new QAction(QStringLiteral("商品促銷歷程Ctrl+T"), this);
    ActionTimeline->setObjectName(QStringLiteral("ActionTimeline"));
    ActionTimeline->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    PopupMenu1->addSeparator();
    for (QAction *a : { ActionCalendar, ActionTimeline }) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        PopupMenu1->addAction(a);
    }
    connect(
        ActionCalendar, &QAction::triggered, this, guarded([this] { ActionCalendarExecute(); }));
    connect(
        ActionTimeline, &QAction::triggered, this, guarded([this] { ActionTimelineExecute(); }));
}

void TFormTarnPromotion::ActionCalendarExecute()
{
    const QString shown = m_editor->pane().texts.periodStart;
    // A start typed only part way, or left blank, falls back to today.
    const QDate first = isCompleteDate(shown) ? dayOf(shown) : QDate::currentDate();
    const PromotionSession &session = m_editor->session();
    // The dialog asks the session for the bills between two days as it needs them. The reference
    // capture holds because the modal dialog ends before this method returns.
    CalendarDialog dialog(
        [&session](const QString &from, const QString &to) { return session.calendar(from, to); },
        first, QDate::currentDate(), this);
    // A pick counts only when the dialog was accepted and actually holds a bill.
    const bool picked = dialog.exec() == QDialog::Accepted && dialog.picked();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
    // The edit check comes after the dialog closes, so a pick made while editing is dropped with
    // the refusal.
    if (!picked || refuseWhileEditing())
        return;
    const CalendarBill bill = *dialog.picked();
    showBill(bill.billId, bill.start, bill.end);
}

void TFormTarnPromotion::ActionTimelineExecute()
{
    // Trimmed, so a box of blanks counts as no product.
    const QString product = m_editor->pane().texts.prodId.trimmed();
    if (product.isEmpty()) {
        Prompter::current().message(QStringLiteral("請先選擇商品 (品項的商品編號)"));
        return;
    }
    ProductTimeline timeline = m_editor->session().timeline(product);
    if (!timeline.found) {
        Prompter::current().message(QStringLiteral("查無此商品: %1").arg(product));
        return;
    }
    // The timeline is moved into the dialog; it is not used here afterwards.
    TimelineDialog dialog(std::move(timeline), QDate::currentDate(), this);
    dialog.exec();
    activateWindow();
}
