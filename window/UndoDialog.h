#pragma once

#include "changes/ChangeUndo.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The preview of taking one change back: each item with its fate (還原, 移除, 略過,
// 不變), the reason an item is skipped (changed since, naming the later changes) and
// the fields that go back. "仍要還原" plans again with the items changed since taken
// back too; "還原(A)" writes the plan (the dialog then closes with Accepted). Nothing is
// written before "還原(A)". A change that cannot be undone (already undone, no such
// change) is said, and "還原(A)" stays disabled.
class UndoDialog : public QDialog
{
    Q_OBJECT
public:
    // plan makes the preview, apply writes; both with force as "仍要還原" says.
    using Run = std::function<UndoPlan(bool force)>;
    UndoDialog(qint64 change, Run plan, Run apply, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QCheckBox *forceBox() const { return m_force; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *summary() const { return m_summary; }
    // The preview, and once written the plan as written.
    const UndoPlan &plan() const { return m_plan; }

    // Writes the plan: "還原(A)". A refusal of the database is said and writes nothing.
    void applyPlan();

private:
    void preview();

    Run m_planner;
    Run m_applier;
    UndoPlan m_plan;
    QLabel *m_summary;
    QTableWidget *m_table;
    QCheckBox *m_force;
    QPushButton *m_apply;
};
