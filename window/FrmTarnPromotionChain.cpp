// The window in a chain of stores. At head office: "門市配送" in the query menu (Ctrl+D),
// the dialog over the open bill's board, audience and delivery, running the functions
// tarn-promo's stores, publish and deliver run. The title says which database this is:
// head office, or the store and its code.
// At a store, a bill delivered from head office: "總部" beside its number, its price
// boxes greyed, and a change its local rule refuses said before the engine's triggers
// refuse it (they stay the guard).

#include "window/FrmTarnPromotion.h"

#include "window/ChainBoardDialog.h"

#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "controls/DBGrid.h"
#include "controls/ErrorReport.h"
#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "chain/ArrivedBill.h"
#include "chain/BillVersions.h"
#include "chain/ChainBoard.h"
#include "chain/ChainDelivery.h"
#include "chain/ChainStores.h"

#include "db/ConnectionParams.h"
#include "db/SqlConnection.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace {

// A connection of its own for work off the window's thread.
std::unique_ptr<SqlConnection> ownConnection(const ConnectionParams &params, const char *name)
{
    auto c = std::make_unique<SqlConnection>(QLatin1String(name));
    c->setParams(params);
    c->open();
    return c;
}

} // namespace

void TFormTarnPromotion::buildChainCommands()
{
    ActionChainBoard = new QAction(QStringLiteral("門市配送Ctrl+D"), this);
    ActionChainBoard->setObjectName(QStringLiteral("ActionChainBoard"));
    ActionChainBoard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    ActionChainBoard->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionChainBoard);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionChainBoard);
    connect(ActionChainBoard, &QAction::triggered, this,
        guarded([this] { ActionChainBoardExecute(); }));
}

void TFormTarnPromotion::applyChain()
{
    // Not a control of the layout: a mark over the bill number box's free right end.
    LabelHeadOffice = new QLabel(QStringLiteral("總部"), Ed_MASTERBILLID);
    LabelHeadOffice->setObjectName(QStringLiteral("LabelHeadOffice"));
    LabelHeadOffice->setAlignment(Qt::AlignCenter);
    LabelHeadOffice->setAutoFillBackground(true);
    QPalette p = LabelHeadOffice->palette();
    p.setColor(QPalette::Window, QColor(176, 0, 0));
    p.setColor(QPalette::WindowText, Qt::white);
    LabelHeadOffice->setPalette(p);
    // Its own roles: a child of a line edit would take the box's Base and Text.
    LabelHeadOffice->setBackgroundRole(QPalette::Window);
    LabelHeadOffice->setForegroundRole(QPalette::WindowText);
    LabelHeadOffice->setToolTip(QStringLiteral("總部的促銷單: 售價由總部修改"));
    LabelHeadOffice->hide();
    const DatabaseCapabilities &can = m_editor->can();
    const bool headOffice = can.headOffice();
    ActionChainBoard->setEnabled(headOffice);
    ActionChainBoard->setToolTip(headOffice ? QString() : QStringLiteral("只在總部的資料庫"));
    if (!headOffice && !can.chainStore())
        return;
    QStringList parts = windowTitle().split(QStringLiteral(" - "));
    // A store's code is known once its first delivery has stamped it.
    const QString code = can.schema().storeCode;
    parts.insert(1,
        headOffice           ? QStringLiteral("總部")
            : code.isEmpty() ? QStringLiteral("門市")
                             : QStringLiteral("門市 %1").arg(code));
    setWindowTitle(parts.join(QStringLiteral(" - ")));
}

void TFormTarnPromotion::showHeadOfficeMark()
{
    if (!LabelHeadOffice)
        return; // the window is being built
    const bool headOffice = m_editor->headOfficeBill().has_value();
    const int h = Ed_MASTERBILLID->height();
    LabelHeadOffice->setGeometry(Ed_MASTERBILLID->width() - 2 * h - 2, 2, 2 * h, h - 4);
    LabelHeadOffice->setVisible(headOffice);
    for (QLineEdit *box : { Ed_PRICE, Ed_VIPPRICE, Ed_NEW_COST, Ed_LIMIT_QTY, Ed_SEC_DIS }) {
        if (box->isReadOnly() == headOffice)
            continue;
        box->setReadOnly(headOffice);
        // Greyed (the box paints its base colour: the layout's input colour is kept to
        // come back to).
        QPalette p = box->palette();
        if (headOffice) {
            box->setProperty("inputBase", p.color(QPalette::Base));
            p.setColor(QPalette::Base, palette().color(QPalette::Window));
        } else if (const QColor input = box->property("inputBase").value<QColor>();
                   input.isValid()) {
            p.setColor(QPalette::Base, input);
        }
        box->setPalette(p);
        box->setToolTip(headOffice ? QStringLiteral("總部促銷, 請由總部修改") : QString());
    }
}

bool TFormTarnPromotion::refuseHeadOffice(bool stopOrResume)
{
    if (!m_editor->headOfficeBill())
        return false;
    const QString refused = m_editor->session().headOfficeRefusal(m_editor->billId(), stopOrResume);
    if (refused.isEmpty())
        return false;
    Prompter::current().error(refused);
    return true;
}

ChainBoardWork TFormTarnPromotion::chainBoardWork() const
{
    SqlConnection &head = m_editor->session().connection();
    const ConnectionParams params = head.params();
    ChainBoardWork work;
    work.billId = m_editor->billId().trimmed();
    work.stores = ChainStores(head).list();
    BillVersions versions(head);
    work.audience = versions.audience(work.billId);
    if (const std::optional<BillVersion> latest = versions.latest(work.billId)) {
        work.version = latest->version;
        work.localRule = latest->localRule;
    }
    const QString bill = work.billId;
    work.publish = [&head, bill](const Audience &audience, LocalRule rule) {
        return BillVersions(head).publish(bill, audience, rule);
    };
    work.board = [params, bill](const QString &password) {
        auto c = ownConnection(params, "chain-board");
        // A bill not published yet: the stores as they are, the bill on none of them.
        const bool published = BillVersions(*c).publishedBills().contains(bill);
        return readChainBoard(*c, password, published ? bill : QString(), QDate::currentDate());
    };
    work.due = [params] {
        auto c = ownConnection(params, "chain-due");
        BillVersions(*c).refresh();
        return int(dueDeliveries(*c).size());
    };
    work.deliver
        = [params](const DeliveryOptions &options) { return deliverChain(params, options); };
    return work;
}

void TFormTarnPromotion::ActionChainBoardExecute()
{
    if (!m_editor->can().headOffice()) {
        Prompter::current().message(QStringLiteral("門市配送只在總部的資料庫"));
        return;
    }
    if (m_editor->billId().trimmed().isEmpty()) {
        Prompter::current().message(QStringLiteral("請先開啟促銷單"));
        return;
    }
    ChainBoardDialog dialog(chainBoardWork(), this);
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}
