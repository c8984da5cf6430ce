// Building the promotion window and routing its events: its controls from the layout,
// its database members, the handlers wired to them, and the keys and focus changes that
// reach the handlers (FrmTarnPromotion.cpp).

#include "editor/FieldTables.h"
#include "window/FrmTarnPromotion.h"
#include "window/Panel.h"
#include "window/Shape.h"
#include "window/Splitter.h"
#include "window/WindowLayout.h"

#include "lookup/Getdata.h"

#include "controls/DBGrid.h"
#include "controls/DBSBtn.h"
#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/Fonts.h"
#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "item/BillNumber.h"
#include "item/ItemEntry.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "item/PeriodBill.h"
#include "item/SchemaStatus.h"
#include "item/StoredItem.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"
#include "recordset/SilentAbort.h"

#include "db/ConnectionParams.h"
#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace WindowLayout;

// Layout tables hold their captions as UTF-8 C strings; converting through fromUtf8 keeps the
// Chinese text intact, where a Latin-1 conversion would garble it.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The user leaves a box with Tab, Shift+Tab, Enter (which moves on as Tab), the mouse or
// a shortcut. The window's own commands move the focus too (to the search box after a
// reload, to the product box on F5): leaving a box that way checks nothing, so that a
// box the command has just emptied does not complain.
bool userLeaves(const QFocusEvent *event)
{
    // Every other reason returns false, including the window losing activation, a popup opening
    // and OtherFocusReason. Switching to another application or opening the query menu therefore
    // runs no exit check.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    default:
        return false;
    }
}

void setBoxColor(QWidget *box, const QColor &color)
{
    // An invalid colour means the look has none of its own, so the box keeps the base colour its
    // palette already has.
    if (!color.isValid())
        return;
    QPalette p = box->palette();
    // Base is the background role of text-entry widgets, so only the typing area changes colour,
    // not the surrounding frame.
    p.setColor(QPalette::Base, color);
    box->setPalette(p);
}

// A box's text: a date box places it through its mask, and is read back with its blanks
// as typed.
void setBoxText(QLineEdit *box, const QString &text)
{
    // QLineEdit::setText and text() are not virtual, so a date box's own versions are reached only
    // through this cast; calling them through the QLineEdit pointer would skip the mask.
    if (TMaskEdit *date = qobject_cast<TMaskEdit *>(box))
        date->setText(text);
    else
        box->setText(text);
}

QString boxText(const QLineEdit *box)
{
    const TMaskEdit *date = qobject_cast<const TMaskEdit *>(box);
    return date ? date->text() : box->text();
}

// Looks a name up in a name-to-object table. An absent name throws logic_error, so a layout table
// that refers to an unknown data source stops the window's creation instead of leaving a control
// unbound.
template<typename T> T *pick(const QHash<QString, T *> &objects, const char *name)
{
    T *object = objects.value(QLatin1String(name));
    if (!object)
        throw std::logic_error(std::string("the promotion window has no member ") + name);
    return object;
}

} // namespace

TFormTarnPromotion::TFormTarnPromotion(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("FormTarnPromotion"));
    installChineseFontSubstitutes();
    // Set on the window before any child exists, so every control built afterwards inherits this
    // font and pixel size.
    QFont designFont(QStringLiteral("細明體"));
    designFont.setPixelSize(FontPixels);
    setFont(designFont);
    QPalette p = palette();
    // The window background takes the palette's button colour, giving the whole form the face
    // colour of its buttons.
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    // The layout tables give positions in this design size; the window is sized to it before any
    // control is placed.
    resize(DesignWidth, DesignHeight);

    // Data first, then the editor that is built on a reference to it. The destructor releases them
    // in the reverse order, so the editor never outlives the data it refers to.
    m_data = std::make_unique<PromotionData>();
    m_editor = std::make_unique<ItemEditor>(*m_data);
    m_billWatch = std::make_unique<BillWatch>();
    // Handlers reached from signals run under ErrorReport::guard, so an exception thrown by a
    // handler is caught there and does not escape into Qt's event loop.
    connect(m_billWatch.get(), &BillWatch::changedElsewhere, this,
        [this] { ErrorReport::guard([this] { BillChangedElsewhere(); }); });
    connect(m_billWatch.get(), &BillWatch::lost, this, [this](const QString &error) {
        showNotice(QStringLiteral("⚠ 即時通知中斷, 重新連線中..!"), error);
    });
    connect(m_billWatch.get(), &BillWatch::restored, this,
        [this] { showNotice(QStringLiteral("即時通知已恢復")); });
    // The order matters. bindControls looks up names that buildControls and buildCommands entered
    // into m_named. setUpControls, setUpGrids and wireHandlers use the bound members. buildNotice
    // places its label in Panel1. Any of these steps throws logic_error on an unknown name, and
    // the constructor does not catch it.
    buildControls();
    buildCommands();
    bindControls();
    setUpControls();
    setUpGrids();
    wireHandlers();
    bindPane();
    alignAll();
    buildNotice();
    buildBrowserFill();

    // Stored connected with the window: a failure here ends its creation. The browser's
    // rows are read meanwhile, on a connection of their own.
    m_data->open();
    // Fill progress goes to showBrowserFill, and the end of the fill runs BrowserFillEnded under
    // the guard.
    connect(m_data->browserFill(), &RecordSetFill::progressed, this,
        &TFormTarnPromotion::showBrowserFill);
    connect(m_data->browserFill(), &RecordSetFill::ended, this,
        [this] { ErrorReport::guard([this] { BrowserFillEnded(); }); });

    // FormCreate is guarded, so a failure there is reported and creation goes on. readSchema on
    // the next line is not guarded: an exception from it ends the construction.
    ErrorReport::guard([this] { FormCreate(); });
    m_editor->readSchema();
    showNotice(m_editor->schemaNotice());
    applyAccess();
    applyChain();
    // The shelf summary is shown only when reading the schema produced no notice, so any schema
    // notice is what the user sees.
    if (m_editor->schemaNotice().isEmpty())
        showShelfSummary();

    // The browser's first screen, read while the rest was built.
    m_data->waitForBrowserRows();
    showBrowserFill();

    // Commands are checked whenever the window is idle, the first time right away.
    QTimer::singleShot(0, this, &TFormTarnPromotion::updateCommands);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            &TFormTarnPromotion::updateCommands);
}

