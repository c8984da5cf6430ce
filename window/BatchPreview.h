#pragma once

#include "batch/ImportPlan.h"

#include <QTableWidget>

#include <vector>

// The fate of every row of an import, or item of a roll-forward, before anything is
// written: one line each, coloured by status (accepted, with findings, rejected), its
// reasons in a column; it can show the rejected lines (or the lines with anything to
// say) alone.
class BatchPreview : public QTableWidget
{
    Q_OBJECT
public:
    // withRows: the first column is the row's number in the file (an import's preview).
    explicit BatchPreview(bool withRows, QWidget *parent = nullptr);

    // The lines of these results, filtered as set last.
    void setResults(const std::vector<BatchRowResult> &results);
    // Shows only the lines of these statuses (all when empty), now and after new results.
    void setFilter(const QList<BatchStatus> &shown);
    // The colour of a status's lines.
    static QColor statusColour(BatchStatus status);
    // How many lines show.
    int shownCount() const;

private:
    void applyFilter();

    bool m_withRows;
    QList<BatchStatus> m_shown;
    std::vector<BatchStatus> m_statuses; // by line
};
