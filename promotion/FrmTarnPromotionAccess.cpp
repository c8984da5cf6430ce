// What the logged-in person may do, as the window shows it: who is working in the title,
// the commands the role may not run greyed out with the reason in their tool tip, and a
// save at or below cost refused before anything is written. The engine refuses the same
// anyway (AccessSchema); the answer is read once per connection (PromotionData::rights).

#include "promotion/FrmTarnPromotion.h"

#include "session/ItemEditor.h"
#include "session/PromotionData.h"

#include "controls/Prompter.h"

#include "promo/AccessRights.h"
#include "promo/Finding.h"

#include <QAction>
#include <QMenu>

void TFormTarnPromotion::applyAccess()
{
    const AccessRights &rights = m_data->rights;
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

bool TFormTarnPromotion::refuseBelowCost()
{
    const AccessRights &rights = m_data->rights;
    if (rights.may(StaffAction::BelowCost))
        return false;
    for (const Finding &f : m_editor->findings()) {
        if (f.code == QLatin1String("below-cost")) {
            Prompter::current().error(
                rights.refusal(StaffAction::BelowCost) + QStringLiteral("\n") + f.text);
            return true;
        }
    }
    return false;
}