TFormTarnPromotion::~TFormTarnPromotion()
{
    // The global pointer is cleared only when it points at this window, so code that reads it
    // never reaches a window being destroyed.
    if (FormTarnPromotion == this)
        FormTarnPromotion = nullptr;
    // Controls going away lose the focus: no exit handler runs for that.
    m_destroying = true;
    // The controls are linked to the data sources and record sets: they go first.
    m_controls.clear();
    // Child widgets are deleted here on purpose. C++ destroys this class's members before ~QWidget
    // runs, so without this step the children, bound to data sources, would still exist after
    // m_data had gone. Only widgets go here: the QActions are QObject children and are deleted
    // later by ~QWidget.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    // The bill watch goes first so that none of its signals can reach a handler while the editor
    // and data are being released.
    m_billWatch.reset();
    m_editor.reset();
    m_data.reset();
}

// ---------------------------------------------------------------------------------------
// Building

void TFormTarnPromotion::buildControls()
{
    // A null parent name means the window itself. A parent has to come earlier in the layout table
    // than the controls placed in it, because it is looked up among those already built.
    auto parentOf = [this](const char *name) -> QWidget * {
        if (!name)
            return this;
        QWidget *parent = qobject_cast<QWidget *>(m_named.value(QLatin1String(name)));
        if (!parent)
            throw std::logic_error(
                std::string("the layout places a control in ") + name + " before it exists");
        return parent;
    };
    // A control with a null or empty name is not entered in m_named. It still goes into
    // m_controls, which the event-filter installation and alignAll iterate.
    auto add = [this](QWidget *w, const char *name) {
        if (name && *name) {
            w->setObjectName(QLatin1String(name));
            m_named.insert(QLatin1String(name), w);
        }
        m_controls.push_back(w);
    };
    // A date box is a TMaskEdit and every other box a plain QLineEdit. Display and BillNumber
    // boxes are read-only with click-only focus: Tab passes over them, but a click can still put
    // the cursor in them.
    auto newBox = [](Kind kind, Look look, QWidget *parent) -> QLineEdit * {
        QLineEdit *box = kind == Kind::DateBox ? new TMaskEdit(parent) : new QLineEdit(parent);
        setBoxColor(box, lookColor(look));
        if (look == Look::Display || look == Look::BillNumber) {
            box->setReadOnly(true);
            box->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
        }
        return box;
    };

    for (const Control &c : WindowLayout::controls()) {
        QWidget *parent = parentOf(c.parent);
        QWidget *w = nullptr;
        switch (c.kind) {
        case Kind::Panel: {
            TPanel *panel = new TPanel(parent);
            panel->setColor(lookColor(c.look));
            // A Bare panel gets no bevel; every other look gets a one-pixel bevel.
            panel->setBevelWidth(c.look == Look::Bare ? 0 : 1);
            panel->setCaption(utf8(c.text));
            w = panel;
            break;
        }
        case Kind::Label: {
            QLabel *label = new QLabel(utf8(c.text), parent);
            // A label is sized to its text; the layout's width and height are ignored for labels
            // (see the geometry step below).
            label->move(c.left, c.top);
            label->resize(label->sizeHint());
            w = label;
            break;
        }
        case Kind::Edit:
        case Kind::DateBox: {
            QLineEdit *box = newBox(c.kind, c.look, parent);
            // A maximum length of zero or less leaves Qt's default limit in place.
            if (c.maxLength > 0)
                box->setMaxLength(c.maxLength);
            setBoxText(box, utf8(c.text));
            w = box;
            break;
        }
        case Kind::Button: {
            QToolButton *button = new QToolButton(parent);
            button->setAutoRaise(true);
            // Buttons never take the focus, so clicking one leaves the box being edited focused
            // and triggers no focus-out or exit check.
            button->setFocusPolicy(Qt::NoFocus);
            button->setText(utf8(c.text));
            button->setToolTip(utf8(c.hint));
            // Tall buttons show their caption under the picture. For example, height 40 gives text
            // under a 22-pixel icon, while height 25 gives a 16-pixel icon only (see
            // setUpControls).
            button->setToolButtonStyle(
                c.height >= 40 ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
            w = button;
            break;
        }
        case Kind::NavButton: {
            TDBSpeedButton *button = new TDBSpeedButton(parent);
            button->setFocusPolicy(Qt::NoFocus);
            w = button;
            break;
        }
        case Kind::Grid:
            w = new TDBGrid(parent);
            break;
        case Kind::SearchBox: {
            TSearchEdit *edit = new TSearchEdit(parent);
            edit->setFrame(false);
            setBoxColor(edit, lookColor(c.look));
            w = edit;
            break;
        }
        case Kind::Splitter: {
            TSplitter *splitter = new TSplitter(parent);
            splitter->setColor(lookColor(c.look));
            w = splitter;
            break;
        }
        case Kind::Shape: {
            TShape *shape = new TShape(parent);
            shape->setBrushColor(lookColor(c.look));
            shape->setPenColor(lookColor(c.look));
            w = shape;
            break;
        }
        }
        if (c.kind != Kind::Label)
            w->setGeometry(c.left, c.top, c.width, c.height);
        // The layout's dock value is converted to TAlign through its integer value, so both enums
        // must list their alignments in the same order.
        setAlign(w, TAlign(int(c.dock)));
        add(w, c.name);
    }

    // The item boxes all go into Panel6, which must already have been built from the layout table
    // above.
    QWidget *itemPane = parentOf("Panel6");
    for (const ItemBox &b : WindowLayout::itemBoxes()) {
        QLineEdit *box = newBox(b.kind, b.look, itemPane);
        box->setGeometry(b.left, b.top, b.width, BoxHeight);
        if (b.maxLength > 0)
            box->setMaxLength(b.maxLength);
        setBoxText(box, utf8(b.text));
        add(box, b.box);
        // An empty label string means the box has no caption.
        if (!*b.label)
            continue;
        QLabel *label = new QLabel(utf8(b.label), itemPane);
        label->setBuddy(box);
        // The "~" label spans from labelLeft up to the box's left edge. For example, labelLeft 200
        // and a box at 216 give a 16-pixel-wide centred "~".
        if (qstrcmp(b.label, "~") == 0) {
            // Bold and centred between the two dates of the item's own range.
            QFont bold;
            bold.setBold(true);
            label->setFont(bold);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setGeometry(
                b.labelLeft, b.labelTop, b.left - b.labelLeft, label->sizeHint().height());
        } else {
            label->move(b.labelLeft, b.labelTop);
            label->resize(label->sizeHint());
        }
        add(label, nullptr);
    }
}

// Commands are actions of the window with WindowShortcut context, so their keys work wherever the
// focus is inside this window. m_named holds these actions alongside the widgets, and bind later
// casts each entry to its member's type.
void TFormTarnPromotion::buildCommands()
{
    for (const Command &c : WindowLayout::commands()) {
        QAction *action = new QAction(utf8(c.caption), this);
        action->setObjectName(QLatin1String(c.name));
        action->setShortcut(QKeySequence(c.key));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        m_named.insert(QLatin1String(c.name), action);
    }
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Popup items are named for binding but get no shortcut of their own.
    for (const MenuItem &item : WindowLayout::popupMenu()) {
        QAction *action = PopupMenu1->addAction(utf8(item.caption));
        action->setObjectName(QLatin1String(item.name));
        m_named.insert(QLatin1String(item.name), action);
    }
    // The checks of the open bill: in the query menu and on F11.
    ActionCheckBill = new QAction(QStringLiteral("檢查本檔期F11"), this);
    ActionCheckBill->setObjectName(QStringLiteral("ActionCheckBill"));
    ActionCheckBill->setShortcut(QKeySequence(Qt::Key_F11));
    ActionCheckBill->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionCheckBill);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionCheckBill);
    // The history of the item in the pane (F12) and of the whole bill (Shift+F12).
    ActionItemHistory = new QAction(QStringLiteral("異動紀錄F12"), this);
    ActionItemHistory->setObjectName(QStringLiteral("ActionItemHistory"));
    ActionItemHistory->setShortcut(QKeySequence(Qt::Key_F12));
    ActionBillHistory = new QAction(QStringLiteral("本檔異動紀錄Shift+F12"), this);
    ActionBillHistory->setObjectName(QStringLiteral("ActionBillHistory"));
    ActionBillHistory->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
    // F12 and Shift+F12 are distinct key sequences, so each history action gets its own key.
    for (QAction *a : { ActionItemHistory, ActionBillHistory }) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        PopupMenu1->addAction(a);
    }
    // The whole bill stopped or resumed at once.
    ActionStopBill = PopupMenu1->addAction(QStringLiteral("停止本檔期全部品項"));
    ActionStopBill->setObjectName(QStringLiteral("ActionStopBill"));
    ActionResumeBill = PopupMenu1->addAction(QStringLiteral("回復本檔期全部品項"));
    ActionResumeBill->setObjectName(QStringLiteral("ActionResumeBill"));
    // Many items at once: a buyer's sheet into the bill, the bill as a sheet, the bill
    // copied to a new period.
    PopupMenu1->addSeparator();
    // Each entry holds a reference to the member pointer itself, so the loop below assigns
    // ActionImport, ActionExport and ActionRollForward directly.
    const struct
    {
        QAction *&action;
        const char *name;
        const char *caption;
        QKeySequence key;
    } bulk[] = {
        { ActionImport, "ActionImport", "匯入試算表Ctrl+I", QKeySequence(Qt::CTRL | Qt::Key_I) },
        { ActionExport, "ActionExport", "匯出本檔期Ctrl+E", QKeySequence(Qt::CTRL | Qt::Key_E) },
        { ActionRollForward, "ActionRollForward", "複製到新檔期Ctrl+R",
            QKeySequence(Qt::CTRL | Qt::Key_R) },
    };
    for (const auto &b : bulk) {
        b.action = new QAction(QString::fromUtf8(b.caption), this);
        b.action->setObjectName(QLatin1String(b.name));
        b.action->setShortcut(b.key);
        b.action->setShortcutContext(Qt::WindowShortcut);
        addAction(b.action);
        PopupMenu1->addAction(b.action);
    }
    buildCalendarCommands();
    buildShelfCommands();
    buildChainCommands();
}

