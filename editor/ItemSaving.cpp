#include "editor/ItemSaving.h"

#include "editor/ItemPane.h"
#include "editor/PromotionData.h"
#include "editor/SavingPane.h"

#include "service/PromotionSession.h"
#include "access/AccessRights.h"
#include "changes/HistoryEntry.h"
#include "store/ChangeStamp.h"
#include "store/ChangeText.h"
#include "store/ItemDiff.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/DatabaseCapabilities.h"
#include "item/PsaleSubColumns.h"

#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <QDateTime>

ItemSaving::ItemSaving(SavingPane &editor)
    : m_editor(editor)
{ }

ItemSaving::~ItemSaving() = default;

void ItemSaving::startFrom(StoredItem base)
{
    m_base = std::move(base);
    m_merge.reset();
    m_paneMerged = false;
}

void ItemSaving::baseStopFlag(const QString &flag)
{
    const size_t at = size_t(psaleSubColumnIndex("STOP_SALE"));
    std::vector<StoredRow> rows = m_base.rows();
    for (StoredRow &row : rows) {
        if (row.values.size() <= at)
            row.values.resize(at + 1);
        row.values[at] = flag;
    }
    m_base = StoredItem(std::move(rows));
}

StoredItem ItemSaving::readStored() const
{
    return loadStoredItem(*m_editor.data().SQL_QueryPrice, m_editor.billId(),
        m_editor.pane().texts.prodId.trimmed(), m_editor.can().rowMarks());
}

void ItemSaving::drop()
{
    // A pane that shows the merge holds their work: it starts from theirs now. A pane
    // that kept the typing still starts from the base.
    if (m_merge && m_paneMerged)
        m_base = m_theirs;
    m_merge.reset();
    m_paneMerged = false;
}

void ItemSaving::mergeWith(StoredItem theirs)
{
    m_theirs = std::move(theirs);
    m_merge = std::make_unique<ItemMerge>(m_base, m_theirs, m_ours);
    m_paneMerged = false;
    readTheirAuthor();
}

void ItemSaving::readTheirAuthor()
{
    m_theirAuthor.clear();
    if (!m_editor.can().history())
        return;
    // The newest change of the item that another program made.
    for (const HistoryEntry &e : m_editor.session().history(
             m_editor.billId(), m_editor.pane().texts.prodId.trimmed(), {}, 40)) {
        if (ChangeStamp::ofThisProcess(e.changeId))
            continue;
        m_theirAuthor
            = QStringLiteral("%1, %2, %3")
                  .arg(historyPerson(e.dbUser, e.osUser), e.workstation, e.when.mid(11, 5));
        return;
    }
}

ItemSaving::StoredState ItemSaving::compare()
{
    if (!m_editor.listOpen())
        throw DbError(QStringLiteral("請先輸入促銷檔期..!"));
    drop();
    if (!m_comparing)
        return StoredState::Unchanged;
    StoredItem stored = readStored();
    if (sameStoredItem(stored, m_base))
        return StoredState::Unchanged;
    m_ours = storedItemOf(m_editor.paneRows());
    mergeWith(std::move(stored));
    return state();
}

ItemSaving::StoredState ItemSaving::state()
{
    if (!m_merge)
        return StoredState::Unchanged;
    if (m_merge->removedByThem())
        return StoredState::Removed;
    if (!m_merge->conflicts().empty())
        return StoredState::Conflicts;
    if (!m_paneMerged) {
        // Both sides' work, shown before the question.
        m_editor.showStored(m_merge->item());
        m_paneMerged = true;
    }
    return StoredState::Merged;
}

QString ItemSaving::theirChangesText() const
{
    if (!m_merge)
        return {};
    QStringList lines;
    for (const FieldChange &f : m_merge->theirChanges())
        lines << ChangeText::of(f);
    const QString who
        = m_theirAuthor.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_theirAuthor);
    QString text
        = QStringLiteral("其他工作站%1 已修改: ").arg(who) + lines.join(QStringLiteral(", "));
    if (m_merge->stoppedByThem())
        text += QStringLiteral("\n此品項已被其他工作站停止銷售, 存檔後仍為停止。");
    return text;
}

