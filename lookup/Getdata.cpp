/*
 * A modal lookup dialog. The constructor wires a query, a provider and a result record set over
 * the request's connection, builds the widgets and applies the saved match mode and text, keeping
 * the saved field position for later. The first show points the grid and navigation buttons at the
 * caller's data source and fills two parallel field lists. A search builds a LIKE statement on the
 * column at the chosen position and opens it into CDS_Query, switching the data source to it only
 * when rows come back; reset switches back. Closing keeps the pick only on acceptance and writes
 * the settings once per showing.
 */
#include "lookup/Getdata.h"

#include "lookup/LookupGrid.h"
#include "lookup/LookupSettings.h"
#include "lookup/RadioGroup.h"

#include "controls/DBSBtn.h"
#include "controls/ErrorReport.h"
#include "controls/Fonts.h"
#include "controls/Prompter.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetCommand.h"

#include "db/SqlQuery.h"
#include "db/SqlStatement.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

// The resources of a static library are registered by hand, outside any namespace.
static void initLookupResources()
{
    Q_INIT_RESOURCE(lookup);
}

namespace {

// Shown when the field list is empty or its text names no entry.
const QString msgChooseField = QStringLiteral("請選擇查詢條件!");
// Shown when a search returns no rows.
const QString msgNotFound = QStringLiteral("找不到該條件資料!");

// Match modes of RadioGroup1.
enum MatchMode { ExactMatch = 0, PrefixMatch = 1, ContainsMatch = 2 };

// Design sizes in pixels: the client area, the fixed heights of the top and bottom panels, and the
// grid's side margins.
constexpr int clientWidth = 797;
constexpr int clientHeight = 454;
constexpr int topPanelHeight = 90;
constexpr int bottomPanelHeight = 41;
constexpr int leftMargin = 17;
constexpr int rightMargin = 20;

void setupNavigationButton(TDBSpeedButton *button, int left, const QString &caption,
    const QString &hint, TDBButtonType kind, TDBBDisableReasons reasons)
{
    // Set as a form stores them: the kind first, then the values that override its
    // defaults.
    button->beginLoading();
    button->setDataButtonType(kind);
    button->setDisableReasons(reasons);
    button->setRuntimeEnabled(true);
    button->setHint(hint);
    button->setText(caption);
    button->endLoading();
    // All four navigation buttons sit on one row of the top panel at y 44; only left differs.
    button->setGeometry(left, 44, 45, 38);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
}

// Flat tool buttons that take no focus, so clicking one leaves focus in the field list or the
// search text.
QToolButton *makeSpeedButton(QWidget *parent, const QString &caption, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton *makeCommandButton(QWidget *parent, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setFont(designFont(13));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(pal);
    button->setFocusPolicy(Qt::NoFocus);
    // Enter belongs to the focused control here, never to a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Both the main Return key and the keypad Enter count.
bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The select list of a search: the field names in field order, joined by "," with one
// blank after the last.
QString selectList(const RecordSet *dataSet)
{
    QStringList names;
    for (int i = 0; dataSet && i < dataSet->fieldCount(); ++i)
        names << dataSet->field(i)->fieldName();
    // With fields CODE and NAME this gives "CODE,NAME "; a null data set or one with no fields
    // gives a single blank.
    return names.join(QLatin1Char(',')) + QLatin1Char(' ');
}

} // namespace

// ---------------------------------------------------------------------------------------
// The dialog

std::optional<LookupPick> TFrmgetdata::run(const LookupRequest &request)
{
    // The dialog lives on the stack, so the pick is returned by value before the dialog is
    // destroyed.
    TFrmgetdata dialog(request);
    dialog.exec();
    return dialog.picked();
}

TFrmgetdata::TFrmgetdata(const LookupRequest &request, QWidget *parent)
    : QDialog(parent)
    , m_query(std::make_unique<SqlQuery>())
    , m_provider(std::make_unique<DataSetProvider>(m_query.get()))
    , m_result(std::make_unique<RecordSet>(QStringLiteral("CDS_Query")))
{
    initLookupResources();
    installChineseFontSubstitutes();

    // These public pointers alias the objects owned by the unique_ptr members; the provider was
    // built over m_query, which is declared and initialised before it.
    SQLDataSet1 = m_query.get();
    DataSetProvider1 = m_provider.get();
    DataSetProvider1->setAllowCommandText(true);
    CDS_Query = m_result.get();
    CDS_Query->setProvider(DataSetProvider1);
    CDS_Query->setPacketRecords(1000);
    SQLDataSet1->setConnection(request.connection);
    LookupSource = request.source;
    LookupDataSet = request.dataSet;
    LookupTable = request.table;
    LookupTail = request.tail;

    buildLayout();

    // Read after buildLayout because the values go straight into RadioGroup1 and Edit1; the field
    // position is only stored, since the field list is not filled until FormShow.
    const LookupSettings settings = LookupSettings::read();
    RadioGroup1->setItemIndex(settings.radio);
    Edit1->setText(settings.edit);
    m_savedPosition = settings.combo;
}

TFrmgetdata::~TFrmgetdata()
{
    // CDS_Query goes with the instance; a data source still showing it is left
    // showing nothing (the record set detaches its data sources when destroyed).
}

void TFrmgetdata::buildLayout()
{
    setWindowTitle(QStringLiteral("資料查詢擷取"));
    setFont(designFont(12));
    setModal(true);
    resize(clientWidth, clientHeight);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(topPanelHeight);
    outer->addWidget(Panel1);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(leftMargin, 0, rightMargin, 0);
    middle->setSpacing(0);
    DBGrid1 = new TLookupGrid(this);
    middle->addWidget(DBGrid1);
    // Stretch 1 gives the grid all the height the two fixed panels leave: 454 - 90 - 41 = 323 at
    // the design size, as margins and spacing are zero.
    outer->addLayout(middle, 1);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(bottomPanelHeight);
    outer->addWidget(Panel2);

    // Top panel
    Label1 = new QLabel(QStringLiteral("搜尋欄位選擇"), Panel1);
    Label1->setFont(designFont(13));
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(blue);
    Label1->move(26, 4);
    Label1->adjustSize();

    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setEditable(true);
    // Typed text never becomes an entry: the positions must stay those of ComboBox2.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setGeometry(24, 19, 129, 21);
    ComboBox1->installEventFilter(this);

    ComboBox2 = new QComboBox(Panel1);
    // ComboBox2 shares ComboBox1's place but stays hidden; it only holds the column names that are
    // looked up by position.
    ComboBox2->setGeometry(24, 19, 129, 21);
    ComboBox2->hide();

    RadioGroup1 = new TRadioGroup(Panel1);
    RadioGroup1->setItems(
        { QStringLiteral("完全"), QStringLiteral("字首"), QStringLiteral("其中有") });
    RadioGroup1->setColumns(3);
    RadioGroup1->setGeometry(158, 8, 211, 34);
    // Only a default; the constructor then applies the saved mode.
    RadioGroup1->setItemIndex(ExactMatch);
    connect(RadioGroup1, &TRadioGroup::exited, this, guarded([this] { RadioGroup1Exit(); }));

    Edit1 = new QLineEdit(Panel1);
    Edit1->setGeometry(372, 17, 128, 21);
    Edit1->installEventFilter(this);

    dbSBtnFirst = new TDBSpeedButton(Panel1);
    dbSBtnPrior = new TDBSpeedButton(Panel1);
    dbSBtnNext = new TDBSpeedButton(Panel1);
    dbSBtnLast = new TDBSpeedButton(Panel1);
    // First and Prior share one set of disable reasons, Next and Last the other.
    const TDBBDisableReasons atStart = drSet({ drBOF, drEditing, drEmpty });
    const TDBBDisableReasons atEnd = drSet({ drEOF, drEditing, drEmpty });
    setupNavigationButton(
        dbSBtnFirst, 23, QStringLiteral("首筆"), QStringLiteral("首筆記錄"), nbFirst, atStart);
    setupNavigationButton(
        dbSBtnPrior, 68, QStringLiteral("前筆"), QStringLiteral("前筆記錄"), nbPrior, atStart);
    setupNavigationButton(
        dbSBtnNext, 113, QStringLiteral("次筆"), QStringLiteral("次筆記錄"), nbNext, atEnd);
    setupNavigationButton(
        dbSBtnLast, 159, QStringLiteral("末筆"), QStringLiteral("末筆記錄"), nbLast, atEnd);

    SpeedButton1 = makeSpeedButton(Panel1, QStringLiteral("開始尋找"), { 326, 56, 81, 26 });
    SpeedButton2 = makeSpeedButton(Panel1, QStringLiteral("條件重設"), { 419, 56, 81, 26 });
    SpeedButton2->setToolTip(QStringLiteral("重設條件"));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded([this] { SpeedButton2Click(); }));

    // Bottom panel
    BTCMDOK = makeCommandButton(Panel2, QStringLiteral("確定&Y"), { 545, 8, 73, 22 });
    BDCMDNOT = makeCommandButton(Panel2, QStringLiteral("取消&C"), { 640, 8, 73, 22 });
    connect(BTCMDOK, &QPushButton::clicked, this, guarded([this] { BTCMDOKClick(); }));
    connect(BDCMDNOT, &QPushButton::clicked, this, guarded([this] { BDCMDNOTClick(); }));

    // The callback returns whether DBGrid1KeyDown cleared the key, which it does only for Enter
    // and Return, after confirming the current row.
    DBGrid1->OnKeyPress = [this](QKeyEvent *event) {
        int key = event->key();
        DBGrid1KeyDown(key, event->modifiers());
        return key == 0;
    };

    // Tab order: field list, search text, match mode, grid. Of the radio buttons only
    // the checked one is a tab stop.
    setTabOrder(ComboBox1, Edit1);
    QWidget *previous = Edit1;
    for (QWidget *button : RadioGroup1->buttons()) {
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, DBGrid1);
    Edit1->setFocus();
}

void TFrmgetdata::centreOnDesktop()
{
    // Falls back to the primary screen; with no screen at all, the dialog stays where it is.
    const QScreen *desktop = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!desktop)
        return;
    const QRect area = desktop->availableGeometry();
    const QSize outerSize = frameGeometry().size();
    // The frame size counts the title bar and borders: an 810x490 frame on a 1920x1040 area at the
    // origin moves to (555, 275).
    move(area.x() + (area.width() - outerSize.width()) / 2,
        area.y() + (area.height() - outerSize.height()) / 2);
}