// qobject_cast returns null both when the name is absent and when the object has a different type;
// either case throws with the same message.
template<typename T> void TFormTarnPromotion::bind(T *&member, const char *name)
{
    member = qobject_cast<T *>(m_named.value(QLatin1String(name)));
    if (!member)
        throw std::logic_error(std::string("the promotion window has no member ") + name);
}

// Runs after buildControls and buildCommands. Every name here must come from the layout, the
// commands or the popup menu, and must have the member's type.
void TFormTarnPromotion::bindControls()
{
    bind(Panel1, "Panel1");
    bind(Panel2, "Panel2");
    bind(Panel3, "Panel3");
    bind(Panel4, "Panel4");
    bind(Panel5, "Panel5");
    bind(Panel6, "Panel6");
    bind(Panel7, "Panel7");
    bind(Panel8, "Panel8");
    bind(Panel9, "Panel9");
    bind(Panel10, "Panel10");
    bind(Panel11, "Panel11");
    bind(Panel12, "Panel12");
    bind(Panel13, "Panel13");
    bind(Splitter1, "Splitter1");
    bind(Splitter2, "Splitter2");
    bind(Shape1, "Shape1");
    bind(Label1, "Label1");
    bind(Label2, "Label2");
    bind(Label21, "Label21");
    bind(MaskEdit1, "MaskEdit1");
    bind(MaskEdit2, "MaskEdit2");
    bind(MaskEdit3, "MaskEdit3");
    bind(MaskEdit4, "MaskEdit4");
    bind(SpeedButton1, "SpeedButton1");
    bind(SpeedButton2, "SpeedButton2");
    bind(SpeedButton4, "SpeedButton4");
    bind(SpeedButton5, "SpeedButton5");
    bind(SpeedButtonN, "SpeedButtonN");
    bind(SBtnInsert, "SBtnInsert");
    bind(SBtnDelete, "SBtnDelete");
    bind(SBtnEdit, "SBtnEdit");
    bind(SBtnPost, "SBtnPost");
    bind(SBtnCancel, "SBtnCancel");
    bind(dbSBtnFirst, "dbSBtnFirst");
    bind(dbSBtnPrior, "dbSBtnPrior");
    bind(dbSBtnNext, "dbSBtnNext");
    bind(dbSBtnLast, "dbSBtnLast");
    bind(DBGrid1, "DBGrid1");
    bind(DBGrid2, "DBGrid2");
    bind(DBGrid3, "DBGrid3");
    bind(DBGrid4, "DBGrid4");
    bind(SearchEdit1, "SearchEdit1");
    bind(Ed_MASTERBILLID, "Ed_MASTERBILLID");
    bind(Ed_PROD_ID, "Ed_PROD_ID");
    bind(Ed_PROD_BARCODE, "Ed_PROD_BARCODE");
    bind(Ed_PROD_ID2, "Ed_PROD_ID2");
    bind(Ed_PROD_NAME, "Ed_PROD_NAME");
    bind(Ed_PROD_SCALE, "Ed_PROD_SCALE");
    bind(Ed_SALE_PRICE, "Ed_SALE_PRICE");
    bind(Ed_PSALE_PRICE, "Ed_PSALE_PRICE");
    bind(Ed_PRICE, "Ed_PRICE");
    bind(Ed_VIP_PRICE, "Ed_VIP_PRICE");
    bind(Ed_VIPPRICE, "Ed_VIPPRICE");
    bind(Ed_STD_COST, "Ed_STD_COST");
    bind(Ed_NEW_COST, "Ed_NEW_COST");
    bind(Ed_LIMIT_QTY, "Ed_LIMIT_QTY");
    bind(Ed_SEC_DIS, "Ed_SEC_DIS");
    bind(Ed_Note, "Ed_Note");
    bind(Ed_STOP_SALE, "Ed_STOP_SALE");
    bind(Ed_Providerid, "Ed_Providerid");
    bind(Ed_ProviderName, "Ed_ProviderName");
    bind(ActionF1, "ActionF1");
    bind(ActionF2, "ActionF2");
    bind(Action1, "Action1");
    bind(ActionF5, "ActionF5");
    bind(ActionF6, "ActionF6");
    bind(ActionF7, "ActionF7");
    bind(ActionF8, "ActionF8");
    bind(ActionF9, "ActionF9");
    bind(N1, "N1");
    bind(N2, "N2");
}

