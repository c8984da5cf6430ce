// The query-and-pick dialog against a real embedded database, with record sets of the
// kind its callers hand it (declared fields with display labels, opened by the caller).

#include "ScriptedPrompter.h"
#include "TestDatabase.h"

#include "lookup/Getdata.h"
#include "lookup/LookupGrid.h"
#include "lookup/LookupSettings.h"
#include "lookup/RadioGroup.h"

#include "controls/DBSBtn.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetModel.h"

#include "db/ConnectionParams.h"
#include "db/IniFile.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// idsMatching and m_productCount build on this count, so the demo ids run from 1000 to 1000 +
// demoProducts - 1.
constexpr int demoProducts = 2000; // numbered "1000" to "2999"

// One declared field of a caller's record set. An empty label makes the field list show the name
// instead, as FLAG does.
struct FieldDef
{
    const char *name;
    FieldType type;
    int size;
    const char *label;
};

// A caller's record set: statement, provider, record set and data source, as the
// main window keeps them.
struct Caller
{
    // query is declared first because provider is built from its address, and members are built in
    // declaration order.
    SqlQuery query;
    DataSetProvider provider { &query };
    RecordSet set;
    DataSource source;
    QStringList names;

    // Fields are added in list order, and names keeps that order. For suppliers the command text
    // becomes "select First 1000 skip 0 PROVIDER_ID,...,PROVIDER_IDAC from PROVIDER\norder by
    // PROVIDER_ID", so a caller's grid holds at most 1000 rows.
    Caller(SqlConnection &connection, const QString &name, const QList<FieldDef> &fields,
        const QString &from, const QString &order)
        : query(&connection)
        , set(name)
    {
        for (const FieldDef &f : fields) {
            set.addField(QString::fromLatin1(f.name), f.type, f.size, QString::fromUtf8(f.label));
            names << QString::fromLatin1(f.name);
        }
        set.setProvider(&provider);
        set.setCommandText(QStringLiteral("select First 1000 skip 0 ") + names.join(',')
            + QStringLiteral(" from ") + from + QStringLiteral("\n") + order);
    }
};

// The first 32 fields of the product lookup's record set, as the window defines them.
const QList<FieldDef> productFields = {
    { "PROD_ID", FieldType::String, 20, "商品編號" },
    { "PROD_BARCODE", FieldType::String, 20, "商品條碼" },
    { "PROD_NAME", FieldType::String, 50, "商品名稱" },
    { "STD_COST", FieldType::Number, 0, "標準成本" },
    { "SALE_PRICE", FieldType::Number, 0, "市價" },
    { "PSALE_PRICE", FieldType::Number, 0, "門市售價" },
    { "VIP_PRICE", FieldType::Number, 0, "會員售價" },
    { "P_PRICE", FieldType::Number, 0, "批價" },
    { "CR_PRICE", FieldType::Number, 0, "貸價" },
    { "PROVIDER_ID", FieldType::String, 10, "廠商代號" },
    { "PROVIDER_NAME", FieldType::String, 50, "廠商名稱" },
    { "PROD_ID2", FieldType::String, 20, "第二代碼" },
    { "PROD_SCALE", FieldType::String, 30, "商品規格" },
    { "PROD_SNAME", FieldType::String, 20, "商品簡稱" },
    { "UNITNAME", FieldType::String, 10, "基本單位" },
    { "PACK1_QTY", FieldType::Number, 0, "內包數量" },
    { "PACK1", FieldType::String, 10, "內包單位" },
    { "PACK1_BARCODE", FieldType::String, 20, "內包條碼" },
    { "PACK2_QTY", FieldType::Number, 0, "外包數量" },
    { "PACK2", FieldType::String, 10, "外包單位" },
    { "PACK2_BARCODE", FieldType::String, 20, "外包條碼" },
    { "PUT_IT", FieldType::String, 10, "儲位" },
    { "IN_PACK", FieldType::String, 10, "進貨單位" },
    { "SAL_PACK", FieldType::String, 10, "銷售單位" },
    { "STOCK_QTY", FieldType::String, 5, "扣庫存量" },
    { "FIRST_COST", FieldType::Number, 0, "期初成本" },
    { "AVG_COST", FieldType::Number, 0, "平均成本" },
    { "MAVG_COST", FieldType::Number, 0, "月平均成本" },
    { "IN_TAG", FieldType::Integer, 0, "進貨管制" },
    { "SAL_TAG", FieldType::Integer, 0, "銷售管制" },
    { "DEL_FLAG", FieldType::String, 5, "淘汰" },
    { "FLAG", FieldType::String, 10, "" },
};

// The supplier tests rely on PROVIDER_ID being first and PROVIDER_NAME second.
const QList<FieldDef> supplierFields = {
    { "PROVIDER_ID", FieldType::String, 10, "廠商代號" },
    { "PROVIDER_NAME", FieldType::String, 50, "廠商名稱" },
    { "PROVIDER_SNAME", FieldType::String, 20, "廠商簡稱" },
    { "INVO_HEAD", FieldType::String, 50, "發票抬頭" },
    { "BUSINESS_NUM", FieldType::String, 10, "統一編號" },
    { "PROVIDER_BOSS", FieldType::String, 20, "負責人" },
    { "CON_PHONE", FieldType::String, 20, "連絡電話" },
    { "CON_ADD", FieldType::String, 60, "連絡地址" },
    { "PROVIDER_PHONE", FieldType::String, 20, "公司電話" },
    { "PROVIDER_FAX", FieldType::String, 20, "傳真" },
    { "PROVIDER_ID2", FieldType::String, 20, "第二代碼" },
    { "PROVIDER_IDAC", FieldType::String, 10, "帳款歸屬" },
};

// Product numbers added beside the demo catalogue (see initTestCase).
const QStringList extraIds
    = { QStringLiteral("9997"), QStringLiteral("9998"), QStringLiteral("9999") };

// Product numbers of the test database that a LIKE pattern of digits and wildcards
// matches: worked out here, not by the server.
int idsMatching(const QString &pattern)
{
    // Each % becomes .*, each _ becomes one character, and everything else is escaped; then the
    // whole id must match. For example, "%9_9%" becomes ".*9.9.*", which matches 1909 but not
    // 1099.
    QString rx;
    for (const QChar c : pattern)
        rx += c == u'%' ? QStringLiteral(".*")
            : c == u'_' ? QStringLiteral(".")
                        : QRegularExpression::escape(c);
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx));
    int n = 0;
    for (int id = 1000; id < 1000 + demoProducts; ++id)
        n += re.match(QString::number(id)).hasMatch() ? 1 : 0;
    // The extra ids count too, since the server searches them as well.
    for (const QString &id : extraIds)
        n += re.match(id).hasMatch() ? 1 : 0;
    return n;
}

// Lookup dialogs in existence.
int lookupDialogs()
{
    // Counts only top-level lookup dialogs; cleanup expects 0 after the owned dialog is destroyed.
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<TFrmgetdata *>(w) ? 1 : 0;
    return n;
}

