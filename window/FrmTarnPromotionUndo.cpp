// The window's commands that take changes back: a change of the history undone, and the
// whole bill stopped or resumed at once. Short adapters over promo/ChangeUndo and
// promo/BillStop, the same functions tarn-promo runs.

#include "window/FrmTarnPromotion.h"
#include "window/UndoDialog.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "access/AccessRights.h"
#include "batch/BillStop.h"
#include "changes/ChangeUndo.h"

#include <QLineEdit>

// Takes changes back in two ways, and each refuses while the item is being edited. undoChange asks
// the session whether a change may be undone. It then lets UndoDialog preview the undo through
// planUndo and write it through applyUndo, with the force flag the dialog chooses, and reloads the
// open bill once written. stopOrResumeBill counts the items the request would change, asks with No
// as the default, applies the request and reloads the bill over the pane's period.
bool TFormTarnPromotion::undoChange(qint64 change)
{
    if (refuseWhileEditing())
        return false;
    const PromotionSession &session = m_editor->session();
    if (const QString refused = session.undoRefusal(change); !refused.isEmpty()) {
        Prompter::current().error(refused);
        return false;
    }
    UndoDialog dialog(
        change, [&](bool force) { return session.planUndo(change, force); },
        [&](bool force) { return session.applyUndo(change, force); }, this);
    const bool written = dialog.exec() == QDialog::Accepted;
    activateWindow();
    // Reloads only when a bill is open; an undo from an empty window just reports the write.
    if (written && !m_editor->billId().trimmed().isEmpty())
        showBill(m_editor->billId(), m_editor->pane().texts.periodStart,
            m_editor->pane().texts.periodEnd);
    return written;
}

void TFormTarnPromotion::stopOrResumeBill(bool stop)
{
    const QString bill = m_editor->billId().trimmed();
    // Needs an open bill with its list, and refuseHeadOffice(true) checks a head office bill's
    // local rule before anything is counted.
    if (bill.isEmpty() || !m_editor->listOpen() || refuseWhileEditing() || refuseHeadOffice(true))
        return;
    const PromotionSession &session = m_editor->session();
    const BillStopRequest request = session.billStopRequest(bill, stop);
    // The request is counted before asking, so the question states the exact number. Zero means
    // nothing matches, and nothing is written.
    const int count = session.countBillStop(request).changed;
    if (count == 0) {
        Prompter::current().message(stop ? QStringLiteral("本檔期沒有進行中的品項..!")
                                         : QStringLiteral("本檔期沒有已停止的品項..!"));
        return;
    }
    const QString question = stop
        ? QStringLiteral("確定停止本檔期全部 %1 個進行中的品項..?").arg(count)
        : QStringLiteral("確定回復本檔期全部 %1 個已停止的品項..?").arg(count);
    if (!Prompter::current().confirmDefaultNo(question))
        return;
    session.applyBillStop(request);
    showBill(
        m_editor->billId(), m_editor->pane().texts.periodStart, m_editor->pane().texts.periodEnd);
}
