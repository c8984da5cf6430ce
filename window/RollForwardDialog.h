#pragma once

#include "batch/ItemBatch.h"
#include "batch/RollForward.h"

#include <QDialog>

#include <functional>
#include <optional>

class BatchPreview;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Copies a bill to a new period: the source (the open bill, or another typed or picked
// with the bill lookup), the new period's two dates, then a preview of every item with
// what no longer holds, then the copy of every accepted item at once. The window gives
// the planning, the writing (the domain's roll-forward) and the bill lookup.
class RollForwardDialog : public QDialog
{
    Q_OBJECT
public:
    using Planner = std::function<RollPlan(const RollRequest &request)>;
    // replan plans the roll again as the preview did.
    using Applier = std::function<BatchResult(
        RollPlan *plan, const RollRequest &request, const std::function<RollPlan()> &replan)>;
    using BillPicker = std::function<QString()>; // "" when nothing was picked

    RollForwardDialog(const QString &sourceBill, Planner planner, Applier applier,
        BillPicker picker, QWidget *parent = nullptr);

    QLineEdit *sourceEdit() const { return m_source; }
    QLineEdit *startEdit() const { return m_start; }
    QLineEdit *endEdit() const { return m_end; }
    QCheckBox *includeStoppedBox() const { return m_includeStopped; }
    QCheckBox *replaceBox() const { return m_replace; }
    QCheckBox *findingsOnlyBox() const { return m_findingsOnly; }
    BatchPreview *preview() const { return m_preview; }
    QLabel *summary() const { return m_summary; }
    QPushButton *applyButton() const { return m_apply; }

    // Plans with the dialog's values; false with a message when they are not sound.
    bool previewRoll();
    void apply();
    const std::optional<RollPlan> &plan() const { return m_plan; }
    const std::optional<BatchResult> &applied() const { return m_applied; }
    RollRequest request() const;

protected:
    // Takes the keyboard itself (a session without a window manager would leave it with
    // the window).
    void showEvent(QShowEvent *event) override;

private:
    // The plan in the preview and the summary.
    void showPlan();
    void planOutdated();

    Planner m_planner;
    Applier m_applier;
    BillPicker m_picker;
    std::optional<RollPlan> m_plan;
    std::optional<BatchResult> m_applied;

    QLineEdit *m_source;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QCheckBox *m_includeStopped;
    QCheckBox *m_replace;
    QCheckBox *m_findingsOnly;
    BatchPreview *m_preview;
    QLabel *m_summary;
    QPushButton *m_apply;
};