// Every row of a record set fetched in packets.
int allRows(RecordSet &set)
{
    // fetchMore brings in one packet per call and returns false when none is left. After the loop,
    // recordCount is the full result, not just the first 1000.
    while (set.fetchMore()) { }
    return set.recordCount();
}

} // namespace

class TestGetdata : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstLookupOpensWithDefaults();
    void layoutAndScreenshot();
    void settingsFile_data();
    void settingsFile();
    void settingsSharedBetweenLookups();
    void everyCloseWritesSettings_data();
    void everyCloseWritesSettings();
    void unwritableSettingsFileIsReported();
    void unwritableFolderUsesUsersCopy();

    void statementText_data();
    void statementText();
    void matchModes_data();
    void matchModes();
    void emptySearchTextPerMode();
    void awkwardSearchText();
    void resultFetchedInPackets();
    void notFoundBeforeAndAfterSuccess();
    void titlesRestoredFromFieldList();
    void noColumnChosenRefusesSearch_data();
    void noColumnChosenRefusesSearch();
    void serverErrorLeavesResultClosed();
    void resetShowsCallerRows();

    void keys();
    void radioGroupSearchesWhenLeft();
    void tabOrderAndFocus();
    void navigationButtonsFollowShownRows();

    void confirmation_data();
    void confirmation();
    void confirmOnEmptyGrid();
    void pickedRowValues();
    void pickOutlivesTheDialog();
    void discardedDialogWritesNoSettings();
    void requestWithoutDataSet();

private:
    LookupRequest lookupOf(Caller &caller, const QString &table, const QString &tail);
    LookupRequest productLookup();
    LookupRequest supplierLookup();
    // A dialog for request, shown (not modally) and active; it lives until cleanup().
    TFrmgetdata *showDialog(const LookupRequest &request);
    // In the dialog shown last.
    void search(const QString &fieldLabel, int mode, const QString &text);
    void writeSettings(const QByteArray &bytes);
    IniFile settingsOnDisk() const;
    // Runs action on the dialog inside the modal loop of TFrmgetdata::run; returns
    // what run returns.
    std::optional<LookupPick> showLookupAnd(
        const LookupRequest &request, const std::function<void(TFrmgetdata *)> &action);

    // The embedded database, made once for all tests, with demoProducts rows plus the three added
    // in initTestCase.
    std::unique_ptr<TestDatabase> m_db;
    // Serves as the executable folder for one test, so Search.ini never exists at the start of a
    // test.
    std::unique_ptr<QTemporaryDir> m_exeDir;
    std::unique_ptr<ScriptedPrompter> m_prompts;
    std::unique_ptr<Caller> m_products;
    std::unique_ptr<Caller> m_suppliers;
    // Owns the dialog of showDialog. m_shown points at whichever dialog search() acts on: this
    // one, or the modal one of showLookupAnd.
    std::unique_ptr<TFrmgetdata> m_dialog;
    TFrmgetdata *m_shown = nullptr;
    int m_productCount = 0; // rows of PRODUCT
    int m_namedProducts = 0; // rows whose PROD_NAME is not null
};

void TestGetdata::initTestCase()
{
    m_db = std::make_unique<TestDatabase>(demoProducts);
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    // Beside the catalogue: a name with a quote, an empty name and no name.
    m_db->exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID, PROD_NAME) VALUES "
                              "('9997', 'O''Brien 烏龍茶')"));
    m_db->exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID, PROD_NAME) VALUES ('9998', '')"));
    m_db->exec(QStringLiteral("INSERT INTO PRODUCT (PROD_ID) VALUES ('9999')"));
    // The three extra rows give 2003 products. 2002 of them have a name, because the empty name of
    // 9998 is not null, while 9999 has none.
    m_productCount = demoProducts + 3;
    m_namedProducts = demoProducts + 2;
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from PRODUCT")),
        QString::number(m_productCount));
}

// Every test gets a new folder, new prompts and new callers, so no setting, prompt or opened
// record set carries over between tests.
void TestGetdata::init()
{
    m_exeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_exeDir->isValid());
    overrideExecutableFolder(m_exeDir->path() + QLatin1Char('/'));
    // The user's own "Search.ini" goes here, never to the real configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_exeDir->filePath(QStringLiteral("config"))));
    m_prompts = std::make_unique<ScriptedPrompter>();
    m_products = std::make_unique<Caller>(m_db->connection(), QStringLiteral("CDS_PRODUCT"),
        productFields, QStringLiteral("PRODUCT"), QStringLiteral("order by PROD_ID"));
    m_suppliers = std::make_unique<Caller>(m_db->connection(), QStringLiteral("CDS_Fac"),
        supplierFields, QStringLiteral("PROVIDER"), QStringLiteral("order by PROVIDER_ID"));
}

void TestGetdata::cleanup()
{
    // The dialog goes first because it holds the callers' data source and record set, and its
    // destruction changes that data source (see discardedDialogWritesNoSettings). Resetting the
    // callers before it would leave it pointing at freed objects.
    m_dialog.reset();
    m_shown = nullptr;
    // No lookup leaves a dialog behind.
    QCOMPARE(lookupDialogs(), 0);
    m_products.reset();
    m_suppliers.reset();
    m_prompts.reset();
    // Restores the executable folder before its temporary directory is removed.
    overrideExecutableFolder(QString());
    qunsetenv("XDG_CONFIG_HOME");
    m_exeDir.reset();
}

// The calling convention of the lookups.
LookupRequest TestGetdata::lookupOf(Caller &caller, const QString &table, const QString &tail)
{
    // The data source is bound to the caller's set, which is opened if needed, so the dialog
    // receives an already open record set. The request then carries connection, data source, set,
    // table name and statement tail, in that order.
    caller.source.setDataSet(&caller.set);
    if (!caller.set.active())
        caller.set.open();
    return { &m_db->connection(), &caller.source, &caller.set, table, tail };
}

LookupRequest TestGetdata::productLookup()
{
    return lookupOf(*m_products, QStringLiteral("PRODUCT"), QStringLiteral(" ORDER BY PROD_ID"));
}

LookupRequest TestGetdata::supplierLookup()
{
    return lookupOf(
        *m_suppliers, QStringLiteral("PROVIDER"), QStringLiteral(" ORDER BY PROVIDER_ID"));
}

TFrmgetdata *TestGetdata::showDialog(const LookupRequest &request)
{
    m_dialog = std::make_unique<TFrmgetdata>(request);
    TFrmgetdata *dialog = m_dialog.get();
    m_shown = dialog;
    dialog->show();
    dialog->activateWindow();
    // A machine busy with builds may take longer than the default to activate it; its
    // focus is the active window's only once it is.
    if (!QTest::qWaitForWindowActive(dialog, 30000))
        qWarning("dialog not active");
    return dialog;
}