ItemSaving::SaveResult ItemSaving::save()
{
    if (!m_editor.listOpen())
        throw DbError(QStringLiteral("請先輸入促銷檔期..!"));
    const QString saved = m_editor.pane().texts.prodId.trimmed();
    // What the save expects to find stored: the item the pane started from, or the one
    // the merge was made against.
    const bool merged = m_merge != nullptr;
    const std::vector<ItemRow> rows = merged
        ? storedItemRows(m_merge->item(), &QDateTime::currentDateTime, m_editor.can().rowMarks())
        : m_editor.paneRows();
    const StoredItem &expected = merged ? m_theirs : m_base;
    PromotionData &data = m_editor.data();
    // All rows or none: a refused row leaves the stored item as it was, the pane as typed
    // and the mode as it was.
    try {
        writeItem(*data.SQLQuery3, *data.SQL_UPDATE, m_editor.billId(), saved, rows, {},
            m_editor.recordsHistory() ? QStringLiteral("save") : QString(),
            m_comparing ? &expected : nullptr);
    } catch (StoredItemChanged &changed) {
        if (!merged)
            m_ours = storedItemOf(rows);
        mergeWith(std::move(changed.stored));
        return SaveResult::ChangedMeanwhile;
    }
    m_merge.reset();
    m_editor.reopenList(saved);
    return SaveResult::Saved;
}

QString ItemSaving::refusalOf(const std::vector<Finding> &findings) const
{
    const AccessRights &rights = m_editor.session().rights();
    if (rights.may(StaffAction::BelowCost))
        return {};
    for (const Finding &f : findings)
        if (f.code == QLatin1String("below-cost"))
            return rights.refusal(StaffAction::BelowCost) + QStringLiteral("\n") + f.text;
    return {};
}

QString ItemSaving::confirmation(const QString &theirChanges, const std::vector<Finding> &findings)
{
    QString text = QStringLiteral("確定存檔..!");
    if (!findings.empty())
        text = findingLines(findings, 12) + QStringLiteral("\n\n") + text;
    if (!theirChanges.isEmpty())
        text = theirChanges + QStringLiteral("\n\n") + text;
    return text;
}

ItemSaving::Outcome ItemSaving::run(SaveQuestions &questions)
{
    if (!m_editor.listOpen())
        return Outcome::NoBill;
    // A save that finds the item changed once more (under the bill's lock) shows the new
    // state instead of saving.
    for (StoredState now = compare();; now = state()) {
        if (now == StoredState::Conflicts || now == StoredState::Removed) {
            switch (questions.settle(*m_merge, m_theirAuthor)) {
            case SaveQuestions::Settled::Cancelled:
                drop();
                return Outcome::Cancelled;
            case SaveQuestions::Settled::LeaveRemoved:
                m_editor.cancel();
                m_editor.reloadBill();
                return Outcome::LeftRemoved;
            case SaveQuestions::Settled::Save:
                break;
            }
        } else {
            // A merge is shown before the question, and again when the item changed once
            // more while the question was open. The findings stand above the question, and
            // then Enter alone does not save.
            const bool merged = now == StoredState::Merged;
            if (merged)
                questions.showMerged();
            const std::vector<Finding> &findings = m_editor.findings();
            // What the person may not save is said before the question (the engine would
            // refuse it anyway).
            if (const QString refused = refusalOf(findings); !refused.isEmpty()) {
                drop();
                questions.tell(refused);
                return Outcome::NotPermitted;
            }
            if (!questions.confirm(confirmation(merged ? theirChangesText() : QString(), findings),
                    !findings.empty())) {
                // Nothing is written; an item being typed stays as typed (a merge shown
                // stays shown), F8 can be pressed again.
                drop();
                return Outcome::Declined;
            }
        }
        // A text the columns cannot hold is refused before anything runs: the pane keeps
        // the typing and the editor stays entering or editing.
        if (const auto problem = m_editor.textProblem()) {
            drop();
            questions.refuse(*problem);
            return Outcome::Refused;
        }
        if (save() == SaveResult::Saved)
            return Outcome::Saved;
    }
}
