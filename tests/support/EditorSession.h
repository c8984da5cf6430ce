#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ItemEditor;
class PromotionData;
struct ItemPane;

// The promotion window's data and item editor without the window, opened as the window
// opens them: the data connected from the site folder's "dbxconnections.ini" (see
// SiteFolder), the site read from its "Vantor.dat", the schema status read.
//
// The buy-N grid (CDS_DataMQTY) follows the editor's own rules; where the window would
// show a message, the session records the refusal ("selling unit", "quantity taken").
class EditorSession
{
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession &) = delete;
    EditorSession &operator=(const EditorSession &) = delete;

    PromotionData &data() const { return *m_data; }
    ItemEditor &editor() const { return *m_editor; }

    // The period bar's button: the bill of start..end (a new one opened when the period
    // has none) opened with its list. Returns the bill.
    QString openPeriod(const QString &start, const QString &end);

    // Another workstation (a session of its own) changes the product's promotion price in
    // the catalogue's period 2026/12/01 ~ 2026/12/14 and saves it.
    static void savePriceElsewhere(const QString &product, const QString &price);

    // The grid rules' refusals so far, oldest first.
    const QStringList &refusals() const { return m_refusals; }
    // Runs action; false when a rule refused it (SilentAbort).
    static bool accepted(const std::function<void()> &action);
    // Every text of the pane in one list (the bill, the dates, the product's values and
    // the item's), to compare a whole pane.
    static QStringList texts(const ItemPane &pane);

private:
    void recordRefusals();

    std::unique_ptr<PromotionData> m_data;
    std::unique_ptr<ItemEditor> m_editor;
    QStringList m_refusals;
};
