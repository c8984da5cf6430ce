/*
 * Previews the undo of one change and then performs it through two injected functions. The planner
 * computes what an undo would do and the applier writes it, and each is given the state of the
 * force box. preview runs when the dialog is built and again on each toggle of that box; it
 * refills the table and the summary and decides whether the apply button is enabled. applyPlan
 * writes the plan, then either closes the dialog keeping the written plan, or shows the problem
 * and previews again.
 */
#include "window/UndoDialog.h"

#include "controls/Prompter.h"

#include "store/ChangeText.h"

#include "db/DbError.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// "包裝 6 促銷售價 380 → 400; ..." of an item's fields.
QString fieldsText(const UndoItem &item)
{
    // Gives an empty string when the item lists no field changes.
    QStringList parts;
    for (const FieldChange &f : item.fields)
        parts << ChangeText::of(f);
    return parts.join(QStringLiteral("; "));
}

} // namespace

UndoDialog::UndoDialog(qint64 change, Run plan, Run apply, QWidget *parent)
    : QDialog(parent)
    , m_planner(std::move(plan))
    , m_applier(std::move(apply))
{
    setWindowTitle(QStringLiteral("還原異動 #%1").arg(change));
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("UndoSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("UndoGrid"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("促銷單"), QStringLiteral("商品編號"),
        QStringLiteral("結果"), QStringLiteral("原因"), QStringLiteral("還原的欄位") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the table's font: its line height plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    m_force = new QCheckBox(QStringLiteral("仍要還原(&F): 之後又異動的品項也回到此異動之前"), this);
    m_force->setObjectName(QStringLiteral("UndoForce"));
    layout->addWidget(m_force);
    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("還原(&A)"), QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(QStringLiteral("UndoApply"));
    QPushButton *cancel
        = buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    m_apply->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &UndoDialog::applyPlan);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggling force plans again at once, so the table matches the box's state before anything can
    // be applied.
    connect(m_force, &QCheckBox::toggled, this, &UndoDialog::preview);
    layout->addWidget(buttons);
    resize(860, 420);
    preview();
    m_table->setFocus();
}

void UndoDialog::preview()
{
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the block ends, also when the planner throws, before
        // the catch runs.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        m_plan = m_planner(m_force->isChecked());
    } catch (const DbError &e) {
        // A failed plan becomes an empty one carrying the database's message. That empties the
        // table, shows the message as the summary and leaves apply disabled.
        m_plan = UndoPlan();
        m_plan.problem = e.message();
    }
    m_table->setRowCount(int(m_plan.items.size()));
    for (int r = 0; r < int(m_plan.items.size()); ++r) {
        const UndoItem &item = m_plan.items[size_t(r)];
        QStringList reasons;
        for (const UndoReason &reason : item.reasons)
            reasons << (item.forced ? QStringLiteral("(仍要還原) ") : QString()) + reason.text;
        const QString cells[] = { item.billId, item.product, undoFateCaption(item.fate),
            reasons.join(QStringLiteral("; ")), fieldsText(item) };
        for (int c = 0; c < 5; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (!m_plan.problem.isEmpty()) {
        m_summary->setText(m_plan.problem);
    } else {
        m_summary->setText(QStringLiteral("異動 #%1 (%2): 還原 %3, 移除 %4, 略過 %5, 不變 %6")
                               .arg(m_plan.change)
                               .arg(m_plan.kind)
                               .arg(m_plan.count(UndoFate::Restored))
                               .arg(m_plan.count(UndoFate::Removed))
                               .arg(m_plan.count(UndoFate::Skipped))
                               .arg(m_plan.count(UndoFate::Unchanged)));
    }
    // Enabled only when the plan has no problem and would write something. With 2 restored and 3
    // skipped items it is on; with only skipped or unchanged items it stays off.
    m_apply->setEnabled(m_plan.problem.isEmpty()
        && m_plan.count(UndoFate::Restored) + m_plan.count(UndoFate::Removed) > 0);
}

void UndoDialog::applyPlan()
{
    // applyPlan is public, so a caller can reach it while the button is disabled; this check keeps
    // it from writing then.
    if (!m_apply->isEnabled())
        return;
    UndoPlan written;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        // Uses the same force state as the preview on screen, because every toggle plans again.
        written = m_applier(m_force->isChecked());
    } catch (const DbError &e) {
        // Nothing was written: the engine's text.
        Prompter::current().error(e.message());
        return;
    }
    // A refusal reported in the plan is shown, and the preview is planned again so the table shows
    // the current state; the dialog stays open.
    if (!written.problem.isEmpty()) {
        Prompter::current().message(written.problem);
        preview();
        return;
    }
    // Keeps the plan as written, so plan() returns it once the dialog is accepted.
    m_plan = written;
    accept();
}