void TFormTarnPromotion::setUpControls()
{
    for (const ButtonBinding &b : WindowLayout::buttons()) {
        // Each name in the button table must be a tool button built from the layout, and each
        // command name must be an action built by buildCommands.
        QToolButton *button = qobject_cast<QToolButton *>(m_named.value(QLatin1String(b.button)));
        const QIcon picture = style()->standardIcon(b.picture);
        if (b.command) {
            // The button takes its caption, picture and enabled state from its command.
            QAction *command = qobject_cast<QAction *>(m_named.value(QLatin1String(b.command)));
            command->setIcon(picture);
            // With a default action, the button follows that action's text, tooltip and enabled
            // state. Enabling or disabling the action also enables or disables the button.
            button->setDefaultAction(command);
        } else {
            button->setIcon(picture);
        }
        // The icon size follows the style chosen from the button's height when it was built.
        button->setIconSize(button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                ? QSize(22, 22)
                : QSize(16, 16));
    }

    for (const NavButtonSpec &n : WindowLayout::navButtons()) {
        TDBSpeedButton *button
            = qobject_cast<TDBSpeedButton *>(m_named.value(QLatin1String(n.button)));
        // The caption and hint come from the layout row that has the button's name, so that row
        // must exist in controls().
        const auto row
            = std::find_if(WindowLayout::controls().begin(), WindowLayout::controls().end(),
                [&](const Control &c) { return qstrcmp(c.name, n.button) == 0; });
        // The type, text, hint and data source are set between beginLoading and endLoading. Every
        // navigation button moves through DS_ProdList.
        button->beginLoading();
        button->setDataButtonType(n.kind);
        button->setText(utf8(row->text));
        button->setHint(utf8(row->hint));
        button->setDataSource(m_data->DS_ProdList);
        button->endLoading();
    }

    SearchEdit1->setDataSource(m_data->DataSource1);
    SearchEdit1->setDataField(QStringLiteral("PROD_BARCODE"));
    SearchEdit1->setUpperCase(true);
    SearchEdit1->setText(QStringLiteral("   0"));

    DBGrid1->setFocusPolicy(Qt::ClickFocus); // no tab stop

    const auto order = WindowLayout::tabOrder();
    // Pairs each entry with the next: an order A, B, C gives A→B, then B→C. The test i + 1 <
    // size() avoids computing size() − 1 on an unsigned size, so an empty or one-entry order sets
    // nothing.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(qobject_cast<QWidget *>(m_named.value(QLatin1String(order[i]))),
            qobject_cast<QWidget *>(m_named.value(QLatin1String(order[i + 1]))));
    }
}