void TestGetdata::search(const QString &fieldLabel, int mode, const QString &text)
{
    // findText gives -1 for a label that is not in the list, which leaves no field chosen.
    m_shown->ComboBox1->setCurrentIndex(m_shown->ComboBox1->findText(fieldLabel));
    // Modes: 0 exact, 1 prefix, 2 contains, as the patterns in statementText_data show.
    m_shown->RadioGroup1->setItemIndex(mode);
    m_shown->Edit1->setText(text);
    // The search runs within click(), so callers check its result on the next line.
    m_shown->SpeedButton1->click();
}

void TestGetdata::writeSettings(const QByteArray &bytes)
{
    // Replaces the whole settings file with the given bytes, unchanged; the file is closed when it
    // goes out of scope.
    QFile file(LookupSettings::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

IniFile TestGetdata::settingsOnDisk() const
{
    // Reads the file anew each time, so the checks see what the dialog wrote.
    IniFile ini(LookupSettings::path());
    ini.load();
    return ini;
}

std::optional<LookupPick> TestGetdata::showLookupAnd(
    const LookupRequest &request, const std::function<void(TFrmgetdata *)> &action)
{
    // Both timers share one QPointer through the shared_ptr, and it turns null by itself if the
    // dialog is deleted.
    auto shown = std::make_shared<QPointer<TFrmgetdata>>();
    // run() blocks in the dialog's modal loop, so this zero-delay timer fires inside that loop,
    // while the lookup dialog is the active modal widget.
    QTimer::singleShot(0, this, [this, action, shown] {
        auto *dialog = qobject_cast<TFrmgetdata *>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no modal lookup dialog");
            return;
        }
        if (!QTest::qWaitForWindowActive(dialog))
            qWarning("modal dialog not active");
        *shown = dialog;
        m_shown = dialog;
        action(dialog);
    });
    // Should the action fail to close the dialog, close it rather than hang.
    QTimer::singleShot(5000, this, [shown] {
        QPointer<TFrmgetdata> open = *shown;
        if (!open)
            open = qobject_cast<TFrmgetdata *>(QApplication::activeModalWidget());
        if (open && open->isVisible())
            open->reject();
    });
    std::optional<LookupPick> pick = TFrmgetdata::run(request);
    // The dialog is gone once run() returns, as everyCloseWritesSettings checks, so m_shown must
    // not keep pointing at it.
    m_shown = nullptr;
    return pick;
}

// ---------------------------------------------------------------------------------------

void TestGetdata::firstLookupOpensWithDefaults()
{
    // With no settings file, the dialog opens at the first field, in exact mode, with empty text.
    QVERIFY(!QFile::exists(LookupSettings::path()));
    TFrmgetdata *dialog = showDialog(productLookup());

    QCOMPARE(dialog->windowTitle(), QStringLiteral("資料查詢擷取"));
    // 32 entries, one per declared field, in declaration order.
    QCOMPARE(dialog->ComboBox1->count(), int(productFields.size()));
    QCOMPARE(dialog->ComboBox1->currentIndex(), 0);
    QCOMPARE(dialog->ComboBox1->currentText(), QStringLiteral("商品編號"));
    // A field without a label is listed by its name; the hidden list has the names.
    QCOMPARE(dialog->ComboBox1->itemText(31), QStringLiteral("FLAG"));
    QCOMPARE(dialog->ComboBox2->itemText(2), QStringLiteral("PROD_NAME"));
    QVERIFY(!dialog->ComboBox2->isVisible());
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 0);
    QCOMPARE(dialog->Edit1->text(), QString());
    // The grid shows the caller's rows, and nothing has been searched.
    QCOMPARE(m_products->source.dataSet(), &m_products->set);
    QCOMPARE(dialog->DBGrid1->dataSource(), &m_products->source);
    // 1000 comes from the First 1000 of the caller's statement, not from the catalogue size.
    QCOMPARE(dialog->DBGrid1->recordModel()->rowCount(), 1000);
    QCOMPARE(dialog->DBGrid1->columnTitle(0), QStringLiteral("商品編號"));
    // The dialog's own result set stays closed until a search.
    QVERIFY(!dialog->CDS_Query->active());
    QCOMPARE(m_prompts->count(), 0);
}

// Set TARN_LOOKUP_SCREENSHOT to a file name to keep a picture of the dialog.
void TestGetdata::layoutAndScreenshot()
{
    // Product name, contains mode, text 茶: the click below searches with these saved settings, so
    // the picture shows a result.
    writeSettings("[PRODUCT]\r\nCombo=2\r\nRadio=2\r\nEdit=茶\r\n");
    TFrmgetdata *dialog = showDialog(productLookup());
    // The three parts stack to the full height: panel from 0 to 90, grid from 90 to 413 (323
    // high), bottom panel from 413 to 454 (41 high).
    QCOMPARE(dialog->size(), QSize(797, 454));
    const QRect desktop = dialog->screen()->availableGeometry();
    // Centred on the available screen area within 40 pixels of Manhattan distance, which allows
    // for the window frame.
    QVERIFY((dialog->frameGeometry().center() - desktop.center()).manhattanLength() < 40);
    QCOMPARE(dialog->Panel1->geometry(), QRect(0, 0, 797, 90));
    QCOMPARE(dialog->DBGrid1->geometry(), QRect(17, 90, 760, 323));
    QCOMPARE(dialog->Panel2->geometry(), QRect(0, 413, 797, 41));
    // The designed Ming face resolves to the installed one.
    QCOMPARE(QFontInfo(dialog->Edit1->font()).family(), QStringLiteral("AR PL UMing TW"));
    QCOMPARE(QFontInfo(dialog->DBGrid1->horizontalHeader()->font()).pixelSize(), 12);
    // 32 columns do not fit: the horizontal scroll bar is there to reach them.
    QVERIFY(dialog->DBGrid1->horizontalScrollBar()->isVisible());
    QVERIFY(dialog->DBGrid1->horizontalScrollBar()->maximum() > 0);

    dialog->SpeedButton1->click();
    // More than three rows, so moving by two stays within the result.
    QVERIFY(dialog->CDS_Query->recordCount() > 3);
    dialog->CDS_Query->moveBy(2);
    // Lets the grid repaint at the new row before the picture is taken.
    QTest::qWait(50);
    const QImage shot = dialog->grab().toImage();
    QVERIFY(!shot.isNull());
    const QString path = qEnvironmentVariable("TARN_LOOKUP_SCREENSHOT");
    if (!path.isEmpty())
        QVERIFY(shot.save(path));
}

