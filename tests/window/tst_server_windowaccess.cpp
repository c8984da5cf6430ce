// The window as the shop's people use it on a private Firebird server: "登入" driven by
// keys when the connection file gives no password (a wrong password said in Chinese with
// the engine's text below, and emptied; three tries, Escape), who is working in the
// title, the whole-bill commands greyed out for a clerk with the reason, a clerk's F8 at
// cost refused with the typing kept and nothing written, and the same F8 saved by the
// manager.

#include "FirebirdServer.h"
#include "PromotionCatalogue.h"
#include "ScriptedPrompter.h"
#include "WindowFixture.h"

#include "window/FrmTarnPromotion.h"
#include "window/LoginDialog.h"
#include "window/WindowLogin.h"

#include "editor/ItemEditor.h"

#include "access/AccessSchema.h"

#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("pw 'one'");

// Types into the login dialog once it is up: each step gets the dialog.
void whenLoginShows(QObject *context, std::function<void(LoginDialog *)> step)
{
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, step] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start();
}

void typeLogin(LoginDialog *d, const QString &user, const QString &password)
{
    d->userBox()->selectAll();
    QTest::keyClicks(d->userBox(), user);
    QTest::keyClicks(d->passwordBox(), password);
    QTest::keyClick(d->passwordBox(), Qt::Key_Return);
}

} // namespace

class TestServerWindowAccess : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    QString m_database;
    QTemporaryDir m_config;
    std::unique_ptr<WindowFixture> m_site;
    std::unique_ptr<SqlConnection> m_admin;

    QString storedPrice()
    {
        SqlQuery q(m_admin.get());
        q.setText(QStringLiteral("SELECT PSALE_PRICE FROM PSALE_SUB WHERE MASTERBILLID = "
                                 "'PM202612010001' AND PROD_ID = '1001'"));
        q.open();
        const QString v = q.asString(0);
        q.close();
        return v;
    }

    // 1001's item (cost 2.5) changed by keys to 2 and 2, then F8.
    static bool priceAtCostAndF8(TFormTarnPromotion &w)
    {
        if (!WindowFixture::openPeriod(w, "2026/12/01", "2026/12/14"))
            return false;
        w.editor().showProduct("1001");
        QTest::keyClick(&w, Qt::Key_F7);
        WindowFixture::retype(w.Ed_PRICE, "2");
        WindowFixture::retype(w.Ed_VIPPRICE, "2");
        QTest::keyClick(&w, Qt::Key_F8);
        return true;
    }

    // The site's connection file as a workstation of the shop has it: no user, no password.
    void withoutPassword()
    {
        QFile f(defaultConnectionFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            QStringLiteral("[Quillon]\nDatabase=%1\nRoleName=RoleName\n").arg(m_database).toUtf8());
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QString error;
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        m_admin = std::make_unique<SqlConnection>();
        m_admin->setParams(FirebirdServer::params(m_database));
        loadPromotionCatalogue(*m_admin);
        storeItemOf1001(*m_admin);
        for (const auto &[user, role] :
            { std::pair { "CLERK1", kClerkRole }, std::pair { "MANAGER1", kManagerRole } }) {
            m_admin->executeImmediate(
                QStringLiteral("CREATE USER %1 PASSWORD 'pw ''one'''").arg(QLatin1String(user)));
            m_admin->executeImmediate(
                QStringLiteral("INSERT INTO TP_PERSON (USER_NAME, FULL_NAME) VALUES ('%1', '%2')")
                    .arg(QLatin1String(user),
                        QString::fromUtf8(user[0] == 'C' ? "王小明" : "陳店長")));
            m_admin->executeImmediate(
                QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(role), QLatin1String(user)));
        }
        m_site = std::make_unique<WindowFixture>(m_database);
        withoutPassword();
    }

    void cleanupTestCase() { ConnectionParams::setProcessLogin({}, {}, {}); }

    void wrongPasswordThenRight()
    {
        int refusedShown = 0;
        bool passwordEmptied = false;
        QString said, detail;
        whenLoginShows(this, [&](LoginDialog *d) {
            typeLogin(d, QStringLiteral("clerk1"), QStringLiteral("wrong"));
            refusedShown = d->messageLabel()->isVisible() ? d->failures() : 0;
            passwordEmptied = d->passwordBox()->text().isEmpty();
            said = d->messageLabel()->text();
            detail = d->detailLabel()->isVisible() ? d->detailLabel()->text() : QString();
            typeLogin(d, QStringLiteral("clerk1"), kPassword);
        });
        QVERIFY(logInToSite());
        QCOMPARE(refusedShown, 1);
        QVERIFY(passwordEmptied);
        // The clerk's language first, the engine's English kept below it.
        QVERIFY2(said.startsWith(QStringLiteral("使用者名稱或密碼錯誤\n(還可再試 2 次)")),
            qPrintable(said));
        QVERIFY2(detail.contains(QLatin1String("user name and password")), qPrintable(detail));
        // The name is remembered for the next start; the password nowhere.
        QFile settings(loginSettingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        QVERIFY(text.contains("clerk1"));
        QVERIFY(!text.contains("one"));
    }

    void clerkWindow()
    {
        ScriptedPrompter prompter;
        auto w = WindowFixture::openWindow();
        QVERIFY2(w->windowTitle().endsWith(QStringLiteral("王小明 (店員)")),
            qPrintable(w->windowTitle()));
        for (QAction *a :
            { w->ActionImport, w->ActionRollForward, w->ActionStopBill, w->ActionResumeBill }) {
            QVERIFY(!a->isEnabled());
            QVERIFY(a->toolTip().startsWith(QStringLiteral("權限不足")));
        }
        QVERIFY(w->ActionExport->isEnabled());
        QVERIFY(priceAtCostAndF8(*w));
        QVERIFY2(
            prompter.lastText().contains(belowCostRefusalText()), qPrintable(prompter.lastText()));
        QVERIFY(w->editor().editing());
        QCOMPARE(w->Ed_PRICE->text(), "2");
        QCOMPARE(storedPrice(), "8");
        QTest::keyClick(w.get(), Qt::Key_F9);
        WindowFixture::closeWindow(w);
    }

    void managerSavesAtCost()
    {
        ConnectionParams::setProcessLogin(
            QStringLiteral("MANAGER1"), kPassword, QLatin1String(kManagerRole));
        ScriptedPrompter prompter;
        prompter.answerConfirm(true);
        auto w = WindowFixture::openWindow();
        QVERIFY(w->windowTitle().endsWith(QStringLiteral("陳店長 (店長)")));
        QVERIFY(w->ActionImport->isEnabled());
        QVERIFY(priceAtCostAndF8(*w));
        QCOMPARE(storedPrice(), "2");
        WindowFixture::closeWindow(w);
    }

    void threeWrongTriesOrEscapeEnd()
    {
        whenLoginShows(this, [](LoginDialog *d) {
            for (int i = 0; i < LoginDialog::kTries; ++i)
                typeLogin(d, QStringLiteral("clerk1"), QStringLiteral("wrong"));
        });
        QVERIFY(!logInToSite());
        whenLoginShows(this, [](LoginDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
        QVERIFY(!logInToSite());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestServerWindowAccess t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_server_windowaccess.moc"
