/*
 * Tests ConnectionParams::load, which reads one named section of a dbxconnections.ini file, and
 * IniFile, which writes and reads sections of keys. Section names and keys are matched without
 * regard to case, and spaces around '=' are dropped, while values are kept verbatim. A missing
 * file, a missing section or an empty Database must throw a DbError whose message names the
 * missing piece. IniFile reads fall back to the caller's default for anything absent or malformed.
 */
#include "db/ConnectionParams.h"
#include "db/DbError.h"
#include "db/IniFile.h"

#include <QTemporaryDir>
#include <QTest>

class TestConnectionParams : public QObject
{
    Q_OBJECT

private:
    // Writes the bytes unchanged, including CRLF line ends, and returns the path for load.
    QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("dbxconnections.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private slots:
    void readsTheNamedSectionAsWindowsDoes()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir,
            "[Other]\r\nDatabase=elsewhere.fdb\r\n"
            "[quillon]\r\n"
            "DriverName=Interbase\r\n"
            "database = C:\\data\\shop.fdb\r\n"
            "User_Name=SYSDBA\r\nPassword=a;b,c\r\n"
            "Interbase TransIsolation=SnapShot\r\n"
            "WaitOnLocks=False\r\nTrim Char=True\r\nSQLDialect=3\r\nServerCharSet=\r\n");
        // "Quillon" finds the section headed "[quillon]", and the Database value in [Other] is
        // ignored.
        const ConnectionParams p = ConnectionParams::load(path, QStringLiteral("Quillon"));
        // Backslashes, commas and semicolons are kept as they stand.
        QCOMPARE(p.database, QStringLiteral("C:\\data\\shop.fdb"));
        QCOMPARE(p.password, QStringLiteral("a;b,c"));
        QCOMPARE(p.userName, QStringLiteral("SYSDBA"));
        QCOMPARE(p.isolation, TransIsolation::Snapshot);
        QCOMPARE(p.waitOnLocks, false);
        QCOMPARE(p.trimChar, true);
        QCOMPARE(p.charSet, QString());
        // All nine keys of the section are kept, including the empty ServerCharSet.
        QCOMPARE(p.all.size(), 9);
    }

    void refusesWhatCannotConnect_data()
    {
        // Empty contents means nothing is written; only the path is passed.
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<QString>("named"); // what the message must name
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("dbxconnections.ini");
        QTest::newRow("missing section")
            << QByteArray("[Other]\nDatabase=x.fdb\n") << QStringLiteral("[Quillon]");
        QTest::newRow("empty database")
            << QByteArray("[Quillon]\nDatabase=\nUser_Name=SYSDBA\n") << QStringLiteral("Database");
    }
    void refusesWhatCannotConnect()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString path = contents.isEmpty() ? dir.filePath(QStringLiteral("dbxconnections.ini"))
                                                : writeFile(dir, contents);
        try {
            ConnectionParams::load(path, QStringLiteral("Quillon"));
            // Reached only if load returns instead of throwing.
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    }

    void iniWritesAndReadsBackValuesVerbatim()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Search.ini")));
        ini.writeInteger(QStringLiteral("PRODUCT"), QStringLiteral("Combo"), 5);
        ini.writeString(
            QStringLiteral("PRODUCT"), QStringLiteral("Edit"), QStringLiteral("a,b;c\\d 中文"));
        QVERIFY(ini.save());
        IniFile back(ini.path());
        QVERIFY(back.load());
        // The integer is read back with the section and key in different case.
        QCOMPARE(back.readInteger(QStringLiteral("product"), QStringLiteral("COMBO"), 0), 5);
        QCOMPARE(back.readString(QStringLiteral("Product"), QStringLiteral("edit")),
            QStringLiteral("a,b;c\\d 中文"));
        // A key that was never written gives the default 7.
        QCOMPARE(back.readInteger(QStringLiteral("PRODUCT"), QStringLiteral("Radio"), 7), 7);
    }

    void iniGarbageGivesDefaults()
    {
        IniFile ini;
        // An unclosed section header, a non-numeric value, a key with nothing before '=' and a
        // line without '='.
        ini.parse(QString::fromLatin1("\x01\x02garbage\n[PRODUCT\nCombo=abc\n=\n[x]]]\nRadio"));
        QCOMPARE(ini.readInteger(QStringLiteral("PRODUCT"), QStringLiteral("Combo"), 0), 0);
        QCOMPARE(ini.readInteger(QStringLiteral("PRODUCT"), QStringLiteral("Radio"), 0), 0);
        IniFile missing(QStringLiteral("/nonexistent/dir/Search.ini"));
        QString error;
        QVERIFY(!missing.load(&error));
        QVERIFY(!error.isEmpty());
        // After a failed load, reads give an empty string.
        QCOMPARE(missing.readString(QStringLiteral("PRODUCT"), QStringLiteral("Edit")), QString());
    }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestConnectionParams)
#include "tst_connectionparams.moc"