// Each row gives the file bytes, the expected field position (-1 for none), the mode and the text.
void TestGetdata::settingsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("position"); // chosen in the field list, -1 none
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");

    QTest::newRow("as written") << QByteArray("[PRODUCT]\r\nCombo=2\r\nRadio=1\r\nEdit=茶\r\n") << 2
                                << 1 << QStringLiteral("茶");
    // Section and key names match in any letter case.
    QTest::newRow("letter case of section and keys")
        << QByteArray("[product]\nCOMBO=3\nradio=2\nEdIt=ab c\n") << 3 << 2
        << QStringLiteral("ab c");
    // The Edit value is kept exactly, with backslashes, separators and the percent sign.
    QTest::newRow("value as it stands") << QByteArray("[PRODUCT]\nEdit=C:\\data\\x;y,z %20\n") << 0
                                        << 0 << QStringLiteral("C:\\data\\x;y,z %20");
    // Keys under any other section are not read, so the defaults apply.
    QTest::newRow("other section only")
        << QByteArray("[SUPPLIER]\nCombo=4\nRadio=2\n") << 0 << 0 << QString();
    // Values that are not numbers count as 0, and an empty Edit as no text.
    QTest::newRow("not numbers") << QByteArray("[PRODUCT]\nCombo=abc\nRadio=x\nEdit=\n") << 0 << 0
                                 << QString();
    // A mode outside 0 to 2 falls back to 0.
    QTest::newRow("mode out of range") << QByteArray("[PRODUCT]\nRadio=7\n") << 0 << 0 << QString();
    // 32 is one past the last entry (0 to 31), so no field is chosen and the list shows no text.
    QTest::newRow("position beyond the list")
        << QByteArray("[PRODUCT]\nCombo=32\n") << -1 << 0 << QString();
    QTest::newRow("no position") << QByteArray("[PRODUCT]\nCombo=-1\n") << -1 << 0 << QString();
    // Unreadable bytes give the defaults, as does an empty file.
    QTest::newRow("binary garbage")
        << QByteArray("\x00\xff\xfe[PRO\x01\x02\x03=\n\x80\x81", 14) << 0 << 0 << QString();
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << QString();
}

void TestGetdata::settingsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, position);
    QFETCH(int, mode);
    QFETCH(QString, text);

    writeSettings(file);
    TFrmgetdata *dialog = showDialog(productLookup());
    QCOMPARE(dialog->chosenFieldPosition(), position);
    if (position < 0)
        QCOMPARE(dialog->ComboBox1->currentText(), QString());
    QCOMPARE(dialog->RadioGroup1->itemIndex(), mode);
    QCOMPARE(dialog->Edit1->text(), text);
    QVERIFY(!dialog->CDS_Query->active()); // a saved text never searches by itself
    QCOMPARE(m_prompts->count(), 0);
}

// Every lookup reads and writes the same PRODUCT section. A supplier lookup left at position 5
// makes the next product lookup open at position 5, which for products is 門市售價, the sixth field.
void TestGetdata::settingsSharedBetweenLookups()
{
    // A supplier lookup left at the sixth field, contains mode ...
    QVERIFY(!showLookupAnd(supplierLookup(), [](TFrmgetdata *d) {
        d->ComboBox1->setCurrentIndex(5);
        d->RadioGroup1->buttons().at(2)->click();
        d->Edit1->setText(QStringLiteral("陳"));
        // Cancel, so run returns no pick; the settings are written on this close all the same.
        d->BDCMDNOT->click();
    }));
    QCOMPARE(settingsOnDisk().readString(QStringLiteral("PRODUCT"), QStringLiteral("Combo")),
        QStringLiteral("5"));

    // ... opens the next product lookup there.
    TFrmgetdata *dialog = showDialog(productLookup());
    QCOMPARE(dialog->chosenFieldPosition(), 5);
    QCOMPARE(dialog->ComboBox1->currentText(), QStringLiteral("門市售價"));
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 2);
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("陳"));
}

void TestGetdata::everyCloseWritesSettings_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("confirmed");
    // The enumerators 0 to 6 are the case labels of the switch below.
    enum { Cancel, CancelKey, EscapeInList, CloseBox, Ok, OkKey, EnterInGrid };
    QTest::newRow("cancel button") << int(Cancel) << false;
    QTest::newRow("Alt+C") << int(CancelKey) << false;
    QTest::newRow("escape in the field list") << int(EscapeInList) << false;
    QTest::newRow("close box") << int(CloseBox) << false;
    QTest::newRow("OK button") << int(Ok) << true;
    QTest::newRow("Alt+Y") << int(OkKey) << true;
    QTest::newRow("enter in the grid") << int(EnterInGrid) << true;
}

void TestGetdata::everyCloseWritesSettings()
{
    QFETCH(int, way);
    QFETCH(bool, confirmed);

    // Other sections of the file are kept.
    writeSettings("[OTHER]\r\nKeep=1\r\n[PRODUCT]\r\nCombo=0\r\nRadio=0\r\nEdit=old\r\n");
    QPointer<TFrmgetdata> dialog;
    const std::optional<LookupPick> pick = showLookupAnd(productLookup(), [&](TFrmgetdata *d) {
        dialog = d;
        d->ComboBox1->setCurrentIndex(2);
        d->RadioGroup1->setItemIndex(1);
        // A quote and a percent sign must reach the file unchanged.
        d->Edit1->setText(QStringLiteral("可口 '%"));
        switch (way) {
        case 0:
            d->BDCMDNOT->click();
            break;
        case 1:
            QTest::keyClick(d, Qt::Key_C, Qt::AltModifier);
            QTest::qWait(300);
            break;
        case 2:
            // Escape closes the dialog only from the field list; the keys test shows it does
            // nothing elsewhere.
            QTest::keyClick(d->ComboBox1, Qt::Key_Escape);
            break;
        case 3:
            d->close();
            break;
        case 4:
            d->BTCMDOK->click();
            break;
        case 5:
            QTest::keyClick(d, Qt::Key_Y, Qt::AltModifier);
            QTest::qWait(300);
            break;
        case 6:
            QTest::keyClick(d->DBGrid1, Qt::Key_Return);
            break;
        }
    });
    // Only OK, Alt+Y and Enter in the grid give a pick. Every way still writes Combo=2, Radio=1
    // and the text.
    QCOMPARE(pick.has_value(), confirmed);
    QVERIFY(dialog.isNull()); // gone once the lookup has returned

    const IniFile ini = settingsOnDisk();
    const QString product = QStringLiteral("PRODUCT");
    QCOMPARE(ini.readString(product, QStringLiteral("Combo")), QStringLiteral("2"));
    QCOMPARE(ini.readString(product, QStringLiteral("Radio")), QStringLiteral("1"));
    QCOMPARE(ini.readString(product, QStringLiteral("Edit")), QStringLiteral("可口 '%"));
    QCOMPARE(ini.readString(QStringLiteral("OTHER"), QStringLiteral("Keep")), QStringLiteral("1"));
    QCOMPARE(m_prompts->count(), 0);
}

