/*
 * Shows the outcome of each line of a batch in a read-only table, one row per result, with every
 * cell tinted by the line's status. setResults fills the rows and records each row's status in
 * m_statuses, index for index. applyFilter compares those statuses with the list that setFilter
 * stores in m_shown. Because setResults calls applyFilter again at its end, a filter that was set
 * earlier still holds after new results arrive. The columns depend on withRows, which is fixed at
 * construction, so the constructor and setResults must add the optional columns in the same
 * positions.
 */
#include "window/BatchPreview.h"

#include <QHeaderView>

namespace {

// The flags leave out ItemIsEditable, so the cell can be selected but not edited in place.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

BatchPreview::BatchPreview(bool withRows, QWidget *parent)
    : QTableWidget(parent)
    , m_withRows(withRows)
{
    setObjectName(QStringLiteral("BatchPreview"));
    QStringList headers;
    // With withRows, a line-number column comes first and a pack column follows the name.
    // setResults advances its column counter c in this same order, so changing one place means
    // changing the other.
    if (withRows)
        headers << QStringLiteral("列");
    headers << QStringLiteral("狀態") << QStringLiteral("品號") << QStringLiteral("品名");
    if (withRows)
        headers << QStringLiteral("包裝");
    headers << QStringLiteral("原因");
    setColumnCount(int(headers.size()));
    setHorizontalHeaderLabels(headers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
}

QColor BatchPreview::statusColour(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Accepted:
        return QColor(0xdf, 0xf3, 0xdf);
    case BatchStatus::Findings:
        return QColor(0xff, 0xf1, 0xbf);
    case BatchStatus::Rejected:
        break;
    }
    return QColor(0xf8, 0xd0, 0xd0);
}

void BatchPreview::setResults(const std::vector<BatchRowResult> &results)
{
    // Sorting is turned off before the rows are filled, so each row stays at index i of results
    // and lines up with m_statuses[i], which applyFilter reads.
    setSortingEnabled(false);
    clearContents();
    setRowCount(int(results.size()));
    m_statuses.clear();
    for (int i = 0; i < int(results.size()); ++i) {
        const BatchRowResult &r = results[size_t(i)];
        QStringList texts;
        // A Note shows its text alone. Any other severity is prefixed with its code, so code W1
        // with text "late" becomes "[W1] late".
        for (const Finding &f : r.reasons)
            texts << (f.severity == FindingSeverity::Note
                    ? f.text
                    : QStringLiteral("[%1] %2").arg(f.code, f.text));
        int c = 0;
        if (m_withRows)
            setItem(i, c++, cell(QString::number(r.row)));
        setItem(i, c++, cell(batchStatusCaption(r.status)));
        setItem(i, c++, cell(r.product));
        setItem(i, c++, cell(r.name));
        if (m_withRows)
            setItem(i, c++, cell(r.pack));
        // The cell shows the reasons joined by "; ", and its tooltip lists them one per line.
        QTableWidgetItem *reasons = cell(texts.join(QStringLiteral("; ")));
        reasons->setToolTip(texts.join(QLatin1Char('\n')));
        setItem(i, c, reasons);
        // Every column has already been given an item above, so item(i, k) is never null here.
        for (int k = 0; k < columnCount(); ++k)
            item(i, k)->setBackground(statusColour(r.status));
        m_statuses.push_back(r.status);
    }
    resizeColumnsToContents();
    // The last column, which holds the reasons, is sized to its contents and then capped at 600
    // px.
    if (columnWidth(columnCount() - 1) > 600)
        setColumnWidth(columnCount() - 1, 600);
    applyFilter();
}

void BatchPreview::setFilter(const QList<BatchStatus> &shown)
{
    m_shown = shown;
    applyFilter();
}

void BatchPreview::applyFilter()
{
    for (int i = 0; i < rowCount(); ++i)
        setRowHidden(i, !m_shown.isEmpty() && !m_shown.contains(m_statuses[size_t(i)]));
}

int BatchPreview::shownCount() const
{
    int n = 0;
    for (int i = 0; i < rowCount(); ++i)
        n += !isRowHidden(i);
    return n;
}
