// What the logged-in person may do, as the window shows it: who is working in the title,
// and the commands the role may not run greyed out with the reason in their tool tip (a
// save at or below cost is refused by the save itself, ItemSaving). The engine refuses
// the same anyway (AccessSchema); the answer is read once per connection
// (PromotionSession::rights).

#include "window/FrmTarnPromotion.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "controls/Prompter.h"

#include "access/AccessRights.h"
#include "item/Finding.h"

#include <QAction>
#include <QMenu>

void TFormTarnPromotion::applyAccess()
{
    const AccessRights &rights = m_editor->session().rights();
    if (rights.role() != StaffRole::Unlimited || !rights.fullName().isEmpty())
        setWindowTitle(windowTitle().section(QStringLiteral(" - "), 0, 0) + QStringLiteral(" - ")
            + rights.caption());
    PopupMenu1->setToolTipsVisible(true);
    const QString wholeBill = rights.refusal(StaffAction::WholeBill);
    for (QAction *action : { ActionImport, ActionRollForward, ActionStopBill, ActionResumeBill }) {
        if (wholeBill.isEmpty())
            continue;
        action->setEnabled(false);
        action->setToolTip(wholeBill);
        // Not run by its key either, and never enabled again by the idle check.
        action->setShortcut(QKeySequence());
    }
}