void TestGetdata::unwritableSettingsFileIsReported()
{
    // Folders where the file should be, beside the executable and in the user's
    // configuration folder: neither can be written.
    QVERIFY(QDir().mkpath(LookupSettings::sharedPath()));
    QVERIFY(QDir().mkpath(LookupSettings::userPath()));
    const auto pick = showLookupAnd(productLookup(), [](TFrmgetdata *d) { d->BTCMDOK->click(); });
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->prompts().first().kind, ScriptedPrompter::Prompt::Error);
    QVERIFY(m_prompts->lastText().contains(QStringLiteral("Search.ini")));
    QVERIFY(pick); // the pick itself is not lost
    QCOMPARE(pick->first, QStringLiteral("1000"));
}

void TestGetdata::unwritableFolderUsesUsersCopy()
{
    // Beside the executable the file cannot be written (a folder stands in its place,
    // which holds for root too): the user's own copy takes the settings, silently.
    QVERIFY(QDir().mkpath(LookupSettings::sharedPath()));
    QVERIFY(!showLookupAnd(supplierLookup(), [](TFrmgetdata *d) {
        d->ComboBox1->setCurrentIndex(3);
        d->RadioGroup1->buttons().at(1)->click();
        d->Edit1->setText(QStringLiteral("林"));
        d->BDCMDNOT->click();
    }));
    QCOMPARE(m_prompts->count(), 0);
    QVERIFY(QFileInfo(LookupSettings::userPath()).isFile());
    QCOMPARE(LookupSettings::path(), LookupSettings::userPath());

    TFrmgetdata *dialog = showDialog(productLookup());
    QCOMPARE(dialog->chosenFieldPosition(), 3);
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 1);
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("林"));
}

// Exact passes the text alone, prefix appends %, and contains wraps it in %. Quotes, _ and % in
// the text are neither escaped nor doubled.
void TestGetdata::statementText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("exact") << 0 << QStringLiteral("ABC") << QStringLiteral("ABC");
    QTest::newRow("prefix") << 1 << QStringLiteral("ABC") << QStringLiteral("ABC%");
    QTest::newRow("contains") << 2 << QStringLiteral("ABC") << QStringLiteral("%ABC%");
    QTest::newRow("quote as it is") << 2 << QStringLiteral("O'B") << QStringLiteral("%O'B%");
    QTest::newRow("wildcards kept") << 0 << QStringLiteral("1_%") << QStringLiteral("1_%");
}

// The column comes from the hidden name list (PROVIDER_NAME for the label 廠商名稱), and the parts are
// joined by CRLF with the caller's tail. The pattern is bound to :SEARCH, and CDS_Query must carry
// the same text.
void TestGetdata::statementText()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, pattern);

    TFrmgetdata *dialog = showDialog(supplierLookup());
    search(QStringLiteral("廠商名稱"), mode, text);
    // The typed text is the pattern of a parameter, never part of the text.
    const QString expected = QStringLiteral("select ") + m_suppliers->names.join(',')
        + QStringLiteral("  from \r\nPROVIDER \r\nwhere \r\nPROVIDER_NAME\r\nlike :SEARCH")
        + QStringLiteral("\r\n ORDER BY PROVIDER_ID\r\n");
    QCOMPARE(dialog->lastStatement(), expected);
    QCOMPARE(dialog->searchPattern(), pattern);
    QCOMPARE(dialog->CDS_Query->commandText(), expected);
    QVERIFY(dialog->CDS_Query->active()); // the server took it
}

// Counts are over ids 1000 to 2999 plus 9997 to 9999. Exact "123_" matches 1230 to 1239 (10 rows)
// and "29%" matches 2900 to 2999 (100 rows). Prefix "123" becomes "123%", again 1230 to 1239,
// while exact "123" matches nothing.
void TestGetdata::matchModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstId");

    QTest::newRow("exact") << 0 << QStringLiteral("1234") << 1 << QStringLiteral("1234");
    QTest::newRow("exact is a LIKE: _")
        << 0 << QStringLiteral("123_") << 10 << QStringLiteral("1230");
    QTest::newRow("exact is a LIKE: %")
        << 0 << QStringLiteral("29%") << 100 << QStringLiteral("2900");
    QTest::newRow("exact misses a prefix") << 0 << QStringLiteral("123") << 0 << QString();
    QTest::newRow("prefix") << 1 << QStringLiteral("123") << 10 << QStringLiteral("1230");
    // Contains counts come from idsMatching. The first row in PROD_ID order is 1099 for "99" and
    // 1909 for "9_9".
    QTest::newRow("contains") << 2 << QStringLiteral("99") << idsMatching(QStringLiteral("%99%"))
                              << QStringLiteral("1099");
    QTest::newRow("contains with _")
        << 2 << QStringLiteral("9_9") << idsMatching(QStringLiteral("%9_9%"))
        << QStringLiteral("1909");
    // Hostile texts are searched for as they are: none names a product.
    QTest::newRow("quote") << 2 << QStringLiteral("1'2") << 0 << QString();
    QTest::newRow("statement") << 1 << QStringLiteral("'; DROP TABLE PSALE_SUB; --") << 0
                               << QString();
    // 200 characters is longer than the 20-character column, and still gives no error, only not
    // found.
    QTest::newRow("200 characters") << 2 << QString(200, QLatin1Char('1')) << 0 << QString();
    QTest::newRow("NUL") << 1 << QStringLiteral("12") + QChar(0) << 0 << QString();
    QTest::newRow("emoji") << 2 << QStringLiteral("😀") << 0 << QString();
    QTest::newRow("Big5-only character") << 2 << QStringLiteral("碁") << 0 << QString();
}

void TestGetdata::matchModes()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(QString, firstId);

    TFrmgetdata *dialog = showDialog(productLookup());
    search(QStringLiteral("商品編號"), mode, text);
    QVERIFY(dialog->CDS_Query->active());
    QCOMPARE(allRows(*dialog->CDS_Query), rows);
    if (rows > 0) {
        QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
        // The grid holds at most the first packet of 1000 rows.
        QCOMPARE(dialog->DBGrid1->recordModel()->rowCount(), qMin(rows, 1000));
        dialog->CDS_Query->first();
        QCOMPARE(dialog->CDS_Query->field(0)->asString(), firstId);
        QCOMPARE(m_prompts->count(), 0);
    } else {
        // No rows gives exactly one prompt, the not-found text, and no error.
        QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("找不到該條件資料!") });
    }
}

void TestGetdata::emptySearchTextPerMode()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    // Exact matches only the empty name; prefix and contains every name that is not null.
    const struct
    {
        int mode;
        int rows;
    } cases[] = { { 0, 1 }, { 1, m_namedProducts }, { 2, m_namedProducts } };
    // Empty text makes the patterns '', '%' and '%%'. That gives 1 row (9998), then 2002 rows
    // each, since LIKE never matches a null name.
    for (const auto &c : cases) {
        search(QStringLiteral("商品名稱"), c.mode, QString());
        QVERIFY2(dialog->CDS_Query->active(), qPrintable(QString::number(c.mode)));
        QCOMPARE(allRows(*dialog->CDS_Query), c.rows);
    }
    QCOMPARE(m_prompts->count(), 0);
    // Exact mode again, so CDS_Query ends on the one row with the empty name, 9998.
    search(QStringLiteral("商品名稱"), 0, QString());
    QCOMPARE(dialog->CDS_Query->field(0)->asString(), QStringLiteral("9998"));
}

