#pragma once

#include "changes/HistoryEntry.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTableView;
class HistoryModel;

// The changes of a promotion item or of a whole bill, newest first: when, who, the
// workstation, the kind of change, the product and each field old → new in words a
// clerk reads. The bill's history can be narrowed to a product and to the days from a
// date; both can be saved as CSV.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    // load reads the history for a product ("" for all) and a first day ("" for all): the
    // entries after the skip newest, at most first of them when first > 0.
    using Loader = std::function<std::vector<HistoryEntry>(
        const QString &product, const QString &since, int first, int skip)>;
    // Entries read at a time: the first page shows at once, the next as the list is
    // scrolled to its end.
    static constexpr int kPage = 1000;
    HistoryDialog(const QString &title, const QString &product, bool filters, Loader load,
        QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    // The rows shown: when, who, workstation, change kind, product, change.
    QAbstractItemModel *model() const;
    QLineEdit *productFilter() const { return m_product; }
    QLineEdit *sinceFilter() const { return m_since; }
    // The entries read so far.
    const std::vector<HistoryEntry> &entries() const { return m_entries; }
    // Reads the next page of older entries, if any remain (false when the database
    // refused, which is reported).
    bool readMore() { return readRest(kPage); }
    // Reads the history again with the filters as typed.
    void reload();
    // Reads what is left of the history first: the file holds all of it.
    bool saveCsv(const QString &path, QString *error);

    // undo takes a change back (its preview first); true when it wrote, which closes the
    // list. Adds "還原此異動(U)...", which runs it on the change of the current row.
    using Undo = std::function<bool(qint64 change)>;
    void setUndo(Undo undo);
    QPushButton *undoButton() const { return m_undoButton; }

private:
    void askAndSaveCsv();
    // Every entry of the filters read (what a CSV holds), in one statement; false when
    // the database refused.
    bool readAll() { return readRest(0); }
    // Reads at most first (all when 0) of the entries not read yet.
    bool readRest(int first);

    void undoCurrent();

    Loader m_load;
    Undo m_undo;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_undoButton = nullptr;
    QString m_fixedProduct;
    QLineEdit *m_product = nullptr;
    QLineEdit *m_since = nullptr;
    QTableView *m_table;
    HistoryModel *m_model;
    std::vector<HistoryEntry> m_entries;
    QString m_productRead; // the filters of the entries read
    QString m_sinceRead;
    bool m_more = false;
};