void TFormTarnPromotion::setUpGrids()
{
    // Maps the data source names used in the grid tables to the data objects. A name not found
    // here makes pick throw.
    const QHash<QString, DataSource *> sources = {
        { QStringLiteral("DS_ProdList"), m_data->DS_ProdList },
        { QStringLiteral("DS_SUB2"), m_data->DS_SUB2 },
        { QStringLiteral("DS_SUBMQTY"), m_data->DS_SUBMQTY },
        { QStringLiteral("DataSource1"), m_data->DataSource1 },
    };
    for (const GridSpec &g : WindowLayout::grids()) {
        TDBGrid *grid = qobject_cast<TDBGrid *>(m_named.value(QLatin1String(g.grid)));
        QStringList fields;
        for (const GridColumn &column : g.columns)
            fields.append(QLatin1String(column.field));
        // Columns are created from the field list first; titles, widths, colours and read-only
        // flags are then applied by column index.
        grid->setColumns(fields);
        grid->setReadOnly(g.readOnly);
        grid->setAllowAppend(g.allowAppend);
        grid->setDataSource(pick(sources, g.dataSource));
        for (int i = 0; i < int(g.columns.size()); ++i) {
            const GridColumn &column = g.columns[size_t(i)];
            if (*column.title)
                grid->setColumnTitle(i, utf8(column.title));
            // A negative width keeps the grid's own width. Only columns given a width are recorded
            // in m_columnWidths, keyed by grid name and column index.
            if (column.width >= 0) {
                grid->setColumnWidthPixels(i, column.width);
                m_columnWidths[grid->objectName()].insert(i, column.width);
            }
            grid->setColumnColor(i, WindowLayout::columnColor(column.color));
            // Columns are only ever made read-only here, never explicitly made editable.
            if (column.readOnly)
                grid->setColumnReadOnly(i, true);
        }
    }
}