void TestGetdata::awkwardSearchText()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    // Contains "'Brien" matches only the name of 9997, with the quote passing as data.
    search(QStringLiteral("商品名稱"), 2, QStringLiteral("'Brien"));
    QCOMPARE(m_prompts->count(), 0);
    QCOMPARE(dialog->CDS_Query->recordCount(), 1);
    QCOMPARE(dialog->CDS_Query->field(0)->asString(), QStringLiteral("9997"));

    // A lone quote, text that would end the literal and text longer than any column
    // find nothing and break nothing.
    for (const QString &text :
        { QStringLiteral("'"), QStringLiteral("' or 1=1 --"), QString(2000, u'茶') }) {
        m_prompts->clear();
        search(QStringLiteral("商品名稱"), 0, text);
        QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("找不到該條件資料!") });
        QVERIFY(dialog->CDS_Query->active());
    }
}

void TestGetdata::resultFetchedInPackets()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    // Prefix with empty text on PROD_ID matches all 2003 rows, but only the first packet of 1000
    // is fetched at first.
    search(QStringLiteral("商品編號"), 1, QString());
    QCOMPARE(dialog->CDS_Query->packetRecords(), 1000);
    QCOMPARE(dialog->CDS_Query->recordCount(), 1000);
    QVERIFY(!dialog->CDS_Query->allFetched());
    // The grid asks for the next packet when it is scrolled to the end.
    TDBGrid *grid = dialog->DBGrid1;
    grid->scrollToBottom();
    QTRY_VERIFY(grid->recordModel()->rowCount() > 1000);
    // last() fetches every remaining packet, so all 2003 rows are in after it.
    dialog->CDS_Query->last();
    QCOMPARE(dialog->CDS_Query->recordCount(), m_productCount);
    QVERIFY(dialog->CDS_Query->allFetched());
}

void TestGetdata::notFoundBeforeAndAfterSuccess()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    const RecordSetModel *grid = dialog->DBGrid1->recordModel();

    // Before any successful search: the caller's rows stay in view.
    search(QStringLiteral("商品編號"), 0, QStringLiteral("nope"));
    QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("找不到該條件資料!") });
    QCOMPARE(m_products->source.dataSet(), &m_products->set);
    QCOMPARE(grid->rowCount(), 1000);
    QCOMPARE(dialog->DBGrid1->columnTitle(2), QStringLiteral("商品名稱"));

    // Prefix "12" matches 1200 to 1299 (100 rows) and puts the dialog's result in the grid.
    search(QStringLiteral("商品編號"), 1, QStringLiteral("12"));
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
    QCOMPARE(grid->rowCount(), 100);

    // After one: the grid shows the empty result.
    m_prompts->clear();
    search(QStringLiteral("商品編號"), 0, QStringLiteral("nope"));
    QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("找不到該條件資料!") });
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
    // After a success, a not-found search leaves the empty result shown rather than going back to
    // the caller's rows.
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(dialog->DBGrid1->columnTitle(2), QStringLiteral("商品名稱"));
    QVERIFY(dialog->isVisible());
}

void TestGetdata::titlesRestoredFromFieldList()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    search(QStringLiteral("商品編號"), 1, QString());
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
    // The result's own fields carry the column names ...
    QCOMPARE(dialog->CDS_Query->field(2)->fieldName(), QStringLiteral("PROD_NAME"));
    // ... the grid shows the caller's display names.
    QCOMPARE(dialog->DBGrid1->columnCountShown(), int(productFields.size()));
    // Grid titles match the field list entries one for one, by position.
    for (int i = 0; i < int(productFields.size()); ++i)
        QCOMPARE(dialog->DBGrid1->columnTitle(i), dialog->ComboBox1->itemText(i));
    // Still so after the next packet has come in.
    dialog->DBGrid1->scrollToBottom();
    QTRY_VERIFY(dialog->DBGrid1->recordModel()->rowCount() > 1000);
    QCOMPARE(dialog->DBGrid1->columnTitle(0), QStringLiteral("商品編號"));
    QCOMPARE(dialog->DBGrid1->recordModel()->headerData(0, Qt::Horizontal).toString(),
        QStringLiteral("商品編號"));
}

void TestGetdata::noColumnChosenRefusesSearch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("no such entry") << QStringLiteral("商品");
}

// A typed text that matches no entry counts as no field. The search is refused with the
// choose-a-condition prompt, no statement is made, and the caller's rows stay.
void TestGetdata::noColumnChosenRefusesSearch()
{
    QFETCH(QString, typed);
    TFrmgetdata *dialog = showDialog(productLookup());
    dialog->ComboBox1->setEditText(typed);
    dialog->Edit1->setText(QStringLiteral("1000"));
    dialog->SpeedButton1->click();
    QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("請選擇查詢條件!") });
    QVERIFY(!dialog->CDS_Query->active());
    QCOMPARE(dialog->lastStatement(), QString());
    QCOMPARE(m_products->source.dataSet(), &m_products->set);
    QCOMPARE(dialog->chosenFieldPosition(), -1);
}

void TestGetdata::serverErrorLeavesResultClosed()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    // Prefix "10" matches 1000 to 1099, so the result is shown before the tail is spoiled.
    search(QStringLiteral("商品編號"), 1, QStringLiteral("10"));
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);

    // The caller's tail names a column the table does not have.
    dialog->LookupTail = QStringLiteral(" ORDER BY NO_SUCH_COLUMN");
    search(QStringLiteral("商品編號"), 1, QStringLiteral("10"));
    // One error prompt naming the column; the result is closed, the grid empty and the dialog
    // still open.
    QCOMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->prompts().first().kind, ScriptedPrompter::Prompt::Error);
    QVERIFY(m_prompts->lastText().contains(QStringLiteral("NO_SUCH_COLUMN")));
    QVERIFY(!dialog->CDS_Query->active());
    QCOMPARE(dialog->DBGrid1->recordModel()->rowCount(), 0);
    QVERIFY(dialog->isVisible());

    // Typed text that reaches the server as a column name is reported the same way.
    dialog->LookupTail = QStringLiteral(" ORDER BY PROD_ID");
    // The search column comes from the hidden name list, not the shown label, so renaming its
    // first entry sends NO_SUCH_COLUMN to the server.
    dialog->ComboBox2->setItemText(0, QStringLiteral("NO_SUCH_COLUMN"));
    search(QStringLiteral("商品編號"), 1, QStringLiteral("10"));
    QCOMPARE(m_prompts->count(), 2);
    QCOMPARE(m_prompts->prompts().last().kind, ScriptedPrompter::Prompt::Error);
}

