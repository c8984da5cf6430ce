/*
 * Builds the promotion data and item editor as the window would, and gives tests helpers around
 * them: opening a period, saving a price from a second session, catching rule refusals and
 * flattening a pane into text. The refusal recorder is connected before anything is opened. The
 * editor is released before the data it was built over.
 */
#include "EditorSession.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/SilentAbort.h"

#include "db/ConnectionParams.h"

#include <QTest>

EditorSession::EditorSession()
    : m_data(std::make_unique<PromotionData>())
    , m_editor(std::make_unique<ItemEditor>(*m_data))
{
    // Connected before the opening steps below, so a refusal signalled while they run is recorded
    // too.
    recordRefusals();
    m_data->open();
    m_editor->readSite(executableFolder() + QStringLiteral("Vantor.dat"));
    m_editor->readSchema();
}

EditorSession::~EditorSession()
{
    // The editor was built over *m_data, so it is released first.
    m_editor.reset();
    m_data.reset();
}

void EditorSession::recordRefusals()
{
    QObject::connect(m_editor.get(), &ItemEditor::refused, [this](ItemEditor::Refusal refusal) {
        // Every refusal other than SellingUnitQuantity is recorded as "quantity taken".
        m_refusals << (refusal == ItemEditor::Refusal::SellingUnitQuantity
                ? QStringLiteral("selling unit")
                : QStringLiteral("quantity taken"));
    });
}

QString EditorSession::openPeriod(const QString &start, const QString &end)
{
    // The callback always answers true, so any question the editor asks while opening the period
    // is agreed to.
    m_editor->openPeriod(start, end, [] { return true; });
    return m_editor->billId();
}

void EditorSession::savePriceElsewhere(const QString &product, const QString &price)
{
    // A full session with its own data and editor, gone when this returns; a failed QVERIFY or
    // QCOMPARE returns from this function only, not from the calling test.
    EditorSession other;
    other.openPeriod(QStringLiteral("2026/12/01"), QStringLiteral("2026/12/14"));
    other.editor().showProduct(product);
    QVERIFY(other.editor().edit());
    other.editor().typedPane().texts.price = price;
    QCOMPARE(other.editor().save(), ItemEditor::SaveResult::Saved);
}

bool EditorSession::accepted(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
        return false;
    }
}

QStringList EditorSession::texts(const ItemPane &pane)
{
    const ItemPaneTexts &t = pane.texts;
    return { t.billId, t.periodStart, t.periodEnd, t.prodId, t.prodBarcode, pane.prodId2,
        t.prodName, pane.prodScale, pane.salePrice, t.storePrice, t.memberPrice, t.price,
        t.memberPromotion, t.limitQty, pane.stdCost, t.newCost, t.secDis, t.itemStart, t.itemEnd,
        t.note, pane.stopSale, t.providerId, t.providerName };
}
