/*
 * Lets the user copy a bill into a new period in two steps: a preview that plans the roll and
 * shows every item's outcome, then a copy of what the plan would write. Any edit of the source or
 * the dates drops the plan and disables the copy button, so a copy only ever runs on a plan made
 * from the values now shown. The planner, the applier and the bill lookup are handed in, so the
 * dialog itself only gathers the request, shows the plan and reports the outcome. A successful
 * copy stores its result and closes the dialog as accepted.
 */
#include "window/RollForwardDialog.h"

#include "window/BatchPreview.h"

#include "controls/Prompter.h"

#include "batch/BatchVocabulary.h"
#include "item/ItemChecks.h"
#include "item/Period.h"

#include "db/DbError.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

RollForwardDialog::RollForwardDialog(
    const QString &sourceBill, Planner planner, Applier applier, BillPicker picker, QWidget *parent)
    : QDialog(parent)
    , m_planner(std::move(planner))
    , m_applier(std::move(applier))
    , m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("RollForwardDialog"));
    setWindowTitle(QStringLiteral("複製促銷單到新檔期"));
    resize(960, 600);

    m_source = new QLineEdit(sourceBill, this);
    m_source->setObjectName(QStringLiteral("RollSource"));
    auto *pick = new QPushButton(QStringLiteral("選擇促銷單(&B)..."), this);
    // Auto-default is off on every button, so Enter in a line edit reaches returnPressed and
    // previews instead of pressing a button.
    pick->setAutoDefault(false);
    m_start = new QLineEdit(this);
    m_end = new QLineEdit(this);
    for (QLineEdit *e : { m_start, m_end }) {
        // Digits only, with '_' for empty places; the raw text, placeholders included, is what
        // request() passes on and periodProblem() checks.
        e->setInputMask(QStringLiteral("9999/99/99;_"));
        e->setMaximumWidth(110);
    }
    m_start->setObjectName(QStringLiteral("RollStart"));
    m_end->setObjectName(QStringLiteral("RollEnd"));
    m_includeStopped = new QCheckBox(QStringLiteral("包含停售品項(&S)"), this);
    m_replace = new QCheckBox(QStringLiteral("取代新檔已有品項(&R)"), this);
    m_findingsOnly = new QCheckBox(QStringLiteral("只看有提醒或拒絕(&J)"), this);
    auto *previewButton = new QPushButton(QStringLiteral("預覽(&P)"), this);
    previewButton->setObjectName(QStringLiteral("RollPreview"));
    previewButton->setAutoDefault(false);

    auto *sourceLabel = new QLabel(QStringLiteral("來源促銷單(&F):"), this);
    sourceLabel->setBuddy(m_source);
    auto *periodLabel = new QLabel(QStringLiteral("新檔期(&D):"), this);
    periodLabel->setBuddy(m_start);
    auto *top = new QHBoxLayout;
    top->addWidget(sourceLabel);
    top->addWidget(m_source);
    top->addWidget(pick);
    top->addSpacing(12);
    top->addWidget(periodLabel);
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("~"), this));
    top->addWidget(m_end);
    top->addStretch(1);
    auto *options = new QHBoxLayout;
    options->addWidget(m_includeStopped);
    options->addWidget(m_replace);
    options->addStretch(1);
    options->addWidget(previewButton);

    // The preview's filter is driven by the "findings only" box below; changing it never replans.
    m_preview = new BatchPreview(false, this);
    m_summary = new QLabel(QStringLiteral("輸入新檔期後按 Enter 或「預覽」"), this);
    m_summary->setObjectName(QStringLiteral("RollSummary"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_findingsOnly);

    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("複製(&A)"), QDialogButtonBox::ActionRole);
    m_apply->setObjectName(QStringLiteral("RollApply"));
    m_apply->setEnabled(false);
    m_apply->setAutoDefault(false);
    QPushButton *close = buttons->addButton(QStringLiteral("關閉"), QDialogButtonBox::RejectRole);
    // Enter in a box previews; no button of the dialog takes it.
    close->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(options);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);
    layout->addWidget(buttons);

    connect(pick, &QPushButton::clicked, this, [this] {
        // A picker that is missing or returns "" leaves the source as it was and keeps the current
        // plan.
        const QString bill = m_picker ? m_picker() : QString();
        if (!bill.isEmpty()) {
            m_source->setText(bill);
            // setText does not emit textEdited, so the plan is dropped here by hand.
            planOutdated();
        }
    });
    for (QLineEdit *e : { m_source, m_start, m_end }) {
        // textEdited fires only on user edits, so every keystroke in these boxes makes the shown
        // plan stale and disables the copy.
        connect(e, &QLineEdit::textEdited, this, &RollForwardDialog::planOutdated);
        connect(e, &QLineEdit::returnPressed, this, &RollForwardDialog::previewRoll);
    }
    for (QCheckBox *c : { m_includeStopped, m_replace })
        connect(c, &QCheckBox::toggled, this, [this] {
            // Before the first preview a toggle only changes the request; once a plan exists it is
            // rebuilt at once with the new options.
            if (m_plan)
                previewRoll();
        });
    connect(m_findingsOnly, &QCheckBox::toggled, this, [this](bool on) {
        // An empty status list is passed when the box is cleared.
        m_preview->setFilter(on
                ? QList<BatchStatus> { BatchStatus::Findings, BatchStatus::Rejected }
                : QList<BatchStatus> {});
    });
    connect(previewButton, &QPushButton::clicked, this, &RollForwardDialog::previewRoll);
    connect(m_apply, &QPushButton::clicked, this, &RollForwardDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Only the bill number is trimmed; the dates go as typed in the masked boxes.
RollRequest RollForwardDialog::request() const
{
    RollRequest r;
    r.fromBill = m_source->text().trimmed();
    r.periodStart = m_start->text();
    r.periodEnd = m_end->text();
    r.includeStopped = m_includeStopped->isChecked();
    r.replace = m_replace->isChecked();
    return r;
}

void RollForwardDialog::planOutdated()
{
    // With no plan, apply() returns at once, so a disabled button and a missing plan always go
    // together.
    m_plan.reset();
    m_apply->setEnabled(false);
}

bool RollForwardDialog::previewRoll()
{
    // The plan is dropped first, so any failure below leaves no plan and a disabled copy button.
    planOutdated();
    const RollRequest r = request();
    // The checks run in this order: source, then period, then planner; each failure reports and
    // moves the focus to the box to correct.
    if (r.fromBill.isEmpty()) {
        Prompter::current().message(QStringLiteral("請輸入來源促銷單..!"));
        m_source->setFocus();
        return false;
    }
    if (const auto problem = periodProblem(r.periodStart, r.periodEnd)) {
        Prompter::current().message(*problem);
        m_start->setFocus();
        return false;
    }
    try {
        // Planning reads the products and the other bills: the pointer says so.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard sits inside the try, so the cursor is restored while the stack unwinds, before
        // the DbError handler shows its message.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        m_plan = m_planner(r);
    } catch (const DbError &e) {
        Prompter::current().message(e.message());
        return false;
    }
    // A plan that carries a problem is reported, empties the preview, puts the problem in the
    // summary and is then discarded, so the copy stays disabled.
    if (!m_plan->problem.isEmpty()) {
        Prompter::current().message(m_plan->problem);
        m_preview->setResults({});
        m_summary->setText(m_plan->problem);
        m_plan.reset();
        return false;
    }
    showPlan();
    return true;
}

void RollForwardDialog::showPlan()
{
    m_preview->setResults(m_plan->items);
    // For example, 3 accepted, 2 with findings and 1 rejected, with 5 writes, fills %5 to %8 with
    // 3, 2, 1 and 5; an empty billId shows as "新開檔".
    m_summary->setText(
        QStringLiteral("%1 → %2 (%3~%4): 接受 %5, 有提醒 %6, 拒絕 %7; 將複製 %8 個品項")
            .arg(m_plan->fromBill,
                m_plan->billId.isEmpty() ? QStringLiteral("新開檔") : m_plan->billId,
                m_plan->periodStart, m_plan->periodEnd)
            .arg(m_plan->count(BatchStatus::Accepted))
            .arg(m_plan->count(BatchStatus::Findings))
            .arg(m_plan->count(BatchStatus::Rejected))
            .arg(m_plan->writes.size()));
    // A plan that writes nothing can be previewed but not copied.
    m_apply->setEnabled(!m_plan->writes.empty());
}

void RollForwardDialog::apply()
{
    // m_applied blocks a second copy from the same dialog, even if apply() is called directly.
    if (!m_plan || m_plan->writes.empty() || m_applied)
        return;
    // Edits reset the plan and option toggles replan, so this request matches the one the current
    // plan was made from.
    const RollRequest r = request();
    try {
        // As the import's: a bill changed since the preview is planned again.
        const BatchResult result = m_applier(&*m_plan, r, [this, r] { return m_planner(r); });
        if (result.planChanged) {
            // showPlan redraws m_plan, the plan the applier was handed; the dialog stays open so
            // the user can see the new plan before copying again.
            showPlan();
            m_summary->setText(planChangedMessage() + QStringLiteral("\n") + m_summary->text());
            return;
        }
        // Set only when the plan did not change, so after a change the copy can still be run.
        m_applied = result;
    } catch (const DbError &e) {
        Prompter::current().message(
            QStringLiteral("複製失敗, 沒有寫入任何品項..!\n") + e.message());
        return;
    }
    Prompter::current().message(QStringLiteral("已複製 %1 個品項到促銷單 %2..!")
                                    .arg(m_applied->written)
                                    .arg(m_applied->billId));
    // The dialog closes as accepted only after a successful copy; every failure path returns with
    // it still open.
    accept();
}

void RollForwardDialog::showEvent(QShowEvent *event)
{
    // The base handler runs first, and then the dialog takes the keyboard focus.
    QDialog::showEvent(event);
    activateWindow();
}