void TFormTarnPromotion::wireHandlers()
{
    // Commands.
    const std::pair<QAction *, void (TFormTarnPromotion::*)()> commands[] = {
        { ActionF1, &TFormTarnPromotion::ActionF1Execute },
        { ActionF2, &TFormTarnPromotion::ActionF2Execute },
        { Action1, &TFormTarnPromotion::Action1Execute },
        { ActionF5, &TFormTarnPromotion::ActionF5Execute },
        { ActionF6, &TFormTarnPromotion::ActionF6Execute },
        { ActionF7, &TFormTarnPromotion::ActionF7Execute },
        { ActionF8, &TFormTarnPromotion::ActionF8Execute },
        { ActionF9, &TFormTarnPromotion::ActionF9Execute },
    };
    // Every pair is kept in m_commands. Only pairs with a handler get a triggered connection, and
    // that handler runs through guarded.
    for (const auto &[action, execute] : commands) {
        m_commands.push_back({ action, execute });
        if (execute)
            connect(action, &QAction::triggered, this,
                guarded([this, execute] { (this->*execute)(); }));
    }
    connect(N1, &QAction::triggered, this, guarded([this] { N1Click(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(
        ActionCheckBill, &QAction::triggered, this, guarded([this] { ActionCheckBillExecute(); }));
    connect(ActionItemHistory, &QAction::triggered, this,
        guarded([this] { ActionItemHistoryExecute(); }));
    connect(ActionBillHistory, &QAction::triggered, this,
        guarded([this] { ActionBillHistoryExecute(); }));
    connect(
        ActionStopBill, &QAction::triggered, this, guarded([this] { ActionStopBillExecute(); }));
    connect(ActionResumeBill, &QAction::triggered, this,
        guarded([this] { ActionResumeBillExecute(); }));
    connect(ActionImport, &QAction::triggered, this, guarded([this] { ActionImportExecute(); }));
    connect(ActionExport, &QAction::triggered, this, guarded([this] { ActionExportExecute(); }));
    connect(ActionRollForward, &QAction::triggered, this,
        guarded([this] { ActionRollForwardExecute(); }));

    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButtonN, &QToolButton::clicked, this, guarded([this] { SpeedButtonNClick(); }));

    // The query menu opens when the pointer moves over "查詢F1", and on a secondary click.
    SpeedButton4->setMouseTracking(true);
    SpeedButton4->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in the button's coordinates and is mapped to the screen for the
    // popup.
    connect(SpeedButton4, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ErrorReport::guard([&] { PopupMenu1->popup(SpeedButton4->mapToGlobal(pos)); });
    });

    for (TDBGrid *grid : { DBGrid2, DBGrid3 }) {
        // Keys that produce no text, such as arrows and function keys, go to the grid untouched.
        // Only the first character is passed to DBGrid2KeyPress. If the handler sets it to null,
        // the function returns true and the grid never sees the key.
        grid->OnKeyPress = [this, grid](QKeyEvent *event) {
            if (event->text().isEmpty())
                return false;
            QChar key = event->text().at(0);
            DBGrid2KeyPress(grid, key);
            return key.isNull();
        };
    }
    connect(DBGrid4, &TDBGrid::titleClicked, this,
        [this](int column) { ErrorReport::guard([&] { DBGrid4TitleClick(column); }); });
    connect(DBGrid4, &TDBGrid::rowDoubleClicked, this, guarded([this] { DBGrid4DblClick(); }));

    // The list's current item, loaded by the editor after every open and move.
    connect(m_editor.get(), &ItemEditor::itemLoaded, this, [this] { CDS_PRODLISTAfterOpen(); });
    // The pack grids' rules are the editor's: the window tells what it refused and
    // follows a committed row with the checks.
    connect(m_editor.get(), &ItemEditor::refused, this,
        [this](ItemEditor::Refusal refusal) { showRefusal(refusal); });
    connect(m_editor.get(), &ItemEditor::packRowPosted, this, [this] { packRowLeft(); });
    m_data->ClientDataSet1->AfterOpen = [this](RecordSet &rs) { ClientDataSet1AfterOpen(rs); };

    // The window sees keys, focus moves, double-clicks and pointer moves of its controls
    // before the controls do.
    for (QWidget *w : m_controls) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<TDBGrid *>(w))
            w->installEventFilter(this);
    }
    SpeedButton4->installEventFilter(this);
    // Runs for every focus change in the application but records only widgets of this window.
    // focusEntered reads the value to send the focus back when the product box refuses entry.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            m_focusBefore = now;
    });
}

