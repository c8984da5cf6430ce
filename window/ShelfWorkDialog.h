#pragma once

#include "shelf/ShelfDay.h"
#include "shelf/ShelfMark.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "標籤工作": the shelf's work of a day (tomorrow unless the date box says otherwise):
// the counts at the top, then a line per product with its place, name, action, what the
// shelf shows, what it must show and its state. A code typed or scanned into "掃描" with
// Enter marks that product's line done (hung or taken down), moves to it and says so; a
// code not on the list says "不在本日清單" and leaves the list as it is. "列印標籤(P)"
// prints every tag not printed yet and lists the take-downs, "列印選取(R)" the lines
// selected (a tag lost: printed again), both through the print dialog.
class ShelfWorkDialog : public QDialog
{
    Q_OBJECT
public:
    using Reader = std::function<ShelfDay(const QString &day)>;
    using Marker = std::function<ShelfMark(const QString &day, const QString &code)>;
    // Prints the lines' tags (and lists their take-downs); true when something went out.
    using Printer = std::function<bool(const ShelfDay &day, const std::vector<ShelfLine> &lines)>;

    ShelfWorkDialog(Reader read, Marker mark, Printer printer, const QDate &day, const QDate &today,
        QWidget *parent = nullptr);

    const ShelfDay &day() const { return m_day; }
    QDateEdit *dateBox() const { return m_date; }
    QLabel *countsLabel() const { return m_counts; }
    QTableWidget *table() const { return m_table; }
    QLineEdit *scanBox() const { return m_scan; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *printChosenButton() const { return m_printChosen; }

    // The words the counts begin with: "明日", "今日", or none.
    static QString dayWord(const QDate &day, const QDate &today);

private:
    void reload();
    void scanned();
    void print(bool chosen);
    // The row of a product, or -1.
    int rowOf(const QString &product) const;

    Reader m_read;
    Marker m_mark;
    Printer m_printer;
    QDate m_today;
    ShelfDay m_day;
    QDateEdit *m_date;
    QLabel *m_counts;
    QTableWidget *m_table;
    QLineEdit *m_scan;
    QLabel *m_status;
    QPushButton *m_print;
    QPushButton *m_printChosen;
};