void TFrmgetdata::showEvent(QShowEvent *event)
{
    // Centring and FormShow run only on the first show. Every show clears m_closed and the pick,
    // so closing writes the settings again and only a row confirmed during this showing is
    // reported.
    if (!m_activated) {
        m_activated = true;
        centreOnDesktop();
        ErrorReport::guard([this] { FormShow(); });
    }
    m_closed = false;
    m_pick.reset();
    QDialog::showEvent(event);
}

void TFrmgetdata::FormShow()
{
    if (LookupSource)
        LookupSource->setDataSet(LookupDataSet);
    DBGrid1->setDataSource(LookupSource);
    for (TDBSpeedButton *b : { dbSBtnFirst, dbSBtnPrior, dbSBtnNext, dbSBtnLast })
        b->setDataSource(LookupSource);

    // Both lists are refilled together, so position i names the same field in each: its display
    // label in ComboBox1 and its field name in ComboBox2.
    ComboBox1->clear();
    ComboBox2->clear();
    if (LookupDataSet) {
        for (int i = 0; i < LookupDataSet->fieldCount(); ++i) {
            const Field *field = LookupDataSet->field(i);
            ComboBox1->addItem(field->displayLabel());
            ComboBox2->addItem(field->fieldName());
        }
    }
    // A position the list does not have chooses nothing.
    const bool inRange = m_savedPosition >= 0 && m_savedPosition < ComboBox1->count();
    ComboBox1->setCurrentIndex(inRange ? m_savedPosition : -1);
    if (!inRange)
        ComboBox1->setEditText(QString());
    Edit1->setFocus();
}

