#pragma once

#include <QDialog>
#include <QString>

class ItemMerge;
class QTableWidget;

// "其他工作站已修改此品項": the fields that this workstation and another one changed to
// different values since the item was read, each with its value before, theirs (who,
// when) and ours, and which of the two the save takes. Alt+M "保留我的(M)" keeps ours on
// every line and saves, Alt+T "採用對方(T)" takes theirs on every line and saves, Space
// toggles the current line, Enter saves the lines as chosen, Escape "取消" writes
// nothing. An item that the other side removed from the bill is one line: M saves it
// anew, T leaves it removed. The columns are as wide as their texts; a value before of a
// row that both sides added shows "—".
class MergeConflictDialog : public QDialog
{
    Q_OBJECT
public:
    enum Choice {
        Cancelled, // nothing to write
        Save, // the merge as settled
        LeaveRemoved, // they removed the item and that stands
    };
    // theirAuthor: "clerk2, POS2, 10:42" or "".
    MergeConflictDialog(ItemMerge &merge, const QString &theirAuthor, QWidget *parent = nullptr);

    Choice choice() const { return m_choice; }
    QTableWidget *table() const { return m_table; }

private:
    void fill();
    void fitColumns();
    void toggle(int line);
    void takeAll(bool theirs);

    ItemMerge &m_merge;
    QString m_theirAuthor;
    QTableWidget *m_table = nullptr;
    Choice m_choice = Cancelled;
};
