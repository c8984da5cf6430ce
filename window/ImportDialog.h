#pragma once

#include "batch/ImportPlan.h"
#include "batch/ItemBatch.h"

#include "sheet/SheetCell.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class BatchPreview;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// A buyer's sheet into the open bill: choose the file (and its sheet), see how its
// columns are read (changeable, remembered per user for sheets with the same header),
// see every row's fate, then write every accepted item at once. The window gives the
// planning and the writing (the domain's import); nothing is written before "匯入".
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    using Planner = std::function<ImportPlan(const std::vector<SheetRow> &rows,
        const std::optional<ImportMapping> &mapping, bool replace)>;
    // replan plans the file again as the preview did (the apply's check that the bill
    // did not change meanwhile).
    using Applier = std::function<BatchResult(
        ImportPlan *plan, bool replace, const std::function<ImportPlan()> &replan)>;

    ImportDialog(
        const QString &target, Planner planner, Applier applier, QWidget *parent = nullptr);

    // Reads the file (with a progress dialog on a long read) and plans it; false with a
    // message when it cannot be read.
    bool loadFile(const QString &path);
    const ImportPlan &plan() const { return m_plan; }
    // What "匯入" wrote, once it did.
    const std::optional<BatchResult> &applied() const { return m_applied; }

    QLineEdit *fileEdit() const { return m_file; }
    QComboBox *sheetBox() const { return m_sheet; }
    QCheckBox *replaceBox() const { return m_replace; }
    QCheckBox *rejectedOnlyBox() const { return m_rejectedOnly; }
    QTableWidget *mappingTable() const { return m_mapping; }
    BatchPreview *preview() const { return m_preview; }
    QLabel *summary() const { return m_summary; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *rejectsButton() const { return m_rejects; }

    // The column chosen for a field (-1 none), as the mapping table shows it.
    void chooseColumn(ImportField field, int column);
    void apply();
    // Asks where and writes the rejected rows with their reasons.
    void saveRejects();

protected:
    // Takes the keyboard itself (a session without a window manager would leave it with
    // the window).
    void showEvent(QShowEvent *event) override;

private:
    // The plan in the mapping, the preview and the summary.
    void showPlan();
    void chooseFile();
    void replan(bool fromMapping);
    void fillMapping();
    QString headerKey() const;

    Planner m_planner;
    Applier m_applier;
    std::vector<SheetRow> m_rows;
    ImportPlan m_plan;
    std::optional<BatchResult> m_applied;
    bool m_filling = false;

    QLineEdit *m_file;
    QComboBox *m_sheet;
    QCheckBox *m_replace;
    QCheckBox *m_rejectedOnly;
    QTableWidget *m_mapping;
    BatchPreview *m_preview;
    QLabel *m_summary;
    QPushButton *m_apply;
    QPushButton *m_rejects;
};
