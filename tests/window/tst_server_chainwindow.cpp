// The window in a chain on a private Firebird server: head office and two stores. At
// head office the title says so, and "門市配送" shows the open bill's board (no store
// holds it yet), publishes it to a group typed in the dialog and delivers it off the
// window's thread, the board then showing it delivered. At a store, as a clerk, the bill
// from head office is marked "總部" with its price boxes read-only; F7 and undo of the
// delivery are refused with the chain's text before the engine refuses them, and F6
// follows the bill's local rule: allowed under "stop", refused under "none".

#include "FirebirdServer.h"
#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "WindowFixture.h"

#include "tools/DemoData.h"

#include "window/ChainBoardDialog.h"
#include "window/FrmTarnPromotion.h"

#include "editor/ItemEditor.h"

#include "access/AccessSchema.h"
#include "access/StaffAccounts.h"
#include "chain/ChainDelivery.h"
#include "chain/ChainStores.h"
#include "item/PsaleSubColumns.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kBill = QStringLiteral("HQ202612010001");
const QString kPassword = QStringLiteral("deliver 'pw");

QString scalar(SqlConnection &c, const QString &sql, const QString &bill = kBill)
{
    SqlQuery q(&c);
    q.setText(sql);
    q.setParamText(QStringLiteral("B"), bill);
    q.open();
    const QString v = q.eof() ? QString() : q.asString(0).trimmed();
    q.close();
    return v;
}

int rowOf(const ChainBoardModel &model, const QString &code)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.index(r, ChainBoardModel::Code).data().toString() == code)
            return r;
    return -1;
}

QString stateOf(const ChainBoardModel &model, const QString &code)
{
    return model.index(rowOf(model, code), ChainBoardModel::State)
        .data(ChainBoardModel::StateKeyRole)
        .toString();
}

} // namespace

