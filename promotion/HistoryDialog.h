#pragma once

#include "promo/ItemHistory.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QLineEdit;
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
    // load reads the history for a product ("" for all) and a first day ("" for all).
    using Loader = std::function<std::vector<HistoryEntry>(const QString &product, const QString &since)>;
    HistoryDialog(const QString &title, const QString &product, bool filters, Loader load,
        QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    // The rows shown: when, who, workstation, change kind, product, change.
    QAbstractItemModel *model() const;
    QLineEdit *productFilter() const { return m_product; }
    QLineEdit *sinceFilter() const { return m_since; }
    const std::vector<HistoryEntry> &entries() const { return m_entries; }
    // Reads the history again with the filters as typed.
    void reload();
    bool saveCsv(const QString &path, QString *error) const;

private:
    void askAndSaveCsv();

    Loader m_load;
    QString m_fixedProduct;
    QLineEdit *m_product = nullptr;
    QLineEdit *m_since = nullptr;
    QTableView *m_table;
    HistoryModel *m_model;
    std::vector<HistoryEntry> m_entries;
};