int TFrmgetdata::chosenFieldPosition() const
{
    const QString text = ComboBox1->currentText();
    if (text.isEmpty())
        return -1;
    // The selected entry wins while the box shows its exact text; edited text falls through to a
    // case-insensitive lookup, so "name" finds "Name", and -1 comes back when nothing matches.
    const int current = ComboBox1->currentIndex();
    if (current >= 0 && ComboBox1->itemText(current) == text)
        return current;
    // Typed text: the entry it names, letter case ignored, as a drop-down list finds it.
    return ComboBox1->findText(text, Qt::MatchFixedString);
}

void TFrmgetdata::SpeedButton1Click()
{
    if (ComboBox1->currentText().isEmpty()) {
        Prompter::current().message(msgChooseField);
        return;
    }
    // Text that names no entry gives no column to search.
    const int position = chosenFieldPosition();
    if (position < 0 || position >= ComboBox2->count()) {
        Prompter::current().message(msgChooseField);
        return;
    }
    const QString columnName = ComboBox2->itemText(position);

    // The previous result is closed before its command is replaced.
    CDS_Query->close();
    m_statementLines.clear();

    // The search text is the pattern of a parameter: a quote is searched for as it is;
    // "%" and "_" keep acting as wildcards.
    const QString searchText = Edit1->text();
    // With "AB" typed: exact gives "AB", which LIKE matches only as the whole value; prefix gives
    // "AB%"; contains gives "%AB%". Any other index is treated as exact.
    switch (RadioGroup1->itemIndex()) {
    case PrefixMatch:
        m_searchPattern = searchText + QLatin1Char('%');
        break;
    case ContainsMatch:
        m_searchPattern = QLatin1Char('%') + searchText + QLatin1Char('%');
        break;
    case ExactMatch:
    default:
        m_searchPattern = searchText;
        break;
    }
    // With fields CODE and NAME, table PRODUCT and column NAME, the lines are "select CODE,NAME
    // from ", "PRODUCT ", "where ", "NAME", "like :SEARCH" and the tail. The column and table
    // names go into the text as they stand; only the pattern is bound.
    m_statementLines << QStringLiteral("select ") + selectList(LookupDataSet)
            + QStringLiteral(" from ")
                     << LookupTable + QStringLiteral(" ") << QStringLiteral("where ") << columnName
                     << QStringLiteral("like :SEARCH") << LookupTail;

    QString statement;
    for (const QString &line : std::as_const(m_statementLines))
        statement += line + QStringLiteral("\r\n");
    m_lastStatement = statement;
    setCommand(*CDS_Query, SqlStatement(statement).bind(QStringLiteral("SEARCH"), m_searchPattern));
    CDS_Query->open();

    // Only a result with rows replaces what the grid shows; with none, the grid keeps its previous
    // data set and the user is told.
    if (!CDS_Query->isEmpty()) {
        if (LookupSource)
            LookupSource->setDataSet(CDS_Query);
        restoreTitles();
    } else {
        restoreTitles();
        Prompter::current().message(msgNotFound);
    }
}

