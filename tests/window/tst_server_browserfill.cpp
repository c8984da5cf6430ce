// The product browser filling from a server that goes away meanwhile: the list keeps
// the rows it has and says why the rest did not come, the window keeps working on them,
// and nothing is written (a save refused with the engine's reason, no row stored).

#include "FirebirdServer.h"
#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"

#include "controls/DBSearch.h"

#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <memory>

class TestServerBrowserFill : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

private slots:
    void initTestCase()
    {
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        try {
            SqlConnection c;
            c.setParams(FirebirdServer::params(m_database));
            loadPromotionCatalogue(c);
            // Enough rows that the client cannot have them all in hand when the server
            // goes.
            SqlQuery insert(&c);
            insert.setText(QStringLiteral(
                "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, PROVIDER_ID, "
                "PROVIDER_NAME, UNITNAME, PSALE_PRICE) VALUES (:ID, :CODE, :NAME, 'P01', "
                "'甲供應商', '個', 10)"));
            c.startTransaction();
            for (int i = 1; i <= 5000; ++i) {
                const QString n = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
                insert.setParamText(QStringLiteral("ID"), QStringLiteral("X") + n);
                insert.setParamText(QStringLiteral("CODE"), QStringLiteral("9") + n);
                insert.setParamText(
                    QStringLiteral("NAME"), QStringLiteral("填充商品的名稱寫得長一些 ") + n);
                insert.execute();
            }
            c.commit();
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        m_site = std::make_unique<WindowFixture>(m_database);
    }

    void cleanupTestCase() { WindowFixture::closeWindow(w); }

    void theListSaysWhyItStoppedShort()
    {
        qputenv("TARN_BROWSER_FILL_SLOW_MS", "100");
        w = WindowFixture::openWindow();
        qunsetenv("TARN_BROWSER_FILL_SLOW_MS");
        RecordSet *browser = w->data().ClientDataSet1;
        QVERIFY(browser->filling());
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        QVERIFY(WindowFixture::newItem(*w, "1003"));
        WindowFixture::retype(w->Ed_PRICE, "17");

        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!browser->filling(), 60000);
        const int rows = browser->recordCount();
        QVERIFY2(rows >= 10 && rows < 5005, qPrintable(QString::number(rows)));
        QVERIFY(!w->data().browserFill()->error().isEmpty());
        QVERIFY(w->LabelBrowserFill->isVisible());
        QVERIFY2(w->LabelBrowserFill->text().startsWith(
                     QStringLiteral("商品 %1 筆, 其餘無法載入")
                         .arg(QLocale(QLocale::English).toString(rows))),
            qPrintable(w->LabelBrowserFill->text()));

        // The rows there still scroll and are searched.
        w->SearchEdit1->setFocus();
        QTest::keyClicks(w->SearchEdit1, "4710004");
        QVERIFY(!w->SearchEdit1->waiting());
        QCOMPARE(browser->fieldByName("PROD_ID")->asString(), "1003");
        browser->last();
        QCOMPARE(browser->recNo(), rows - 1);

        // A save cannot reach the server: refused with a message, the item still typed.
        ScriptedPrompter prompts;
        prompts.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F8);
        QVERIFY(prompts.count() >= 1);
        QCOMPARE(w->Ed_PRICE->text(), "17");
        QCOMPARE(w->Ed_PROD_ID->text(), "1003");

        // Nothing of the item was written: the database file read directly, its server
        // gone.
        try {
            const QString file = m_server.databaseName(QStringLiteral("shop.fdb")).section(':', 1);
            SqlConnection c;
            c.setParams(ConnectionParams::embedded(file));
            SqlQuery rows(&c);
            rows.open(QStringLiteral("SELECT COUNT(*) FROM PSALE_SUB WHERE PROD_ID = '1003'"));
            QCOMPARE(rows.asInteger(0), 0);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestServerBrowserFill)
#include "tst_server_browserfill.moc"
