// Where the lookup settings ("Search.ini") are read and written: the shared copy beside
// the executable, or the user's own copy in the XDG configuration folder when the
// executable's folder cannot be written. The user's copy wins where both exist.

#include "lookup/LookupSettings.h"

#include "db/ConnectionParams.h"
#include "db/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// Section name under which all three lookup values are written and read. Any other section in the
// same file, such as OTHER, must survive a write.
const QString product = QStringLiteral("PRODUCT");
// Real and effective user and group id that the root-run case passes to setpriv, so that file
// permissions apply when the case runs again.
constexpr uid_t nobodyId = 65534;

// The three stored values, in the same order in which LookupSettings itself is brace-initialised:
// combo, radio, edit.
struct Values
{
    int combo;
    int radio;
    QString edit;
};

// Writes the three values under the product section. When asked, it also writes an OTHER/Keep
// entry; later checks look for that entry to show that a rewrite kept unrelated sections. A failed
// save is recorded as a test failure and returns only from this helper.
void writeIni(const QString &path, const Values &v, bool otherSection = false)
{
    IniFile ini(path);
    if (otherSection)
        ini.writeString(QStringLiteral("OTHER"), QStringLiteral("Keep"), QStringLiteral("1"));
    ini.writeInteger(product, QStringLiteral("Combo"), v.combo);
    ini.writeInteger(product, QStringLiteral("Radio"), v.radio);
    ini.writeString(product, QStringLiteral("Edit"), v.edit);
    QVERIFY2(ini.save(), qPrintable(path));
}

// Loads a file into a fresh IniFile so it can be read back. The result of load() is not checked,
// so callers rely on the values they compare afterwards.
IniFile readIni(const QString &path)
{
    IniFile ini(path);
    ini.load();
    return ini;
}

// Grants owner and others read and execute, and adds owner write only when writable is true; group
// bits are dropped either way. It is used on both files and folders, and on a folder the execute
// bit is what lets it be entered.
bool setWritable(const QString &path, bool writable)
{
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    return QFile::setPermissions(path, writable ? readable | QFileDevice::WriteOwner : readable);
}

} // namespace

// Each case points LookupSettings at two fresh temporary folders, one as the executable's folder
// and one as the XDG configuration home, so no case sees another's files.
class TestLookupSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyThatIsRead_data();
    void copyThatIsRead();
    void writableFolderWritesSharedCopy();
    void userCopyWinsOnWriteToo();
    void readOnlyFolder();
    void nothingWritableIsReported();

private:
    // Search.ini directly inside the executable folder. init checks that LookupSettings reports
    // the same path.
    QString sharedPath() const { return m_exeDir->filePath(QStringLiteral("Search.ini")); }
    // The user's copy sits in a subfolder of the configuration home that does not exist at first;
    // cases that need a file there create the parent with mkpath.
    QString userPath() const
    {
        return m_configDir->filePath(QStringLiteral("tarnpromotion/Search.ini"));
    }

    std::unique_ptr<QTemporaryDir> m_exeDir;
    std::unique_ptr<QTemporaryDir> m_configDir;
};

// Both paths are compared with LookupSettings only after the folder override and the environment
// variable are in place, because the comparisons show that the library derives its paths from
// exactly these two settings.
void TestLookupSettings::init()
{
    m_exeDir = std::make_unique<QTemporaryDir>();
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_exeDir->isValid() && m_configDir->isValid());
    // The folder is passed with a trailing '/'. The comparison below shows it is joined to the
    // file name into the same path QDir::filePath gives.
    overrideExecutableFolder(m_exeDir->path() + QLatin1Char('/'));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configDir->path()));
    QCOMPARE(LookupSettings::sharedPath(), sharedPath());
    QCOMPARE(LookupSettings::userPath(), userPath());
}

void TestLookupSettings::cleanup()
{
    // Write permission on the executable folder is restored first. readOnlyFolder removes it, and
    // without it QTemporaryDir could not delete the folder's contents.
    setWritable(m_exeDir->path(), true);
    // An empty string clears the override, so later tests in the same process see the real
    // executable folder again.
    overrideExecutableFolder(QString());
    qunsetenv("XDG_CONFIG_HOME");
    m_exeDir.reset();
    m_configDir.reset();
}