void TFrmgetdata::restoreTitles()
{
    // The result's fields carry the column names; the caller's display names go back
    // in their place. Positions beyond the grid's columns are ignored.
    const int columns = DBGrid1->columnCountShown();
    for (int i = 0; i < ComboBox1->count() && i < columns; ++i)
        DBGrid1->setColumnTitle(i, ComboBox1->itemText(i));
}

void TFrmgetdata::SpeedButton2Click()
{
    // The reset clears only the text and puts the grid back on the template; the field and match
    // mode stay, and CDS_Query is left as it is.
    Edit1->clear();
    if (LookupSource)
        LookupSource->setDataSet(LookupDataSet);
}

void TFrmgetdata::BTCMDOKClick()
{
    // The pick is taken from whatever the source shows at that moment, a search result or the
    // template; with no source, currentRowOf is given null.
    m_pick = LookupPick::currentRowOf(LookupSource ? LookupSource->dataSet() : nullptr);
    accept();
}

void TFrmgetdata::BDCMDNOTClick()
{
    reject();
}

void TFrmgetdata::DBGrid1KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    (void)shift;
    // Setting key to 0 tells the caller the key was used.
    if (!isEnterKey(key))
        return;
    key = 0;
    BTCMDOKClick();
}

void TFrmgetdata::ComboBox1KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    (void)shift;
    // Enter moves on to the grid; Escape cancels the dialog, the one place where Escape does so.
    if (isEnterKey(key)) {
        key = 0;
        DBGrid1->setFocus(Qt::TabFocusReason);
    } else if (key == Qt::Key_Escape) {
        key = 0;
        reject();
    }
}

void TFrmgetdata::Edit1KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    (void)shift;
    if (!isEnterKey(key))
        return;
    key = 0;
    // Enter is consumed even with empty text, but then nothing is searched.
    if (!Edit1->text().isEmpty())
        SpeedButton1Click();
}

void TFrmgetdata::RadioGroup1Exit()
{
    // Leaving the match mode reruns the search only when both a field and a text are present; a
    // field text that names no entry still gets the prompt.
    if (!Edit1->text().isEmpty() && !ComboBox1->currentText().isEmpty())
        SpeedButton1Click();
}

void TFrmgetdata::FormClose()
{
    // done and a repeated close can both arrive here; m_closed keeps the write to one per showing,
    // and showEvent clears it.
    if (m_closed)
        return;
    m_closed = true;
    LookupSettings settings;
    // This may save -1 when the text names no field; the next FormShow then selects nothing.
    settings.combo = chosenFieldPosition();
    settings.radio = RadioGroup1->itemIndex();
    settings.edit = Edit1->text();
    m_statementLines.clear();
    QString error;
    QString path;
    if (!settings.write(&error, &path))
        Prompter::current().error(
            QStringLiteral("無法寫入設定檔 ") + path + QStringLiteral(": ") + error);
}

void TFrmgetdata::done(int result)
{
    // Every way of closing but confirmation leaves the lookup unconfirmed.
    if (result != QDialog::Accepted)
        m_pick.reset();
    // A dialog that was never shown writes no settings.
    if (m_activated)
        ErrorReport::guard([this] { FormClose(); });
    QDialog::done(result);
}

void TFrmgetdata::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog only from the field list (see ComboBox1KeyDown).
    if (event->key() == Qt::Key_Escape) {
        // Without this, QDialog::keyPressEvent would reject the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmgetdata::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == ComboBox1 || watched == Edit1)) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // The handlers receive a copy of the key and clear it to mean "handled"; only then is the
        // event stopped from reaching the box or the line edit.
        int key = keyEvent->key();
        const Qt::KeyboardModifiers shift = keyEvent->modifiers();
        if (watched == ComboBox1)
            ErrorReport::guard([&] { ComboBox1KeyDown(key, shift); });
        else
            ErrorReport::guard([&] { Edit1KeyDown(key, shift); });
        if (key == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
