// Many items at once from the window, driven by keys: a buyer's sheet imported into the
// open bill through the preview, refused while an item is being entered; the bill
// exported; the bill rolled forward into a new period that the window then shows.

#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "SheetRows.h"
#include "TestDatabase.h"
#include "WindowFixture.h"

#include "batch/ImportPlan.h"

#include "window/BatchPreview.h"
#include "window/FrmTarnPromotion.h"
#include "window/ImportDialog.h"
#include "window/RollForwardDialog.h"

#include "lookup/LookupSettings.h"

#include "controls/MaskEdit.h"

#include "sheet/SheetReader.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"

#include "db/IniFile.h"
#include "db/UserConfigFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kBill = QStringLiteral("PM202612150001"); // 2026/12/15 .. 31, no items

// Runs handle on the modal dialog of type T once it is up (it opens inside the key
// press under test).
template<typename T> void whenShown(QObject *context, const std::function<void(T *)> &handle)
{
    QTimer::singleShot(0, context, [handle] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const auto closed = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject(); // never left waiting
        });
        QTRY_VERIFY(dialog->isActiveWindow());
        handle(dialog);
    });
}

} // namespace

class TestWindowBatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;
    QTemporaryDir m_files;
    QString m_mappings; // the user's remembered import mappings

    QStringList listedProducts()
    {
        QStringList out;
        RecordSet &list = *w->data().CDS_PRODLIST;
        for (list.first(); !list.eof(); list.next())
            out << list.fieldByName("PROD_ID")->asString();
        return out;
    }

    // The bill holds 1001 and 3001, as the import through the preview leaves it (the
    // same rows imported here when that test has not run first).
    void billHoldsTwoItems()
    {
        const std::vector<SheetRow> rows = sheetOf({ "品號", "促銷售價" }, { "1001|8", "3001|25" });
        ImportRequest request;
        request.billId = kBill;
        request.withRowMark = true;
        ImportPlan plan = planImport(m_db->connection(), rows, request);
        applyImport(m_db->connection(), &plan, request, BatchOptions());
    }