// Pairs each box with its string in the given pane, some in pane.texts and some directly in the
// pane. The pointers stay valid only while that pane exists.
std::vector<std::pair<QLineEdit *, QString *>> TFormTarnPromotion::paneBoxes(ItemPane &pane) const
{
    ItemPaneTexts &t = pane.texts;
    return {
        { Ed_PROD_ID, &t.prodId },
        { Ed_PROD_BARCODE, &t.prodBarcode },
        { Ed_PROD_ID2, &pane.prodId2 },
        { Ed_PROD_NAME, &t.prodName },
        { Ed_PROD_SCALE, &pane.prodScale },
        { Ed_SALE_PRICE, &pane.salePrice },
        { Ed_PSALE_PRICE, &t.storePrice },
        { Ed_VIP_PRICE, &t.memberPrice },
        { Ed_PRICE, &t.price },
        { Ed_VIPPRICE, &t.memberPromotion },
        { Ed_LIMIT_QTY, &t.limitQty },
        { Ed_STD_COST, &pane.stdCost },
        { Ed_NEW_COST, &t.newCost },
        { Ed_SEC_DIS, &t.secDis },
        { MaskEdit3, &t.itemStart },
        { MaskEdit4, &t.itemEnd },
        { Ed_Note, &t.note },
        { Ed_STOP_SALE, &pane.stopSale },
        { Ed_Providerid, &t.providerId },
        { Ed_ProviderName, &t.providerName },
    };
}

void TFormTarnPromotion::bindPane()
{
    ItemPane &pane = m_editor->typedPane();
    std::vector<std::pair<QLineEdit *, QString *>> boxes = paneBoxes(pane);
    // The period bar's bill and dates are read with the pane (a save writes them).
    boxes.insert(boxes.end(),
        { { Ed_MASTERBILLID, &pane.texts.billId }, { MaskEdit1, &pane.texts.periodStart },
            { MaskEdit2, &pane.texts.periodEnd } });
    for (const auto &[box, text] : boxes) {
        // Copies the box's text now and on every textChanged. Qt emits textChanged for
        // programmatic setText as well as for typing, so the typed pane always mirrors the boxes,
        // including after showPane.
        const auto read = [box, text] { *text = boxText(box); };
        read();
        connect(box, &QLineEdit::textChanged, this, read);
    }
}

// Finds a box by comparing string addresses. Only fields of pane.texts listed in paneBoxes can
// match; billId, periodStart and periodEnd return null.
QLineEdit *TFormTarnPromotion::boxOf(QString ItemPaneTexts::*field) const
{
    ItemPane &pane = m_editor->typedPane();
    for (const auto &[box, text] : paneBoxes(pane))
        if (text == &(pane.texts.*field))
            return box;
    return nullptr;
}

void TFormTarnPromotion::showPane(const ItemPane &pane)
{
    // Works on a copy. Each setBoxText fires the textChanged copy into the typed pane, so if the
    // typed pane itself were passed in, later fields could be read after an earlier write had
    // already changed them.
    ItemPane shown = pane;
    for (const auto &[box, text] : paneBoxes(shown))
        setBoxText(box, *text);
}

void TFormTarnPromotion::alignAll()
{
    // The window aligns first, then each panel in layout order, so a panel lays out its children
    // after its own size has been set.
    TPanel::alignControls(this);
    for (QWidget *w : m_controls) {
        if (qobject_cast<TPanel *>(w))
            TPanel::alignControls(w);
    }
}

// ---------------------------------------------------------------------------------------
// Window events

bool TFormTarnPromotion::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *w = qobject_cast<QWidget *>(watched);
    // Returning false lets the control still receive every event, except where keyDown consumes a
    // key.
    if (!w || m_destroying)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys the control passes on reach its parents too: only the first delivery counts.
        // (The window's focus child, whether or not the window system has made the window
        // active yet.)
        if (w == w->window()->focusWidget())
            return keyDown(w, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::FocusIn:
        // m_entered marks the control whose focus-out will count.
        m_entered = w;
        focusEntered(w, static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::FocusOut:
        // Only a control that had the focus is left: an exit handler that takes the
        // focus back makes Qt send a focus-out to the control that was about to get it.
        if (w == m_entered) {
            m_entered = nullptr;
            if (userLeaves(static_cast<QFocusEvent *>(event)))
                focusLeft(w);
        }
        break;
    case QEvent::MouseButtonDblClick:
        // Only these two boxes react to a double-click; other filtered controls pass it on
        // unhandled.
        if (w == Ed_PROD_ID)
            ErrorReport::guard([this] { Ed_PROD_IDDblClick(); });
        else if (w == Ed_Providerid)
            ErrorReport::guard([this] { Ed_ProvideridDblClick(); });
        break;
    case QEvent::MouseMove:
        if (w == SpeedButton4) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            ErrorReport::guard([&] { SpeedButton4MouseMove(global); });
        }
        break;
    default:
        break;
    }
    return false;
}

bool TFormTarnPromotion::keyDown(QWidget *control, QKeyEvent *event)
{
    // The key code is passed by reference to the two KeyDown handlers. A handler that sets it to 0
    // swallows the key, and the control never receives it.
    const int pressed = event->key();
    // Tab moves the focus before any key handling sees it.
    if (pressed == Qt::Key_Tab || pressed == Qt::Key_Backtab)
        return false;
    int key = pressed;
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (control == Ed_PROD_ID)
        ErrorReport::guard([&] { Ed_PROD_IDKeyDown(key, shift); });
    else if (control == MaskEdit2)
        ErrorReport::guard([&] { MaskEdit2KeyDown(key, shift); });
    if (key == 0)
        return true;

    // Then the character, seen by the window first.
    QChar character;
    // Return and keypad Enter are both sent as character 13, so FormKeyPress treats the two keys
    // alike.
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter)
        character = QChar(13);
    else if (!event->text().isEmpty())
        character = event->text().at(0);
    if (character.isNull())
        return false;
    ErrorReport::guard([&] { FormKeyPress(character); });
    // FormKeyPress swallows the character by setting it to null; otherwise the control receives it
    // normally.
    return character.isNull();
}