class TestServerChainWindow : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QTemporaryDir m_config;
    QString m_head;
    QStringList m_stores;
    std::unique_ptr<SqlConnection> m_hq;

    std::unique_ptr<SqlConnection> connect(const QString &database)
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("c") + database.right(10));
        c->setParams(FirebirdServer::params(database));
        c->open();
        return c;
    }

    static void showBill(TFormTarnPromotion &w)
    {
        w.showBill(kBill, QStringLiteral("2026/12/01"), QStringLiteral("2026/12/14"));
        w.editor().showProduct(QStringLiteral("1001"));
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QString error;
        m_head = m_server.startWithDatabase(&error);
        QVERIFY2(!m_head.isEmpty(), qPrintable(error));
        m_hq = connect(m_head);
        loadPromotionCatalogue(*m_hq);
        storeItemOf1001(*m_hq);
        // Head office's bill: the catalogue's bill under head office's number.
        m_hq->executeImmediate(
            QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, BILL_DATE, INI_DATE, "
                           "END_DATE, BILL_KIND) VALUES ('%1', '2026/11/20', '2026/12/01', "
                           "'2026/12/14', 'B')")
                .arg(kBill));
        const QString columns = psaleSubSelectList(true);
        m_hq->executeImmediate(
            QStringLiteral("INSERT INTO PSALE_SUB (%1) SELECT '%2'%3 FROM PSALE_SUB "
                           "WHERE MASTERBILLID = 'PM202612010001'")
                .arg(columns, kBill, columns.mid(columns.indexOf(QLatin1Char(',')))));
        m_hq->executeImmediate(
            QStringLiteral("DELETE FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612010001'"));
        m_hq->executeImmediate(
            QStringLiteral("DELETE FROM PSALE_MASTER WHERE MASTERBILLID = 'PM202612010001'"));
        for (int i = 0; i < 2; ++i) {
            const QString name = m_server.databaseName(QStringLiteral("store%1.fdb").arg(i + 1));
            DemoData::createDatabase(FirebirdServer::params(name));
            m_stores << name;
            auto c = connect(name);
            loadPromotionCatalogue(*c);
            c->executeImmediate(
                QStringLiteral("DELETE FROM PSALE_SUB WHERE MASTERBILLID = 'PM202612010001'"));
            c->executeImmediate(
                QStringLiteral("DELETE FROM PSALE_MASTER WHERE MASTERBILLID = 'PM202612010001'"));
            StaffAccounts(*c).add(
                QStringLiteral("deliver%1").arg(i + 1), kPassword, StaffRole::Delivery, {});
            if (i == 0)
                StaffAccounts(*c).add(QStringLiteral("clerk1"), kPassword, StaffRole::Clerk, {});
            ChainStores(*m_hq).add({ QStringLiteral("S%1").arg(i + 1),
                QStringLiteral("門市%1").arg(i + 1), name, QStringLiteral("deliver%1").arg(i + 1),
                { i == 0 ? QStringLiteral("NORTH") : QStringLiteral("SOUTH") }, false });
        }
    }

    void cleanupTestCase() { ConnectionParams::setProcessLogin({}, {}, {}); }

    void headOfficePublishesAndDelivers()
    {
        WindowFixture site(m_head);
        ScriptedPrompter prompter;
        auto w = WindowFixture::openWindow();
        QVERIFY2(
            w->windowTitle().contains(QStringLiteral(" - 總部")), qPrintable(w->windowTitle()));
        QVERIFY(w->ActionChainBoard->isEnabled());
        QVERIFY(w->ActionChainBoard->text().contains(QStringLiteral("Ctrl+D")));
        showBill(*w);
        QVERIFY(!w->LabelHeadOffice->isVisible());
        {
            ChainBoardDialog d(w->chainBoardWork(), w.get());
            d.show();
            QCOMPARE(d.versionLabel->text(), QStringLiteral("未發佈"));
            // Without the password nothing runs; with it, the board: no store holds the
            // bill yet.
            d.readBoard();
            QVERIFY(!d.busy());
            QVERIFY(d.status().contains(QStringLiteral("密碼")));
            QTest::keyClicks(d.password, kPassword);
            d.readBoard();
            QTRY_VERIFY_WITH_TIMEOUT(!d.busy(), 60000);
            QCOMPARE(d.model().rowCount(), 2);
            QCOMPARE(stateOf(d.model(), "S1"), QString());
            QVERIFY2(
                d.model().detail(rowOf(d.model(), "S1")).contains(QStringLiteral("連線: 正常")),
                qPrintable(d.model().detail(0) + d.status()));
            // An audience naming nobody: the domain's refusal shown, nothing published.
            d.publishAudience();
            QVERIFY2(!d.status().isEmpty(), "no reason shown");
            QCOMPARE(scalar(*m_hq,
                         QStringLiteral("SELECT COUNT(*) FROM TP_CHAIN_VERSION WHERE "
                                        "MASTERBILLID = :B")),
                QStringLiteral("0"));
            // The group NORTH, checked in the list, and published.
            for (int i = 0; i < d.audienceList->count(); ++i)
                if (d.audienceList->item(i)->text() == QStringLiteral("群組 NORTH"))
                    d.audienceList->item(i)->setCheckState(Qt::Checked);
            d.publishAudience();
            QCOMPARE(d.versionLabel->text(), QStringLiteral("版本 1"));
            d.boardView->selectRow(rowOf(d.model(), "S1"));
            QVERIFY(d.storeDetail->toPlainText().startsWith(QStringLiteral("S1 ")));
            d.deliver();
            QVERIFY(d.busy());
            QTRY_VERIFY_WITH_TIMEOUT(!d.busy(), 60000);
            QVERIFY2(d.status().contains(QStringLiteral("配送完成 1, 待配送 0")),
                qPrintable(d.status()));
            QCOMPARE(d.progress->value(), d.progress->maximum());
            QCOMPARE(stateOf(d.model(), "S1"), QStringLiteral("delivered"));
            QCOMPARE(stateOf(d.model(), "S2"), QString());
            // The store shown before the delivery is shown as it now stands.
            QVERIFY2(d.storeDetail->toPlainText().startsWith(QStringLiteral("S1 "))
                    && d.storeDetail->toPlainText().contains(QStringLiteral("已配送")),
                qPrintable(d.storeDetail->toPlainText()));
            QVERIFY(d.model()
                        .index(rowOf(d.model(), "S1"), ChainBoardModel::State)
                        .data(Qt::BackgroundRole)
                        .isValid());
        }
        auto s1 = connect(m_stores[0]);
        QCOMPARE(
            scalar(*s1,
                QStringLiteral("SELECT VERSION FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = :B")),
            QStringLiteral("1"));
        auto s2 = connect(m_stores[1]);
        QCOMPARE(scalar(*s2,
                     QStringLiteral("SELECT COUNT(*) FROM PSALE_MASTER WHERE MASTERBILLID = :B")),
            QStringLiteral("0"));
        WindowFixture::closeWindow(w);
    }

    void storeKeepsHeadOfficeBill()
    {
        WindowFixture site(m_stores[0]);
        ConnectionParams::setProcessLogin(
            QStringLiteral("CLERK1"), kPassword, QLatin1String(kClerkRole));
        ScriptedPrompter prompter;
        auto w = WindowFixture::openWindow();
        // The store's code, stamped by its first delivery.
        QVERIFY2(w->windowTitle().contains(QStringLiteral(" - 門市 S1 - ")),
            qPrintable(w->windowTitle()));
        QVERIFY(!w->ActionChainBoard->isEnabled());
        showBill(*w);
        QVERIFY(w->LabelHeadOffice->isVisible());
        QCOMPARE(w->LabelHeadOffice->text(), QStringLiteral("總部"));
        // White on red as drawn, not in the bill box's colours.
        const QImage mark = w->LabelHeadOffice->grab().toImage();
        QCOMPARE(mark.pixelColor(1, 1), QColor(176, 0, 0));
        for (QLineEdit *box : { w->Ed_PRICE, w->Ed_VIPPRICE, w->Ed_NEW_COST }) {
            QVERIFY(box->isReadOnly());
            // Greyed: the box paints its base in the window's grey.
            QCOMPARE(box->palette().color(QPalette::Base), w->palette().color(QPalette::Window));
        }
        // F7: refused with the chain's text, nothing being edited.
        QTest::keyClick(w.get(), Qt::Key_F7);
        QCOMPARE(prompter.lastText(), headOfficeBillRefusalText());
        QVERIFY(!w->editor().editing());
        // Undo of the delivery: refused before the plan, and by the plan itself.
        auto s1 = connect(m_stores[0]);
        const qint64 delivered = scalar(*s1,
            QStringLiteral("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY WHERE MASTERBILLID = :B"))
                                     .toLongLong();
        QVERIFY(delivered > 0);
        QCOMPARE(w->editor().session().undoRefusal(delivered), headOfficeBillRefusalText());
        QCOMPARE(
            w->editor().session().planUndo(delivered, false).problem, headOfficeBillRefusalText());
        // F6 under the rule "stop": the store stops the item.
        prompter.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F6);
        const QString stopSql = QStringLiteral(
            "SELECT MAX(STOP_SALE) FROM PSALE_SUB WHERE MASTERBILLID = :B AND PROD_ID = '1001'");
        QCOMPARE(scalar(*s1, stopSql), QStringLiteral("Y"));
        WindowFixture::closeWindow(w);

        // Published again with no local changes, and delivered: F6 refused.
        Audience north;
        north.groups = QStringList { QStringLiteral("NORTH") };
        BillVersions(*m_hq).publish(kBill, north, LocalRule::None);
        DeliveryOptions options;
        options.password = kPassword;
        const std::vector<DeliveryLine> lines
            = deliverChain(FirebirdServer::params(m_head), options);
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].state, DeliveryLine::State::Done);
        QCOMPARE(scalar(*s1, stopSql), QStringLiteral("N")); // the store's stop taken back
        w = WindowFixture::openWindow();
        showBill(*w);
        prompter.clear();
        prompter.answerConfirm(true);
        QTest::keyClick(w.get(), Qt::Key_F6);
        QCOMPARE(prompter.lastText(), headOfficeStopRefusal());
        QCOMPARE(scalar(*s1, stopSql), QStringLiteral("N"));
        WindowFixture::closeWindow(w);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestServerChainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_chainwindow.moc"
