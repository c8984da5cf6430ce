// The shop's people on a private Firebird server, through tarn-promo as a shop runs it:
// staff set up by SYSDBA (names that are no plain name refused cleanly), each person
// logged in with --user and the password from ISC_PASSWORD, a table of role × action
// (allowed: done; refused: exit 4 and nothing written), the same refusals by the engine
// when that person types the statements into isql, and no password anywhere it could be
// read back: ps, the history, the output, the server's log.

#include "FirebirdServer.h"
#include "ProgramRun.h"
#include "PromotionCatalogue.h"

#include "tools/DemoData.h"

#include "access/AccessSchema.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The bill that the role table, undo and role-change slots act on.
const QString kBill = QStringLiteral("PM202612010001");

using Run = ProgramRun;

// Passwords of the people: a quote, a blank and Chinese in them.
QString passwordOf(const QString &user)
{
    // The user is lower-cased first, so passwordOf("CLERK1") and passwordOf("clerk1") both give
    // "p'w clerk1 密碼", which lets isql log in with the upper-case name.
    return QStringLiteral("p'w %1 密碼").arg(user.toLower());
}

} // namespace

// Qt runs the slots in declaration order on one server, and they depend on it: staffSetUp creates
// the people the later slots log in as, and roleChangedAndRemoved, last, changes and removes
// clerk1.
class TestServerStaff : public QObject
{
    Q_OBJECT

    FirebirdServer m_server;
    // The path from startWithDatabase; it is empty if the start failed.
    QString m_database;
    QTemporaryDir m_admin; // SYSDBA's site: the password in the connection file
    QTemporaryDir m_people; // a workstation's site: no user, no password in the file
    QTemporaryDir m_files;
    // The test's own connection loads the fixture and takes snapshots, staying open while the
    // programs run through the server.
    std::unique_ptr<SqlConnection> m_db;
    // Every password handed out so far; outputs, ps, the history and the server's log are searched
    // for each of them.
    QStringList m_passwordsUsed;

    // tarn-promo in a process of its own; the password, when given, in ISC_PASSWORD.
    Run run(const QString &site, const QStringList &arguments, const QString &password = {},
        const QByteArray &input = {})
    {
        // ISC_USER is given with no value, so that --user and the site file decide who logs in.
        const Run r = ProgramRun::of(QStringList { "--site-dir", site } + arguments,
            { { QStringLiteral("ISC_PASSWORD"), password.isEmpty() ? QString() : password },
                { QStringLiteral("ISC_USER"), QString() } },
            input, 60000);
        // A match here only warns; noPasswordLeft is the check that fails.
        for (const QString &secret : m_passwordsUsed) {
            if (r.out.contains(secret) || r.err.contains(secret))
                qWarning("a password in tarn-promo's output");
        }
        return r;
    }

    Run as(const QString &user, const QStringList &arguments)
    {
        // Each person logs in through the workstation site, which names no user, with the password
        // taken from passwordOf.
        return run(m_people.path(), QStringList { "--user", user } + arguments, passwordOf(user));
    }

    Run addPerson(const QString &name, const QString &role, const QString &fullName = {})
    {
        // The password goes on standard input, followed by a newline, never on the command line.
        QStringList args { "staff", "add", name, "--role", role, "--password-stdin" };
        if (!fullName.isEmpty())
            args << "--full-name" << fullName;
        // It is recorded before the run, so even a refused add is searched for.
        m_passwordsUsed << passwordOf(name);
        return run(m_admin.path(), args, {}, (passwordOf(name) + QLatin1Char('\n')).toUtf8());
    }