void TestLookupSettings::copyThatIsRead_data()
{
    QTest::addColumn<bool>("shared");
    // "folder" creates a directory at the user file's path, so a user's copy exists but cannot be
    // read as a file.
    QTest::addColumn<QString>("user"); // "" none, "file", "folder" (cannot be read)
    QTest::addColumn<QString>("expectedEdit");

    QTest::newRow("neither: defaults") << false << QString() << QString();
    QTest::newRow("shared only") << true << QString() << QStringLiteral("shared");
    QTest::newRow("user only") << false << QStringLiteral("file") << QStringLiteral("user");
    QTest::newRow("both: the user's wins")
        << true << QStringLiteral("file") << QStringLiteral("user");
    // An unreadable user's copy does not hide the shared one.
    QTest::newRow("user's unreadable: shared")
        << true << QStringLiteral("folder") << QStringLiteral("shared");
}

void TestLookupSettings::copyThatIsRead()
{
    QFETCH(bool, shared);
    QFETCH(QString, user);
    QFETCH(QString, expectedEdit);
    // The two copies use different combo and radio values too, so a read that mixed fields from
    // both files fails at least one comparison.
    const Values sharedValues { 4, 1, QStringLiteral("shared") };
    const Values userValues { 7, 2, QStringLiteral("user") };
    if (shared)
        writeIni(sharedPath(), sharedValues);
    if (user == QLatin1String("file")) {
        QVERIFY(QDir().mkpath(QFileInfo(userPath()).path()));
        writeIni(userPath(), userValues);
    } else if (user == QLatin1String("folder")) {
        // mkpath on the full path turns Search.ini itself into a directory.
        QVERIFY(QDir().mkpath(userPath()));
    }
    // The expected record is chosen by edit text: "shared" gives sharedValues, "user" gives
    // userValues, and an empty text gives zeros with an empty edit, the defaults.
    const Values expected = expectedEdit == sharedValues.edit ? sharedValues
        : expectedEdit == userValues.edit                     ? userValues
                                                              : Values { 0, 0, QString() };
    const LookupSettings s = LookupSettings::read();
    QCOMPARE(s.combo, expected.combo);
    QCOMPARE(s.radio, expected.radio);
    QCOMPARE(s.edit, expected.edit);
}

// With a writable executable folder the shared copy is rewritten in place. Even the user's folder
// is not created, and the OTHER section written beforehand is still there afterwards.
void TestLookupSettings::writableFolderWritesSharedCopy()
{
    writeIni(sharedPath(), { 4, 1, QStringLiteral("shared") }, true);
    // A non-ASCII edit value checks that text survives the round trip through the ini file.
    LookupSettings s { 2, 2, QStringLiteral("茶") };
    QString error, written;
    QVERIFY2(s.write(&error, &written), qPrintable(error));
    QCOMPARE(written, sharedPath());
    QVERIFY(!QFileInfo::exists(userPath()));
    QVERIFY(!QFileInfo::exists(QFileInfo(userPath()).path()));
    const IniFile ini = readIni(sharedPath());
    QCOMPARE(ini.readString(product, QStringLiteral("Edit")), QStringLiteral("茶"));
    QCOMPARE(ini.readString(QStringLiteral("OTHER"), QStringLiteral("Keep")), QStringLiteral("1"));
}

void TestLookupSettings::userCopyWinsOnWriteToo()
{
    // Were it written beside the executable, the user's copy would hide it on the next read.
    writeIni(sharedPath(), { 4, 1, QStringLiteral("shared") });
    QVERIFY(QDir().mkpath(QFileInfo(userPath()).path()));
    // Only the user's copy carries OTHER here, so the final check shows that the write updated
    // that file rather than replacing it.
    writeIni(userPath(), { 7, 2, QStringLiteral("user") }, true);
    QString written;
    const LookupSettings changed { 3, 0, QStringLiteral("new") };
    // A null error pointer is accepted; only the written path is asked for.
    QVERIFY(changed.write(nullptr, &written));
    QCOMPARE(written, userPath());
    // The shared copy keeps its old edit text.
    QCOMPARE(readIni(sharedPath()).readString(product, QStringLiteral("Edit")),
        QStringLiteral("shared"));
    QCOMPARE(LookupSettings::read().edit, QStringLiteral("new"));
    QCOMPARE(readIni(userPath()).readString(QStringLiteral("OTHER"), QStringLiteral("Keep")),
        QStringLiteral("1"));
}