// Reset clears the text and shows the caller's rows again, but keeps the chosen field and mode.
void TestGetdata::resetShowsCallerRows()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    search(QStringLiteral("商品名稱"), 2, QStringLiteral("茶"));
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);

    dialog->SpeedButton2->click();
    QCOMPARE(dialog->Edit1->text(), QString());
    QCOMPARE(m_products->source.dataSet(), &m_products->set);
    QCOMPARE(dialog->DBGrid1->recordModel()->rowCount(), 1000);
    QCOMPARE(dialog->ComboBox1->count(), int(productFields.size()));
    QCOMPARE(dialog->ComboBox1->currentText(), QStringLiteral("商品名稱"));
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 2);
    QCOMPARE(dialog->DBGrid1->columnTitle(0), QStringLiteral("商品編號"));
    QCOMPARE(dialog->SpeedButton2->toolTip(), QStringLiteral("重設條件"));
}

void TestGetdata::keys()
{
    TFrmgetdata *dialog = showDialog(productLookup());

    // Enter in the search text with no text: nothing.
    QCOMPARE(QApplication::focusWidget(), dialog->Edit1);
    QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    QVERIFY(!dialog->CDS_Query->active());
    QCOMPARE(m_prompts->count(), 0);

    // Escape anywhere but in the field list: nothing.
    QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
    QTest::keyClick(dialog->DBGrid1, Qt::Key_Escape);
    QTest::keyClick(dialog->RadioGroup1->focusButton(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());

    // Enter in the search text with text: the search.
    QTest::keyClicks(dialog->Edit1, QStringLiteral("1001"));
    QTest::keyClick(dialog->Edit1, Qt::Key_Enter);
    QVERIFY(dialog->CDS_Query->active());
    // Exact "1001" matches one product.
    QCOMPARE(dialog->CDS_Query->recordCount(), 1);
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);

    // Choosing a match mode does not search by itself.
    dialog->CDS_Query->close();
    dialog->Edit1->clear();
    QTest::mouseClick(dialog->RadioGroup1->buttons().at(1), Qt::LeftButton);
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 1);
    QVERIFY(!dialog->CDS_Query->active());

    // Enter in the field list: to the grid, no search, no confirmation.
    dialog->ComboBox1->setFocus();
    // Enter in the field list moves focus to the grid, without a search and without adding the
    // typed text to the list.
    QTest::keyClick(dialog->ComboBox1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog->DBGrid1);
    QCOMPARE(dialog->ComboBox1->count(), int(productFields.size())); // nothing was added
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->CDS_Query->active());

    // A double click in the grid only moves the row.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Opened, then reset, so the grid shows the caller's rows for the double click.
    dialog->CDS_Query->open();
    dialog->SpeedButton2->click();
    TDBGrid *grid = dialog->DBGrid1;
    const QRect cell = grid->visualRect(grid->model()->index(3, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The double click moves the caller's current record to the clicked row. picked() stays empty,
    // so the dialog stays open.
    QCOMPARE(m_products->set.recNo(), 3);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->picked());
}

void TestGetdata::radioGroupSearchesWhenLeft()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    QRadioButton *prefix = dialog->RadioGroup1->buttons().at(1);

    // Without a search text, leaving the group does nothing.
    prefix->setFocus();
    prefix->setChecked(true);
    // Tab leaves the group for the grid, but with no search text nothing is searched.
    QTest::keyClick(prefix, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->DBGrid1);
    QVERIFY(!dialog->CDS_Query->active());

    // With both texts set, it searches.
    dialog->Edit1->setText(QStringLiteral("25"));
    prefix->setFocus();
    QVERIFY(!dialog->CDS_Query->active());
    // Focus moving from the group to the grid searches: prefix "25" matches 2500 to 2599, 100
    // rows.
    dialog->DBGrid1->setFocus();
    QVERIFY(dialog->CDS_Query->active());
    QCOMPARE(dialog->CDS_Query->recordCount(), 100);
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);

    // Moving between the group's own buttons is not leaving it.
    dialog->CDS_Query->close();
    prefix->setFocus();
    // The right arrow moves to and checks the next button of the group. That is not leaving the
    // group, so there is no search.
    QTest::keyClick(prefix, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), dialog->RadioGroup1->buttons().at(2));
    QCOMPARE(dialog->RadioGroup1->itemIndex(), 2);
    QVERIFY(!dialog->CDS_Query->active());
}

void TestGetdata::tabOrderAndFocus()
{
    // Radio=1 makes the second button the checked one, and Tab enters an exclusive radio group at
    // its checked button.
    writeSettings("[PRODUCT]\r\nRadio=1\r\n");
    TFrmgetdata *dialog = showDialog(productLookup());
    QCOMPARE(QApplication::focusWidget(), dialog->Edit1);

    dialog->ComboBox1->setFocus();
    const QList<QWidget *> expected
        = { dialog->Edit1, dialog->RadioGroup1->buttons().at(1), dialog->DBGrid1 };
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The buttons never take the focus.
    for (QWidget *b : QList<QWidget *> { dialog->SpeedButton1, dialog->SpeedButton2,
             dialog->BTCMDOK, dialog->BDCMDNOT, dialog->dbSBtnFirst })
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
}

void TestGetdata::navigationButtonsFollowShownRows()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    const QList<TDBSpeedButton *> buttons
        = { dialog->dbSBtnFirst, dialog->dbSBtnPrior, dialog->dbSBtnNext, dialog->dbSBtnLast };
    // Enabled states in the order first, prior, next, last.
    auto enabled = [&] {
        QList<bool> out;
        for (TDBSpeedButton *b : buttons)
            out << b->isEnabled();
        return out;
    };
    QCOMPARE(dialog->dbSBtnNext->text(), QStringLiteral("次筆"));
    QCOMPARE(dialog->dbSBtnNext->hint(), QStringLiteral("次筆記錄"));
    for (TDBSpeedButton *b : buttons) {
        QCOMPARE(b->dataSource(), &m_products->source);
        QVERIFY(b->runtimeEnabled());
    }
    // The caller's rows, at the first one.
    QCOMPARE(enabled(), (QList<bool> { false, false, true, true }));
    // At the last row, only first and prior stay enabled.
    dialog->dbSBtnLast->Click();
    QCOMPARE(enabled(), (QList<bool> { true, true, false, false }));

    // A result of several rows, then an empty one.
    search(QStringLiteral("商品編號"), 1, QStringLiteral("100"));
    // Prefix "100" matches 1000 to 1009; at its first row, only next and last are enabled.
    QCOMPARE(enabled(), (QList<bool> { false, false, true, true }));
    dialog->dbSBtnNext->Click();
    QCOMPARE(dialog->CDS_Query->field(0)->asString(), QStringLiteral("1001"));
    // At the second of ten rows, all four are enabled.
    QCOMPARE(enabled(), (QList<bool> { true, true, true, true }));
    search(QStringLiteral("商品編號"), 0, QStringLiteral("nope"));
    // An empty result disables all four.
    QCOMPARE(enabled(), (QList<bool> { false, false, false, false }));
}