void TFormTarnPromotion::focusEntered(QWidget *control, Qt::FocusReason reason)
{
    // The price box's text is kept as it stood when the box was entered.
    if (control == Ed_PRICE)
        m_priceOnEnter = Ed_PRICE->text();
    if (control != Ed_PROD_ID)
        return;
    // Where the focus came from (disabling the box moves it on before the refusal ends).
    const QPointer<QWidget> back = m_focusBefore;
    // A false result from the guard is taken as the entry having been refused.
    if (ErrorReport::guard([this] { Ed_PROD_IDEnter(); }))
        return;
    // Refused: Tab has gone on past the disabled box; any other move goes back where it
    // came from.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        && focusWidget() != Ed_PROD_ID)
        return;
    // For example, a click into the product box from MaskEdit2 that is refused sends the focus
    // back to MaskEdit2. With no usable previous widget, the product box just loses the focus.
    if (back && back != Ed_PROD_ID && back->isEnabled() && back->isVisible())
        back->setFocus(Qt::OtherFocusReason);
    else if (Ed_PROD_ID->hasFocus())
        Ed_PROD_ID->clearFocus();
}

void TFormTarnPromotion::focusLeft(QWidget *control)
{
    // Each exit handler belongs to one box. Ed_PRICE, Ed_VIPPRICE and Ed_NEW_COST also get the
    // check refresh below. Ed_LIMIT_QTY and Ed_Providerid get only their handler, and the item
    // dates only the refresh.
    const std::pair<QWidget *, void (TFormTarnPromotion::*)()> exits[] = {
        { Ed_PRICE, &TFormTarnPromotion::Ed_PRICEExit },
        { Ed_VIPPRICE, &TFormTarnPromotion::Ed_VIPPRICEExit },
        { Ed_NEW_COST, &TFormTarnPromotion::Ed_NEW_COSTExit },
        { Ed_LIMIT_QTY, &TFormTarnPromotion::Ed_LIMIT_QTYExit },
        { Ed_Providerid, &TFormTarnPromotion::Ed_ProvideridExit },
    };
    for (const auto &[box, handler] : exits) {
        if (box == control) {
            ErrorReport::guard([this, handler] { (this->*handler)(); });
            break;
        }
    }
    // The prices and the item's dates: the notice follows what the user has typed.
    const QWidget *const checked[] = { Ed_PRICE, Ed_VIPPRICE, Ed_NEW_COST, MaskEdit3, MaskEdit4 };
    for (const QWidget *box : checked) {
        if (box == control && m_editor->editing()) {
            ErrorReport::guard([this] { refreshChecks(); });
            break;
        }
    }
}

void TFormTarnPromotion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window;
    // FormShow and the focus move run only for shows made by the program.
    if (event->spontaneous())
        return;
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The window is centred only on its first show, so later moves by the user are kept.
        centreOnScreen();
        // Takes the keyboard itself: a session without a window manager (a kiosk)
        // would otherwise leave the function keys without a window to act on.
        activateWindow();
    }
    ErrorReport::guard([this] { FormShow(); });
    // The focus is set with OtherFocusReason, so the box that loses it runs no exit check (see
    // userLeaves).
    MaskEdit1->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // FormResize runs after Qt has applied the new size, so the handler sees the new width and
    // height.
    ErrorReport::guard([this] { FormResize(); });
}

void TFormTarnPromotion::closeEvent(QCloseEvent *event)
{
    // Nothing is kept: an item being entered or edited is abandoned without a question.
    event->accept();
}

int TFormTarnPromotion::formWidth() const
{
    return width();
}

void TFormTarnPromotion::centreOnScreen()
{
    // Without a screen the window stays where it is.
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QSize outer = frameGeometry().size();
    // The frame size includes the window decoration. For example, an available width of 1920 at x
    // 0 and an outer width of 1000 place the window at x 460.
    move(area.x() + (area.width() - outer.width()) / 2,
        area.y() + (area.height() - outer.height()) / 2);
}

void TFormTarnPromotion::buildNotice()
{
    // Not a control of the layout: it sits in the period bar's free space and moves no
    // control; it scales with the window like the others.
    LabelNotice = new QLabel(Panel1);
    LabelNotice->setObjectName(QStringLiteral("LabelNotice"));
    // The geometry is given in design coordinates like the layout's controls; the label stays
    // hidden until a notice is shown.
    LabelNotice->setGeometry(372, 9, 432, 16);
    QPalette p = LabelNotice->palette();
    p.setColor(QPalette::WindowText, QColor(176, 0, 0));
    LabelNotice->setPalette(p);
    LabelNotice->hide();
}
