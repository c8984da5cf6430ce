/*
 * Shows the conflicts of an ItemMerge in a table, one line per conflict, and lets the user settle
 * each line. Space calls toggle, which flips one line through ItemMerge::resolve. The M and T
 * buttons call takeAll, which resolves every line and accepts. m_choice records which exit was
 * taken. An item the other side removed gets a fixed single line, and only M or T can close that
 * case with a result.
 */
#include "window/MergeConflictDialog.h"

#include "store/ChangeText.h"
#include "store/ItemMerge.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These name the table's column indexes; Columns is their count.
enum Column { Field, Before, Theirs, Ours, Taken, Columns };

QString lineCaption(const MergeConflict &c)
{
    // An empty field marks a whole-row conflict. Its caption is the row caption, or "品項" when that
    // caption is blank.
    if (c.field.isEmpty())
        return ChangeText::rowCaption(c.row).trimmed().isEmpty()
            ? QStringLiteral("品項")
            : ChangeText::rowCaption(c.row).trimmed();
    return ChangeText::rowCaption(c.row) + ChangeText::fieldCaption(c.field);
}

} // namespace

MergeConflictDialog::MergeConflictDialog(
    ItemMerge &merge, const QString &theirAuthor, QWidget *parent)
    : QDialog(parent)
    , m_merge(merge)
    , m_theirAuthor(theirAuthor)
{
    setWindowTitle(QStringLiteral("其他工作站已修改此品項"));
    auto *layout = new QVBoxLayout(this);
    const QString who
        = theirAuthor.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(theirAuthor);
    auto *intro = new QLabel(merge.removedByThem()
            ? QStringLiteral("此品項已被其他工作站%1自本檔期移除。保留我的: 重新存入本檔期; "
                             "採用對方: 不存檔。")
                  .arg(who)
            : QStringLiteral("您修改此品項時, 其他工作站%1也修改了下列欄位。"
                             "請選擇每個欄位要保留的值 (空白鍵切換)。")
                  .arg(who),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table = new QTableWidget(this);
    m_table->setColumnCount(Columns);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("欄位"), QStringLiteral("原值"),
        QStringLiteral("對方") + who, QStringLiteral("我的"), QStringLiteral("採用") });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    fill();

    auto *buttons = new QHBoxLayout;
    auto *mine = new QPushButton(QStringLiteral("保留我的(M)"), this);
    auto *theirs = new QPushButton(QStringLiteral("採用對方(T)"), this);
    // Alt+M and Alt+T wherever the focus is in the dialog (the list takes plain keys).
    for (const auto &[button, key] :
        { std::pair { mine, Qt::Key_M }, std::pair { theirs, Qt::Key_T } }) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        // The shortcut works from any child widget, including the table, which would otherwise
        // take the plain key.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
    auto *save = new QPushButton(QStringLiteral("依所選存檔"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    save->setDefault(true);
    // For a removed item there is nothing to settle line by line, so only M or T closes it.
    save->setVisible(!merge.removedByThem());
    buttons->addStretch();
    for (QPushButton *b : { mine, theirs, save, cancel })
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(mine, &QPushButton::clicked, this, [this] { takeAll(false); });
    connect(theirs, &QPushButton::clicked, this, [this] { takeAll(true); });
    connect(save, &QPushButton::clicked, this, [this] {
        m_choice = Save;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Space toggles the current line wherever the focus is in the dialog.
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WidgetWithChildrenShortcut);
    // currentRow is -1 when no line is current; toggle ignores it.
    connect(space, &QShortcut::activated, this, [this] { toggle(m_table->currentRow()); });
    resize(720, 320);
    m_table->setFocus();
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
}

void MergeConflictDialog::fill()
{
    if (m_merge.removedByThem()) {
        m_table->setRowCount(1);
        const QStringList cells { QStringLiteral("品項"), QStringLiteral("存在"),
            QStringLiteral("已移除"), QStringLiteral("已修改"), QStringLiteral("我的") };
        // This row is display only. toggle refuses to act in the removed case.
        for (int c = 0; c < Columns; ++c)
            m_table->setItem(0, c, new QTableWidgetItem(cells[c]));
        return;
    }
    const auto &conflicts = m_merge.conflicts();
    // Table rows follow the conflicts one to one, and toggle relies on the same index.
    m_table->setRowCount(int(conflicts.size()));
    for (size_t i = 0; i < conflicts.size(); ++i) {
        const MergeConflict &c = conflicts[i];
        const bool wholeRow = c.field.isEmpty();
        const QString removed = QStringLiteral("已移除");
        const QString changed = QStringLiteral("已修改");
        const QStringList cells { lineCaption(c), wholeRow ? QString() : c.baseValue,
            wholeRow ? (c.removedByThem ? removed : changed) : c.theirValue,
            wholeRow ? (c.removedByThem ? changed : removed) : c.ourValue,
            c.takeTheirs ? QStringLiteral("對方") : QStringLiteral("我的") };
        for (int col = 0; col < Columns; ++col)
            m_table->setItem(int(i), col, new QTableWidgetItem(cells[col]));
    }
    m_table->resizeColumnsToContents();
}

void MergeConflictDialog::toggle(int line)
{
    // Out-of-range lines, including -1, are ignored.
    if (m_merge.removedByThem() || line < 0 || size_t(line) >= m_merge.conflicts().size())
        return;
    const bool theirs = !m_merge.conflicts()[size_t(line)].takeTheirs;
    m_merge.resolve(size_t(line), theirs);
    // Only the "採用" cell is rewritten, so the table stays in step with the merge.
    m_table->item(line, Taken)->setText(theirs ? QStringLiteral("對方") : QStringLiteral("我的"));
}

void MergeConflictDialog::takeAll(bool theirs)
{
    if (m_merge.removedByThem()) {
        // For a removed item, T leaves it removed and M saves it again.
        m_choice = theirs ? LeaveRemoved : Save;
        accept();
        return;
    }
    for (size_t i = 0; i < m_merge.conflicts().size(); ++i)
        m_merge.resolve(i, theirs);
    m_choice = Save;
    accept();
}