// The caller's product rows start at 1000, so moving by two picks 1002. The supplier rows start at
// F0001, so moving by one picks F0002. Searches are exact, on the first field.
void TestGetdata::confirmation_data()
{
    QTest::addColumn<bool>("products");
    QTest::addColumn<QString>("searchFor"); // empty: confirm on the caller's rows
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<QString>("first");
    QTest::newRow("product, caller's rows") << true << QString() << 2 << QStringLiteral("1002");
    QTest::newRow("product, searched")
        << true << QStringLiteral("2345") << 0 << QStringLiteral("2345");
    QTest::newRow("supplier") << false << QString() << 1 << QStringLiteral("F0002");
    QTest::newRow("supplier, searched")
        << false << QStringLiteral("F0003") << 0 << QStringLiteral("F0003");
}

void TestGetdata::confirmation()
{
    QFETCH(bool, products);
    QFETCH(QString, searchFor);
    QFETCH(int, moveBy);
    QFETCH(QString, first);

    QString pickedFirst;
    const auto pick
        = showLookupAnd(products ? productLookup() : supplierLookup(), [&](TFrmgetdata *d) {
              if (!searchFor.isEmpty())
                  search(d->ComboBox1->itemText(0), 0, searchFor);
              // The set the grid shows, the caller's rows or the result, is the one the pick is
              // read from.
              RecordSet *shown = d->LookupSource->dataSet();
              shown->moveBy(moveBy);
              pickedFirst = shown->field(0)->asString();
              d->BTCMDOK->click();
          });
    QVERIFY(pick);
    QCOMPARE(pick->first, first);
    QCOMPARE(pickedFirst, first);
    const QString firstName = products ? QStringLiteral("PROD_ID") : QStringLiteral("PROVIDER_ID");
    QCOMPARE(pick->value(firstName).toString(), first);
    // Every field of the row, in field order.
    const Caller &caller = products ? *m_products : *m_suppliers;
    // The pick carries every declared field, in the caller's field order.
    QCOMPARE(pick->fields.size(), caller.names.size());
    for (int i = 0; i < caller.names.size(); ++i)
        QCOMPARE(pick->fields.at(i).first, caller.names.at(i));
}

void TestGetdata::confirmOnEmptyGrid()
{
    // Prefix "1" first makes the dialog's result the shown set, and exact "nope" then empties it.
    // Enter in the grid still confirms, giving an empty first value and empty fields.
    const auto pick = showLookupAnd(productLookup(), [this](TFrmgetdata *d) {
        search(QStringLiteral("商品編號"), 1, QStringLiteral("1"));
        search(QStringLiteral("商品編號"), 0, QStringLiteral("nope"));
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
    });
    QVERIFY(pick);
    QCOMPARE(pick->first, QString());
    QVERIFY(pick->hasField(QStringLiteral("PROD_NAME")));
    QCOMPARE(pick->value(QStringLiteral("PROD_NAME")).toString(), QString());
}

void TestGetdata::pickedRowValues()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    search(QStringLiteral("商品編號"), 0, QStringLiteral("9997"));
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
    dialog->BTCMDOK->click();
    // With a non-modal dialog, the pick stays readable from picked() after OK.
    const std::optional<LookupPick> pick = dialog->picked();
    QVERIFY(pick);

    // Field names in any letter case.
    QCOMPARE(pick->value(QStringLiteral("prod_name")).toString(), QStringLiteral("O'Brien 烏龍茶"));
    // A null field gives an empty value.
    QVERIFY(pick->hasField(QStringLiteral("Flag")));
    QCOMPARE(pick->value(QStringLiteral("Flag")).toString(), QString());
    // A name that matches no field gives nothing.
    QVERIFY(!pick->hasField(QStringLiteral("NO_SUCH_FIELD")));
    QVERIFY(!pick->value(QStringLiteral("NO_SUCH_FIELD")).isValid());

    // A confirmation does not survive a later close without one.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->BDCMDNOT->click();
    QVERIFY(!dialog->picked());
}

void TestGetdata::pickOutlivesTheDialog()
{
    // The caller's handler runs inside the event loop, as in the tool.
    QPointer<TFrmgetdata> dialog;
    std::optional<LookupPick> pick;
    QString idAfterNestedLoop;
    bool dialogGone = false;
    bool sourceEmpty = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // The loop ends whatever happens here; the checks follow it.
        const auto quit = qScopeGuard([&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        pick = showLookupAnd(productLookup(), [&](TFrmgetdata *d) {
            dialog = d;
            search(QStringLiteral("商品編號"), 0, QStringLiteral("2500"));
            d->BTCMDOK->click();
        });
        // Once the lookup has returned, the dialog is gone and the caller's data source
        // shows nothing.
        dialogGone = dialog.isNull();
        sourceEmpty = m_products->source.dataSet() == nullptr;
        // Events handled by the caller before it has finished (a message box of its
        // own, say) do not take the picked row away.
        QEventLoop nested;
        QTimer::singleShot(20, &nested, &QEventLoop::quit);
        // A nested event loop runs for 20 ms, then pending events are handled, before the pick is
        // read.
        nested.exec();
        QCoreApplication::processEvents();
        if (pick)
            idAfterNestedLoop = pick->value(QStringLiteral("PROD_ID")).toString();
    });
    loop.exec();
    QVERIFY(dialogGone);
    QVERIFY(sourceEmpty);
    QVERIFY(pick);
    QCOMPARE(pick->first, QStringLiteral("2500"));
    QCOMPARE(idAfterNestedLoop, QStringLiteral("2500"));
}

void TestGetdata::discardedDialogWritesNoSettings()
{
    TFrmgetdata *dialog = showDialog(productLookup());
    search(QStringLiteral("商品編號"), 0, QStringLiteral("1000"));
    QCOMPARE(m_products->source.dataSet(), dialog->CDS_Query);
    // Never closed: no settings are written for it, and the caller's data source no
    // longer shows its result.
    m_dialog.reset();
    QCOMPARE(m_products->source.dataSet(), nullptr);
    QVERIFY(!QFile::exists(LookupSettings::path()));
}

void TestGetdata::requestWithoutDataSet()
{
    // Nothing to list and nothing to show: no search, and a confirmation picks no row.
    const auto pick = showLookupAnd(LookupRequest {}, [](TFrmgetdata *d) {
        d->Edit1->setText(QStringLiteral("1000"));
        d->SpeedButton1->click();
        d->BTCMDOK->click();
    });
    // With no data set there is no field to choose, so the search gets the choose-a-condition
    // prompt.
    QCOMPARE(m_prompts->texts(), QStringList { QStringLiteral("請選擇查詢條件!") });
    QVERIFY(pick);
    QCOMPARE(pick->first, QString());
    QVERIFY(pick->fields.isEmpty());
}

// QTEST_MAIN creates a full application object, which the dialog and its widgets need.
QTEST_MAIN(TestGetdata)
#include "tst_getdata.moc"