private slots:
    void initTestCase()
    {
        // The remembered mappings go to the test's own settings, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        m_mappings = userConfigFolder() + QStringLiteral("ImportMappings.ini");
        QVERIFY2(m_mappings.contains(QStringLiteral("qttest")), qPrintable(m_mappings));
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        loadPromotionCatalogue(*m_db);
        m_site = std::make_unique<WindowFixture>(*m_db);
        // No mapping remembered from an earlier run.
        QFile::remove(m_mappings);
    }
    void init() { w = WindowFixture::openWindow(); }
    void cleanup() { WindowFixture::closeWindow(w); }

    void importThroughThePreview()
    {
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/15", "2026/12/31"));
        const QString path = m_files.filePath("buyer.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("商品,促銷售價,會員價\n1001,8,7\n3001,25,24\n9999,5,4\n");
        f.close();
        ScriptedPrompter prompts;
        bool seen = false;
        whenShown<ImportDialog>(this, [&](ImportDialog *d) {
            seen = true;
            // The file typed and read with Enter.
            QTest::keyClicks(d->fileEdit(), path);
            QTest::keyClick(d->fileEdit(), Qt::Key_Return);
            // "商品" is no header the import knows: no product column, nothing to show.
            QCOMPARE(d->plan().problem.isEmpty(), false);
            QCOMPARE(d->preview()->rowCount(), 0);
            QVERIFY(!d->applyButton()->isEnabled());
            // The user names the columns: 商品 is the product, 會員價 the member price.
            d->chooseColumn(ImportField::Product, 0);
            d->chooseColumn(ImportField::MemberPromotion, 2);
            QCOMPARE(d->plan().problem, QString());
            QCOMPARE(d->preview()->rowCount(), 3);
            QCOMPARE(d->preview()->item(2, 1)->text(), QString("拒絕"));
            QCOMPARE(d->preview()->item(2, 1)->background().color(),
                BatchPreview::statusColour(BatchStatus::Rejected));
            QVERIFY(d->summary()->text().contains("拒絕 1 列"));
            // Only the rejected rows, by their mnemonic.
            // (A mnemonic clicks its button a moment later, as a click shows.)
            QTest::keyClick(d, Qt::Key_J, Qt::AltModifier);
            QTRY_VERIFY(d->rejectedOnlyBox()->isChecked());
            QCOMPARE(d->preview()->shownCount(), 1);
            // Planned again (replacing chosen): the filter still holds.
            d->replaceBox()->setChecked(true);
            QCOMPARE(d->preview()->rowCount(), 3);
            QCOMPARE(d->preview()->shownCount(), 1);
            d->replaceBox()->setChecked(false);
            QTest::keyClick(d, Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(!d->isVisible());
        });
        QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(seen);
        QVERIFY2(
            prompts.lastText().contains("已匯入 2 個品項"), qPrintable(prompts.texts().join('|')));
        QCOMPARE(listedProducts(), QStringList({ "1001", "3001" }));
        QCOMPARE(m_db->scalar("SELECT VIP_PRICE FROM PSALE_SUB WHERE MASTERBILLID = '" + kBill
                     + "' AND PROD_ID = '3001' AND TP_ITEM_ROW = 0"),
            QString("24"));
        // The columns chosen are kept in the user's own INI file, beside the user's
        // "Search.ini": one header, one mapping.
        QCOMPARE(QFileInfo(m_mappings).absolutePath(),
            QFileInfo(LookupSettings::userPath()).absolutePath());
        IniFile remembered(m_mappings);
        QVERIFY(remembered.load());
        QCOMPARE(remembered.sectionValues("ImportMapping").size(), 1);

        // The same header again: the columns chosen before are taken at once.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        seen = false;
        whenShown<ImportDialog>(this, [&](ImportDialog *d) {
            seen = true;
            QVERIFY(d->loadFile(path));
            QCOMPARE(d->plan().mapping.column(ImportField::MemberPromotion), 2);
            // Both products are in the bill now.
            QCOMPARE(d->plan().count(BatchStatus::Rejected), 3);
        });
        QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(seen);
    }

    void refusedWhileEntering()
    {
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/15", "2026/12/31"));
        QVERIFY(WindowFixture::newItem(*w, "1003"));
        ScriptedPrompter prompts;
        bool seen = false;
        whenShown<ImportDialog>(this, [&](ImportDialog *) { seen = true; });
        QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(!seen);
        QVERIFY(prompts.lastText().contains("請先存檔"));
        // What was typed is still there.
        QCOMPARE(w->Ed_PROD_ID->text(), QString("1003"));
        QTest::keyClick(w.get(), Qt::Key_F9);
    }

    void exportTheBill()
    {
        billHoldsTwoItems();
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/15", "2026/12/31"));
        const QString path = m_files.filePath("bill.xlsx");
        ScriptedPrompter prompts;
        prompts.answerFileName(path);
        QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY2(prompts.lastText().contains("已匯出"), qPrintable(prompts.texts().join('|')));
        QStringList firstCells;
        QString error;
        QVERIFY(SheetReader::read(
            path, {},
            [&](qint64, SheetRow &row) {
                firstCells << (row.empty() ? QString() : row[0].text);
                return true;
            },
            &error));
        QCOMPARE(firstCells.first(), QString("品號"));
        QVERIFY(firstCells.contains("1001"));
    }

    void rollIntoANewPeriod()
    {
        billHoldsTwoItems();
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/15", "2026/12/31"));
        ScriptedPrompter prompts;
        bool seen = false;
        whenShown<RollForwardDialog>(this, [&](RollForwardDialog *d) {
            seen = true;
            QCOMPARE(d->sourceEdit()->text(), kBill);
            d->startEdit()->setFocus();
            d->startEdit()->selectAll();
            QTest::keyClicks(d->startEdit(), "20270101");
            d->endEdit()->setFocus();
            d->endEdit()->selectAll();
            QTest::keyClicks(d->endEdit(), "20270117");
            QTest::keyClick(d->endEdit(), Qt::Key_Return);
            QVERIFY(d->plan().has_value());
            QCOMPARE(d->preview()->rowCount(), 2);
            QVERIFY(d->applyButton()->isEnabled());
            QTest::keyClick(d, Qt::Key_A, Qt::AltModifier);
            QTRY_VERIFY(!d->isVisible());
        });
        QTest::keyClick(w.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(seen);
        QVERIFY2(
            prompts.lastText().contains("已複製 2 個品項"), qPrintable(prompts.texts().join('|')));
        // The window shows the new period and its bill.
        QCOMPARE(w->MaskEdit1->text(), QString("2027/01/01"));
        QCOMPARE(w->MaskEdit2->text(), QString("2027/01/17"));
        QVERIFY(w->Ed_MASTERBILLID->text() != kBill);
        QCOMPARE(listedProducts(), QStringList({ "1001", "3001" }));
    }
};

QTEST_MAIN(TestWindowBatch)
#include "tst_windowbatch.moc"