void TestLookupSettings::readOnlyFolder()
{
    if (::geteuid() == 0) {
        // Permissions do not hold for root: run this case again as an ordinary user, from a
        // copy of this program in a folder that user can reach (the build's may be private).
        QTemporaryDir copyDir;
        QVERIFY(copyDir.isValid());
        const QString copy = copyDir.filePath(QStringLiteral("tst_lookupsettings"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Owner rwx and others r-x on both the copy and its folder let the switched user enter the
        // folder and run the program.
        QVERIFY(QFile::setPermissions(copy, open) && QFile::setPermissions(copyDir.path(), open));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(copyDir.path());
        // setpriv switches the real and effective ids and clears supplementary groups. Naming only
        // readOnlyFolder makes the child run just this case, and there geteuid is non-zero, so it
        // takes the ordinary branch below.
        child.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=%1").arg(nobodyId),
                QStringLiteral("--regid=%1").arg(nobodyId), QStringLiteral("--clear-groups"),
                QStringLiteral("--"), copy, QStringLiteral("readOnlyFolder") });
        QVERIFY2(child.waitForFinished(60000), "setpriv did not finish");
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            output.constData());
        // A clean exit alone is not taken as a pass: the output must also hold this function's
        // PASS line.
        QVERIFY2(
            output.contains("PASS   : TestLookupSettings::readOnlyFolder()"), output.constData());
        return;
    }
    // An installed tool: the shared copy beside the executable, which a clerk cannot write.
    writeIni(sharedPath(), { 4, 1, QStringLiteral("shared") }, true);
    QVERIFY(setWritable(sharedPath(), false));
    QVERIFY(setWritable(m_exeDir->path(), false));
    // The shared copy's bytes are kept so that a later check can show the write left it
    // byte-for-byte unchanged.
    const QByteArray sharedBefore = [this] {
        QFile f(sharedPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!sharedBefore.isEmpty());

    // While no user's copy exists, reading still returns the shared copy.
    QCOMPARE(LookupSettings::read().edit, QStringLiteral("shared"));
    QString error, written;
    const LookupSettings chosen { 5, 2, QStringLiteral("烏龍") };
    // The write succeeds although the shared copy cannot be written, and it reports the user's
    // path.
    QVERIFY2(chosen.write(&error, &written), qPrintable(error));
    QCOMPARE(written, userPath());

    // The user's copy starts from the shared file, so its other sections are kept.
    const IniFile own = readIni(userPath());
    QCOMPARE(own.readString(product, QStringLiteral("Combo")), QStringLiteral("5"));
    QCOMPARE(own.readString(product, QStringLiteral("Edit")), QStringLiteral("烏龍"));
    QCOMPARE(own.readString(QStringLiteral("OTHER"), QStringLiteral("Keep")), QStringLiteral("1"));
    QFile shared(sharedPath());
    QVERIFY(shared.open(QIODevice::ReadOnly));
    QCOMPARE(shared.readAll(), sharedBefore);
    // Hidden files are listed too, so no temporary or backup file may be left beside the shared
    // copy.
    QCOMPARE(QDir(m_exeDir->path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Search.ini") });

    // From now on the user's copy is read, and written again.
    const LookupSettings back = LookupSettings::read();
    QCOMPARE(back.combo, 5);
    QCOMPARE(back.radio, 2);
    QCOMPARE(back.edit, QStringLiteral("烏龍"));
    const LookupSettings again { 1, 0, QStringLiteral("again") };
    QVERIFY(again.write(nullptr, &written));
    QCOMPARE(written, userPath());
    QCOMPARE(LookupSettings::read().edit, QStringLiteral("again"));
}

void TestLookupSettings::nothingWritableIsReported()
{
    // Folders where both files should be: neither can be written, as root or not.
    QVERIFY(QDir().mkpath(sharedPath()));
    QVERIFY(QDir().mkpath(userPath()));
    QString error, written;
    const LookupSettings settings { 1, 1, QStringLiteral("x") };
    // With both paths being directories, write returns false and fills error. written is still set
    // to the user's path.
    QVERIFY(!settings.write(&error, &written));
    QVERIFY(!error.isEmpty());
    QCOMPARE(written, userPath());
    // Neither path is a readable file, so read returns the zero defaults.
    QCOMPARE(LookupSettings::read().edit, QString()); // nothing readable: the defaults
}

// No window is shown, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLookupSettings)
#include "tst_lookupsettings.moc"
