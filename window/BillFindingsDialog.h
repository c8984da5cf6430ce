#pragma once

#include "item/BillCheck.h"

#include <QDialog>
#include <QString>

class QLabel;
class QTableWidget;

// The findings of a whole bill in a grid that sorts by any column. Enter or a
// double-click on a row picks its product (the dialog then closes with Accepted);
// "存成CSV" saves the list.
class BillFindingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BillFindingsDialog(const BillCheck &check, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The product of the row picked; empty when none was.
    const QString &pickedProduct() const { return m_picked; }
    // Writes the findings as CSV; false with the reason in error.
    bool saveCsv(const QString &path, QString *error) const;
    // Picks the product of the table's current row.
    void pickCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askAndSaveCsv();

    BillCheck m_check;
    QTableWidget *m_table;
    QString m_picked;
};