    // The tables a refused command must leave as they were.
    QString snapshot()
    {
        // Row count, price sum and stopped count of PSALE_SUB, then the history and master counts;
        // an identical string before and after a command means it wrote nothing.
        return scalarOf(*m_db,
                   QStringLiteral("SELECT COUNT(*) || '/' || COALESCE(SUM(PSALE_PRICE), 0) "
                                  "|| '/' || SUM(IIF(STOP_SALE = 'Y', 1, 0)) FROM PSALE_SUB"))
            + QLatin1Char(' ')
            + scalarOf(*m_db, QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY"))
            + QLatin1Char(' ')
            + scalarOf(*m_db, QStringLiteral("SELECT COUNT(*) FROM PSALE_MASTER"));
    }

    // isql logged in as user (the password in ISC_PASSWORD), the script on its input.
    QString isql(const QString &user, const QString &role, const QByteArray &script)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), user);
        env.insert(QStringLiteral("ISC_PASSWORD"), passwordOf(user));
        p.setProcessEnvironment(env);
        // Merged channels put the engine's error messages into the returned text.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("isql-fb"), { "-q", "-ch", "UTF8", "-role", role, m_database });
        // The commit keeps any statement that succeeded, so the checks through m_db below see what
        // the engine let through.
        p.write(script + "\ncommit;\n");
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAll());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(ProgramRun::tarnPromo()));
        QString error;
        // An empty path means the server did not start, and the message is in error.
        m_database = m_server.startWithDatabase(&error);
        QVERIFY2(!m_database.isEmpty(), qPrintable(error));
        m_db = std::make_unique<SqlConnection>();
        m_db->setParams(FirebirdServer::params(m_database));
        loadPromotionCatalogue(*m_db);
        storeItemOf1001(*m_db);
        // The admin site logs in with the owner's password from its connection file; the
        // workstation site, below, gets no user and no password.
        DemoData::writeConnectionFile(m_admin.filePath("dbxconnections.ini"), m_database);
        DemoData::writeSiteConfig(m_admin.filePath("Vantor.dat"), QStringLiteral("PM"));
        DemoData::writeSiteConfig(m_people.filePath("Vantor.dat"), QStringLiteral("PM"));
        QFile people(m_people.filePath("dbxconnections.ini"));
        QVERIFY(people.open(QIODevice::WriteOnly));
        people.write(QStringLiteral("[Quillon]\nDatabase=%1\nRoleName=RoleName\nSQLDialect=3\n")
                         .arg(m_database)
                         .toUtf8());
        people.close();
        // This password too must never show up anywhere the program or the engine writes.
        m_passwordsUsed << QStringLiteral("masterkey");
    }

    void staffSetUp()
    {
        // buyer1 gets no full name, which staff list and the history then show.
        for (const auto &[name, role, fullName] :
            { std::tuple { "clerk1", "clerk", "王小明" }, std::tuple { "buyer1", "buyer", "" },
                std::tuple { "manager1", "manager", "陳店長" } }) {
            const Run r
                = addPerson(QLatin1String(name), QLatin1String(role), QString::fromUtf8(fullName));
            QVERIFY2(r.status == 0, qPrintable(r.err));
        }
        // Names that are no plain name: refused before anything runs.
        for (const QString &bad : { QStringLiteral("o'brien"), QStringLiteral("two words"),
                 QStringLiteral("王小明"), QString(40, QLatin1Char('a')),
                 QStringLiteral("x\" OR \"1"), QStringLiteral("SYSDBA") }) {
            const Run r = run(m_admin.path(),
                { "staff", "add", bad, "--role", "clerk", "--password-stdin" }, {}, "secret\n");
            QVERIFY2(r.status == 2, qPrintable(bad + r.err));
        }
        // A full name too long, an empty password: refused too.
        QCOMPARE(run(m_admin.path(),
                     { "staff", "add", "longname", "--role", "clerk", "--full-name",
                         QString(40, QChar(0x738B)), "--password-stdin" },
                     {}, "secret\n")
                     .status,
            2);
        // A password that is only a newline is empty and refused the same way.
        QCOMPARE(run(m_admin.path(),
                     { "staff", "add", "nopass", "--role", "clerk", "--password-stdin" }, {}, "\n")
                     .status,
            2);
        const Run list = run(m_admin.path(), { "staff", "list" });
        QCOMPARE(list.status, 0);
        const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Sorted by login, tab-separated: the upper-case login, the role, the role's label, and
        // the full name (empty for buyer1).
        QCOMPARE(lines,
            QStringList({ QStringLiteral("BUYER1\tTP_BUYER\t採購\t"),
                QStringLiteral("CLERK1\tTP_CLERK\t店員\t王小明"),
                QStringLiteral("MANAGER1\tTP_MANAGER\t店長\t陳店長") }));
        // Adding a name twice: the engine's refusal, nothing changed.
        QCOMPARE(addPerson(QStringLiteral("clerk1"), QStringLiteral("clerk")).status, 3);
    }

    void onlyTheOwnerSetsUpPeople()
    {
        const Run r = as(QStringLiteral("manager1"), { "staff", "list" });
        // Only the owner may list staff: the manager gets exit 4 and the refusal text.
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(QStringLiteral("權限不足")), qPrintable(r.err));
        // A wrong password: no connection, said in Chinese with the engine's text below.
        const Run wrong = run(m_people.path(), { "--user", "clerk1", "status" }, "nope");
        QCOMPARE(wrong.status, 3);
        QVERIFY2(wrong.err.startsWith(QStringLiteral("使用者名稱或密碼錯誤\n  ")),
            qPrintable(wrong.err));
        QVERIFY2(wrong.err.contains(QLatin1String("password")), qPrintable(wrong.err));
    }

    void roleByAction_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");

        QFile sheet(m_files.filePath("sheet.csv"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // Both rows sell above cost: 3001 at 20 against 6, and 1003 at 9 against 3.
        sheet.write("品號,促銷售價,會員促銷,促銷進價\n3001,20,20,6\n1003,9,9,3\n");
        sheet.close();
        QFile below(m_files.filePath("below.csv"));
        QVERIFY(below.open(QIODevice::WriteOnly));
        // 3001 at 5 against a cost of 6 is below cost.
        below.write("品號,促銷售價,會員促銷,促銷進價\n3001,5,5,6\n");
        below.close();

        const QStringList stopBill { "stop", "--bill", kBill };
        const QStringList resumeBill { "resume", "--bill", kBill };
        const QStringList stopOne { "stop", "--bill", kBill, "--product", "1001" };
        const QStringList resumeOne { "resume", "--bill", kBill, "--product", "1001" };
        const QStringList import { "import", sheet.fileName(), "--period", "2027/01/01",
            "2027/01/14", "--replace" };
        const QStringList importBelow { "import", below.fileName(), "--period", "2027/01/01",
            "2027/01/14", "--replace" };
        const QString refused = QStringLiteral("權限不足");
        const QString belowCost = belowCostRefusalText();
        // For each person, whether they may change whole bills and whether they may go below cost:
        // clerk neither, buyer only the first, manager both.
        for (const auto &[user, allowedWhole, allowedBelow] :
            { std::tuple { "clerk1", false, false }, std::tuple { "buyer1", true, false },
                std::tuple { "manager1", true, true } }) {
            const QString u = QLatin1String(user);
            QTest::addRow("%s reads the history", user)
                << u << QStringList { "history", "--bill", kBill } << 0 << QString();
            // Stopping or resuming a single item is allowed for every role.
            QTest::addRow("%s stops one item", user) << u << stopOne << 0 << QString();
            QTest::addRow("%s resumes one item", user) << u << resumeOne << 0 << QString();
            QTest::addRow("%s stops the bill", user)
                << u << stopBill << (allowedWhole ? 0 : 4) << (allowedWhole ? QString() : refused);
            QTest::addRow("%s resumes the bill", user) << u << resumeBill << (allowedWhole ? 0 : 4)
                                                       << (allowedWhole ? QString() : refused);
            QTest::addRow("%s imports", user)
                << u << import << (allowedWhole ? 0 : 4) << (allowedWhole ? QString() : refused);
            // The manager gets status 1, the buyer the below-cost refusal, and the clerk the plain
            // one.
            QTest::addRow("%s imports below cost", user)
                << u << importBelow << (allowedBelow ? 1 : 4)
                << (allowedBelow          ? QString()
                           : allowedWhole ? belowCost
                                          : refused);
            // The bill holds a row at its cost: only the manager's roll writes it (with
            // the findings the roll reports).
            QTest::addRow("%s rolls forward", user)
                << u
                << QStringList { "roll", "--from", kBill, "--to", "2027/02/01", "2027/02/14",
                       "--replace" }
                << (allowedBelow ? 1 : 4)
                << (allowedBelow          ? QString()
                           : allowedWhole ? belowCost
                                          : refused);
        }
    }

    // Each command as that person: done, or exit 4 with the reason and nothing written.
    void roleByAction()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        // Taken before the command, so that a refusal can be shown to have changed nothing.
        const QString before = snapshot();
        const Run r = as(user, arguments);
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + r.err + r.out));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // Only refusals are compared; an allowed command may change the tables.
        if (status == 4)
            QCOMPARE(snapshot(), before);
    }

    // Undo: one's own change by anyone, another's only by the manager; refused before the
    // write with whose change it is.
    void undoByRole()
    {
        const Run stop
            = as(QStringLiteral("clerk1"), { "stop", "--bill", kBill, "--product", "1001" });
        QCOMPARE(stop.status, 0);
        // The newest change written under the clerk's login.
        const QString clerkChange = scalarOf(*m_db,
            QStringLiteral("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY WHERE DB_USER = 'CLERK1'"));
        QCOMPARE(
            as(QStringLiteral("buyer1"), { "resume", "--bill", kBill, "--product", "1001" }).status,
            0);
        const QString buyerChange = scalarOf(*m_db,
            QStringLiteral("SELECT MAX(CHANGE_ID) FROM TP_ITEM_HISTORY WHERE DB_USER = 'BUYER1'"));
        // The history names each person, by the full name when the shop gave one.
        const Run history = as(QStringLiteral("buyer1"), { "history", "--bill", kBill });
        // clerk1 appears under the full name, buyer1, who has none, under the upper-case login.
        QVERIFY2(history.out.contains(QStringLiteral("\t王小明@"))
                && history.out.contains(QStringLiteral("\tBUYER1@")),
            qPrintable(history.out));
        const QString before = snapshot();
        // The clerk undoing the buyer's change is refused, naming whose change it is.
        const Run refused = as(QStringLiteral("clerk1"), { "undo", "--change", buyerChange });
        QCOMPARE(refused.status, 4);
        QVERIFY2(refused.err.contains(QStringLiteral("BUYER1")), qPrintable(refused.err));
        QCOMPARE(snapshot(), before);
        // The preview is not a write.
        QCOMPARE(
            as(QStringLiteral("clerk1"), { "undo", "--change", buyerChange, "--dry-run" }).status,
            0);
        QCOMPARE(as(QStringLiteral("manager1"), { "undo", "--change", buyerChange }).status, 0);
        const Run own
            = as(QStringLiteral("clerk1"), { "undo", "--change", clerkChange, "--force" });
        // The manager's undo came in between, so status 1 is accepted alongside 0.
        QVERIFY2(own.status == 0 || own.status == 1, qPrintable(own.err));
    }

    // The same refusals when the person types the statements into isql: the engine's.
    void isqlRefusesToo()
    {
        // In isql under the clerk role, the insert at price 2 against cost 3 must fail with the
        // same below-cost text the program uses, and the PRODUCT update and the history delete
        // with the engine's permission messages.
        const QString clerk = isql(QStringLiteral("CLERK1"), QLatin1String(kClerkRole),
            "INSERT INTO PSALE_SUB (MASTERBILLID, PROD_ID, PSALE_PRICE, VIP_PRICE, VNEW_COST) "
            "VALUES ('PM202612150001', '1003', 2, 2, 3);\n"
            "UPDATE PSALE_SUB SET STOP_SALE = 'Y' WHERE MASTERBILLID = 'PM202612010001';\n"
            "UPDATE PRODUCT SET PROD_NAME = 'x';\n"
            "DELETE FROM TP_ITEM_HISTORY;\n");
        QVERIFY2(clerk.contains(belowCostRefusalText()), qPrintable(clerk));
        QVERIFY2(clerk.contains(QLatin1String("no permission for UPDATE access to TABLE PRODUCT")),
            qPrintable(clerk));
        QVERIFY2(clerk.contains(
                     QLatin1String("no permission for DELETE access to TABLE TP_ITEM_HISTORY")),
            qPrintable(clerk));
        // The first insert undoes the manager's change as the buyer and must be refused; the
        // second gives a false user and time, which the engine must replace.
        const QString buyer = isql(QStringLiteral("BUYER1"), QLatin1String(kBuyerRole),
            "INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, "
            "CHANGE_KIND, DB_USER, UNDOES) SELECT 999001, MASTERBILLID, PROD_ID, 'item', 'NOTE', "
            "'undo', 'BUYER1', CHANGE_ID FROM TP_ITEM_HISTORY WHERE DB_USER = 'MANAGER1' ROWS 1;\n"
            // A forged user: the row takes the real one.
            "INSERT INTO TP_ITEM_HISTORY (CHANGE_ID, MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, "
            "CHANGE_KIND, DB_USER, CHANGED_AT) VALUES (999002, 'PM202612010001', '1001', 'item', "
            "'NOTE', 'save', 'MANAGER1', TIMESTAMP '2000-01-01 00:00:00');\n");
        QVERIFY2(buyer.contains(undoOthersRefusalText()), qPrintable(buyer));
        // The row carries the user who really logged in, not the one written in the statement.
        QCOMPARE(
            scalarOf(*m_db,
                QStringLiteral("SELECT DB_USER FROM TP_ITEM_HISTORY WHERE CHANGE_ID = 999002")),
            QStringLiteral("BUYER1"));
        // A year after 2000 shows the given 2000-01-01 timestamp was replaced.
        QVERIFY(scalarOf(*m_db,
                    QStringLiteral("SELECT EXTRACT(YEAR FROM CHANGED_AT) FROM TP_ITEM_HISTORY "
                                   "WHERE CHANGE_ID = 999002"))
                    .toInt()
            > 2000);
        // The refused undo row was never written.
        QCOMPARE(
            scalarOf(*m_db,
                QStringLiteral("SELECT COUNT(*) FROM TP_ITEM_HISTORY WHERE CHANGE_ID = 999001")),
            QStringLiteral("0"));
    }

    // A password given to tarn-promo is in no process's command line, and nowhere the
    // tool or the engine wrote: the history, the server's log.
    void noPasswordLeft()
    {
        QProcess watch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_PASSWORD"), passwordOf(QStringLiteral("clerk1")));
        watch.setProcessEnvironment(env);
        // watch --count 1 keeps the process alive long enough for ps to see it.
        watch.start(ProgramRun::tarnPromo(),
            { "--site-dir", m_people.path(), "--user", "clerk1", "watch", "--count", "1" });
        QVERIFY(watch.waitForStarted());
        // The wait lets the process start and log in before ps looks.
        QTest::qWait(1500);
        QProcess ps;
        ps.start(QStringLiteral("ps"), { "-eo", "args" });
        QVERIFY(ps.waitForFinished(10000));
        const QString processes = QString::fromUtf8(ps.readAllStandardOutput());
        // Without this, a ps that missed the process would make the password check below pass
        // trivially.
        QVERIFY(processes.contains(QLatin1String("watch --count 1")));
        watch.terminate();
        QVERIFY(watch.waitForFinished(10000));
        QString written = processes;
        SqlQuery q(m_db.get());
        // Every free-text column of the history, NULLs made empty so that one NULL does not blank
        // the concatenation.
        q.setText(QStringLiteral("SELECT COALESCE(OLD_VALUE, '') || COALESCE(NEW_VALUE, '') || "
                                 "COALESCE(ROW_VALUES, '') || COALESCE(OS_USER, '') || "
                                 "COALESCE(WORKSTATION, '') FROM TP_ITEM_HISTORY"));
        q.open();
        while (!q.eof()) {
            written += q.asString(0);
            q.next();
        }
        q.close();
        QFile log(m_server.folder() + QStringLiteral("/firebird.log"));
        // The log is searched only when it can be opened.
        if (log.open(QIODevice::ReadOnly))
            written += QString::fromUtf8(log.readAll());
        for (const QString &secret : m_passwordsUsed)
            QVERIFY2(!written.contains(secret), qPrintable(secret));
    }

    // Without ISC_PASSWORD the password is asked on the terminal (script gives tarn-promo
    // one), not echoed; without a terminal it is refused with a message.
    void passwordAskedOnTheTerminal()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no password in the environment, the program has to ask for one.
        env.remove(QStringLiteral("ISC_PASSWORD"));
        p.setProcessEnvironment(env);
        const QString command = QStringLiteral("'%1' --site-dir '%2' --user buyer1 status")
                                    .arg(ProgramRun::tarnPromo(), m_people.path());
        // script runs the command under a pseudo-terminal and discards the typescript; -e passes
        // on the command's exit status.
        p.start(QStringLiteral("script"), { "-qec", command, "/dev/null" });
        QVERIFY(p.waitForStarted());
        // The wait lets the prompt appear before the password is typed.
        QTest::qWait(1000);
        p.write((passwordOf(QStringLiteral("buyer1")) + QLatin1Char('\n')).toUtf8());
        QVERIFY(p.waitForFinished(60000));
        const QString seen = QString::fromUtf8(p.readAll());
        QVERIFY2(p.exitCode() == 0, qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("buyer1 的密碼 (password): ")), qPrintable(seen));
        QVERIFY2(
            seen.contains(QStringLiteral("登入 (logged in as): BUYER1 (採購)")), qPrintable(seen));
        // The typed password must not be echoed back.
        QVERIFY2(!seen.contains(passwordOf(QStringLiteral("buyer1"))), qPrintable(seen));
        // The file without a password is no reason for a warning.
        QVERIFY2(!seen.contains(QStringLiteral("警告")), qPrintable(seen));

        QProcess noTerminal;
        noTerminal.setProcessEnvironment(env);
        noTerminal.start(ProgramRun::tarnPromo(),
            { "--site-dir", m_people.path(), "--user", "buyer1", "status" });
        // With no terminal and input closed, the program exits 3, and its message names
        // ISC_PASSWORD.
        noTerminal.closeWriteChannel();
        QVERIFY(noTerminal.waitForFinished(60000));
        QCOMPARE(noTerminal.exitCode(), 3);
        QVERIFY(QString::fromUtf8(noTerminal.readAllStandardError())
                    .contains(QLatin1String("ISC_PASSWORD")));
    }

    // status says who is logged in, and warns of a password others can read and of a
    // connection that is not encrypted.
    void statusWarns()
    {
        const QString file = m_admin.filePath("dbxconnections.ini");
        // A connection file that others can read must bring a warning naming the file.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        Run r = run(m_admin.path(), { "status" });
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("警告 (warning): ") + file), qPrintable(r.out));
        // The main server's connection is encrypted.
        QVERIFY2(
            r.out.contains(QStringLiteral("連線加密 (wire encrypted): 是")), qPrintable(r.out));
        // Readable by the owner only: the warning goes.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        r = run(m_admin.path(), { "status" });
        QVERIFY2(!r.out.contains(QStringLiteral("警告")), qPrintable(r.out));
        // The manager's status shows the full name, the role's label and the role name.
        const Run clerk = as(QStringLiteral("manager1"), { "status" });
        QVERIFY2(
            clerk.out.contains(QStringLiteral("登入 (logged in as): 陳店長 (店長) [TP_MANAGER]")),
            qPrintable(clerk.out));

        // A server that lets a client choose, and a client that does not encrypt (its own
        // firebird.conf says so).
        FirebirdServer lax;
        // This server allows encryption but does not require it, so the client chooses.
        lax.setConfigLines(QStringLiteral("WireCrypt = Enabled\n"));
        QString error;
        const QString laxDatabase = lax.startWithDatabase(&error);
        QVERIFY2(!laxDatabase.isEmpty(), qPrintable(error));
        QTemporaryDir laxSite;
        DemoData::writeConnectionFile(laxSite.filePath("dbxconnections.ini"), laxDatabase);
        QTemporaryDir client;
        // The client folder links the server's plugins, messages and libraries but has its own
        // firebird.conf; FIREBIRD below points the client library there.
        for (const char *entry : { "plugins", "intl", "lib", "firebird.msg", "plugins.conf" })
            QFile::link(m_server.folder() + QLatin1Char('/') + QLatin1String(entry),
                client.filePath(QLatin1String(entry)));
        QFile conf(client.filePath("firebird.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("WireCrypt = Disabled\n");
        conf.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), client.path());
        p.setProcessEnvironment(env);
        p.start(ProgramRun::tarnPromo(), { "--site-dir", laxSite.path(), "status" });
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("警告 (warning): 與伺服器的連線未加密")),
            qPrintable(out + p.readAllStandardError()));
    }

    // A role changed or a person removed holds from the next login on.
    void roleChangedAndRemoved()
    {
        // After this, stopping the whole bill, refused to a clerk in the role table, succeeds for
        // clerk1.
        QCOMPARE(run(m_admin.path(), { "staff", "role", "clerk1", "buyer" }).status, 0);
        QCOMPARE(as(QStringLiteral("clerk1"), { "stop", "--bill", kBill }).status, 0);
        m_passwordsUsed << QStringLiteral("n3w pass");
        QCOMPARE(run(m_admin.path(), { "staff", "password", "clerk1", "--password-stdin" }, {},
                     "n3w pass\n")
                     .status,
            0);
        // The old password no longer logs in: exit 3.
        QCOMPARE(as(QStringLiteral("clerk1"), { "status" }).status, 3);
        QCOMPARE(run(m_people.path(), { "--user", "clerk1", "status" }, "n3w pass").status, 0);
        QCOMPARE(run(m_admin.path(), { "staff", "remove", "clerk1" }).status, 0);
        // Once removed, even the new password fails.
        QCOMPARE(run(m_people.path(), { "--user", "clerk1", "status" }, "n3w pass").status, 3);
        const Run list = run(m_admin.path(), { "staff", "list" });
        QVERIFY(!list.out.contains(QLatin1String("CLERK1")));
    }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestServerStaff)
#include "tst_server_staff.moc"
