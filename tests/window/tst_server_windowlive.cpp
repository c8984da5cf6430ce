// The window on a private Firebird server hears of another program's changes to its open
// bill as they happen: browsing, it reloads the list and the pane on the same product and
// says so in the notice line; while an item is being changed, only the notice.

#include "FirebirdServer.h"
#include "PromotionCatalogue.h"
#include "WindowFixture.h"
#include "WorkerProcess.h"

#include "window/FrmTarnPromotion.h"

#include "editor/ItemEditor.h"

#include "store/ItemStore.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

const QString kBill = QStringLiteral("PM202612010001");

// Another program: stops or resumes an item. Args: stop|resume, database, product.
int runWorker(const QStringList &args)
{
    SqlConnection c;
    c.setParams(FirebirdServer::params(args.value(1)));
    try {
        SqlQuery q(&c);
        if (args.value(0) == QLatin1String("stop"))
            stopItem(q, kBill, args.value(2), true);
        else
            resumeItem(q, kBill, args.value(2), true);
        WorkerProcess::say(QStringLiteral("done"));
    } catch (const DbError &e) {
        WorkerProcess::say(QStringLiteral("error ") + e.message());
    }
    return 0;
}

} // namespace

class TestServerWindowLive : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<TFormTarnPromotion> w;

    void other(const char *what, const char *product)
    {
        WorkerProcess worker(this, { QLatin1String(what), m_database, QLatin1String(product) });
        QVERIFY(worker.waitForLineStarting("done"));
    }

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
            storeItemOf1001(c);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        m_site = std::make_unique<WindowFixture>(m_database);
        w = WindowFixture::openWindow();
        QVERIFY(WindowFixture::openPeriod(*w, "2026/12/01", "2026/12/14"));
        w->editor().showProduct("1001");
    }

    void cleanupTestCase()
    {
        WorkerProcess::stopAll(this);
        WindowFixture::closeWindow(w);
    }

    void browsingReloadsAndSaysSo()
    {
        QCOMPARE(w->Ed_PROD_ID->text(), "1001");
        QCOMPARE(w->Ed_STOP_SALE->text(), "N");
        other("stop", "1001");
        QTRY_COMPARE_WITH_TIMEOUT(w->Ed_STOP_SALE->text(), "Y", 10000);
        QCOMPARE(w->Ed_PROD_ID->text(), "1001");
        QVERIFY2(w->LabelNotice->toolTip().contains("stop")
                && w->LabelNotice->text().startsWith("其他工作站已修改本檔期: 1001"),
            qPrintable(w->LabelNotice->text()));
    }

    void editingOnlyTellsIt()
    {
        QTest::keyClick(w.get(), Qt::Key_F7);
        WindowFixture::retype(w->Ed_LIMIT_QTY, "4");
        w->LabelNotice->clear();
        other("resume", "1001");
        QTRY_VERIFY_WITH_TIMEOUT(
            w->LabelNotice->text().startsWith("其他工作站已修改本檔期"), 10000);
        // The typing stays; the pane still shows the item as it was when F7 was pressed.
        QCOMPARE(w->Ed_LIMIT_QTY->text(), "4");
        QCOMPARE(w->Ed_STOP_SALE->text(), "Y");
        QVERIFY(w->editor().editing());
        QTest::keyClick(w.get(), Qt::Key_F9);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    TestServerWindowLive t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_windowlive.moc"
