#include "window/FrmTarnPromotion.h"

#include "window/BatchProgress.h"
#include "window/BillFindingsDialog.h"
#include "window/HistoryDialog.h"
#include "window/MergeConflictDialog.h"
#include "window/ImportDialog.h"
#include "window/Panel.h"
#include "window/RollForwardDialog.h"
#include "window/Shape.h"
#include "window/Splitter.h"
#include "window/TagPrintDialog.h"
#include "window/WindowLayout.h"

#include "lookup/Getdata.h"

#include "controls/DBGrid.h"
#include "controls/DBSBtn.h"
#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/Fonts.h"
#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "item/BillCheck.h"
#include "item/BillKind.h"
#include "batch/BillExport.h"
#include "item/ItemChecks.h"
#include "item/Period.h"
#include "batch/ImportPlan.h"
#include "batch/RollForward.h"
#include "shelf/TagBatch.h"

#include "sheet/SheetWriter.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSet.h"
#include "recordset/SilentAbort.h"

#include "db/ConnectionParams.h"
#include "db/SqlConnection.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

TFormTarnPromotion *FormTarnPromotion = nullptr;

namespace {

using namespace WindowLayout;

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// value * m / d rounded to the nearest whole number, halves away from zero.
int mulDiv(int value, int m, int d)
{
    const qint64 p = qint64(value) * m;
    const qint64 q = d;
    const qint64 rounded = (std::llabs(p) * 2 + std::llabs(q)) / (std::llabs(q) * 2);
    return int(((p < 0) != (q < 0)) ? -rounded : rounded);
}

// A font's pixel height scaled through its size in points at 96 dots per inch, the way
// the window's font size is kept.
int scaledFontPixels(int pixels, int m, int d)
{
    const int points = mulDiv(pixels, 72, 96);
    return qMax(1, mulDiv(mulDiv(points, m, d), 96, 72));
}

bool insideGrid(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
    }
    return false;
}

bool isMultiLine(const QWidget *w)
{
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

const QColor SearchColumnColor(255, 255, 0);

const char *const NotANumberSuffix = " 非正確數字格式..!";

// The bill and item lookups' tail: promotion bills only, by number.
const QString kBillLookupTail = QStringLiteral(" AND ") + promotionBillCondition({})
    + QStringLiteral(" ORDER BY MASTERBILLID ");

} // namespace

// ---------------------------------------------------------------------------------------
// Window-wide handlers

void TFormTarnPromotion::FormCreate()
{
    m_editor->readSite(executableFolder() + QStringLiteral("Vantor.dat"));
    m_lastFormWidth = quint16(formWidth());
}

void TFormTarnPromotion::showNotice(const QString &text, const QString &toolTip)
{
    // One line: what does not fit ends in "…", the whole text is its tool tip.
    LabelNotice->setText(
        LabelNotice->fontMetrics().elidedText(text, Qt::ElideRight, LabelNotice->width()));
    LabelNotice->setToolTip(toolTip.isEmpty() ? text : toolTip);
    LabelNotice->setVisible(!text.isEmpty());
}

void TFormTarnPromotion::FormShow()
{
    showMode();
    applyPackGridTitles();
}

void TFormTarnPromotion::applyPackGridTitles()
{
    for (const GridSpec &g : WindowLayout::grids()) {
        TDBGrid *grid = g.grid == std::string_view("DBGrid3") ? DBGrid3
            : g.grid == std::string_view("DBGrid2")           ? DBGrid2
                                                              : nullptr;
        if (!grid)
            continue;
        for (int i = 0; i < int(g.columns.size()); ++i)
            grid->setColumnTitle(i, utf8(g.columns[size_t(i)].title));
    }
}

void TFormTarnPromotion::FormResize()
{
    const int width = formWidth();
    // No width recorded yet (the site configuration could not be read at creation):
    // nothing to scale against, so this width becomes the reference.
    if (m_lastFormWidth != 0 && width != m_lastFormWidth)
        scaleBy(width, m_lastFormWidth);
    m_lastFormWidth = quint16(width);
    alignAll();
}

void TFormTarnPromotion::scaleBy(int m, int d)
{
    if (m == d || d == 0)
        return;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    std::vector<QWidget *> scaled = m_controls;
    scaled.push_back(LabelNotice);
    scaled.push_back(LabelBrowserFill);
    for (QWidget *c : scaled) {
        const QRect g = c->geometry();
        const int left = mulDiv(g.x(), m, d);
        const int top = mulDiv(g.y(), m, d);
        const int right = mulDiv(g.x() + g.width(), m, d);
        const int bottom = mulDiv(g.y() + g.height(), m, d);
        c->setGeometry(left, top, right - left, bottom - top);
        // A font of the control's own is scaled too.
        if (c->testAttribute(Qt::WA_SetFont) && (c->font().resolveMask() & QFont::SizeResolved)
            && c->font().pixelSize() > 0) {
            QFont f = c->font();
            f.setPixelSize(scaledFontPixels(f.pixelSize(), m, d));
            c->setFont(f);
        }
    }
    // Column widths given in pixels follow; the others follow the font.
    for (auto grid = m_columnWidths.begin(); grid != m_columnWidths.end(); ++grid) {
        TDBGrid *view = qobject_cast<TDBGrid *>(m_named.value(grid.key()));
        for (auto column = grid->begin(); column != grid->end(); ++column) {
            column.value() = mulDiv(column.value(), m, d);
            view->setColumnWidthPixels(column.key(), column.value());
        }
    }
    QFont f = font();
    f.setPixelSize(scaledFontPixels(f.pixelSize(), m, d));
    setFont(f);
    setUpdatesEnabled(updates);
}

void TFormTarnPromotion::updateCommands()
{
    for (const CommandHandler &c : m_commands) {
        if (!c.execute && c.action->isEnabled())
            c.action->setEnabled(false);
    }
    const bool tags = m_editor->canPrintTags();
    if (ActionF2->isEnabled() != tags)
        ActionF2->setEnabled(tags);
    showMode();
}

void TFormTarnPromotion::FormKeyPress(QChar &key)
{
    if (key != QChar(13))
        return;
    const QWidget *focused = focusWidget();
    if (!focused || insideGrid(focused) || isMultiLine(focused))
        return;
    key = QChar();
    focusNextPrevChild(true);
}

void TFormTarnPromotion::SpeedButtonNClick()
{
    close();
}

void TFormTarnPromotion::SpeedButton4MouseMove(const QPoint &globalPos)
{
    PopupMenu1->popup(globalPos);
}

// ---------------------------------------------------------------------------------------
// Commands

void TFormTarnPromotion::ActionF1Execute()
{
    // "查詢F1" has no effect of its own: its menu leads to the two queries.
}

void TFormTarnPromotion::ActionF2Execute()
{
    if (!m_editor->canPrintTags())
        return;
    TagPrintDialog dialog(
        m_editor->tagBatch(TagChoice::All), m_editor->pane().texts.prodId.trimmed(),
        m_editor->pane().texts.prodName,
        [this](TagChoice choice) { return m_editor->tagBatch(choice); },
        [this](const TagBatch &batch, const QString &printedTo) {
            m_editor->markTagsPrinted(batch, printedTo);
        },
        this);
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}

void TFormTarnPromotion::Action1Execute()
{
    SearchEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TFormTarnPromotion::showMode()
{
    const bool browsing = !m_editor->editing();
    for (QToolButton *button : { SBtnInsert, SBtnDelete, SBtnEdit })
        if (button->isEnabled() != browsing)
            button->setEnabled(browsing);
    for (QToolButton *button : { SBtnPost, SBtnCancel })
        if (button->isEnabled() == browsing)
            button->setEnabled(!browsing);
}

void TFormTarnPromotion::ActionF5Execute()
{
    if (refuseHeadOffice(false))
        return;
    // The blank row empties the pane and the grids; only then may Ed_PROD_ID take the
    // focus.
    if (!m_editor->insert())
        return;
    showMode();
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::ActionF6Execute()
{
    if (!m_editor->listOpen() || refuseHeadOffice(true))
        return;
    if (confirmOnShown(QStringLiteral("促銷檔期未結束,是否停止..!")))
        m_editor->stop();
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
    if (focusWidget() == Ed_PROD_ID)
        setFocus(Qt::OtherFocusReason);
    Ed_PROD_ID->setEnabled(false);
}

bool TFormTarnPromotion::confirmOnShown(const QString &question)
{
    // An item another workstation changed since it was shown is shown as it is now
    // before the question; one it removed is not asked about.
    switch (m_editor->refreshShown()) {
    case ItemEditor::Freshness::Same:
        return Prompter::current().confirm(question);
    case ItemEditor::Freshness::Changed:
        return Prompter::current().confirm(
            QStringLiteral("此品項已被其他工作站修改, 畫面已更新為目前內容。\n\n") + question);
    case ItemEditor::Freshness::Removed:
        Prompter::current().message(QStringLiteral("此品項已被其他工作站自本檔期移除..!"));
        return false;
    }
    return false;
}

void TFormTarnPromotion::ActionF7Execute()
{
    if (!m_editor->listOpen() || refuseHeadOffice(false))
        return;
    Ed_PROD_ID->setEnabled(false);
    Ed_PRICE->setFocus(Qt::OtherFocusReason);
    m_editor->edit();
    showMode();
}

namespace {

// F8's questions as the window asks them: its message boxes and the conflict dialog.
class WindowSaveQuestions : public SaveQuestions
{
public:
    explicit WindowSaveQuestions(TFormTarnPromotion *window)
        : m_window(window)
    { }

    void showMerged() override { m_window->showPane(m_window->editor().pane()); }
    bool confirm(const QString &question, bool defaultNo) override
    {
        return defaultNo ? Prompter::current().confirmDefaultNo(question)
                         : Prompter::current().confirm(question);
    }
    Settled settle(ItemMerge &merge, const QString &theirAuthor) override
    {
        MergeConflictDialog dialog(merge, theirAuthor, m_window);
        dialog.exec();
        switch (dialog.choice()) {
        case MergeConflictDialog::Save:
            return Settled::Save;
        case MergeConflictDialog::LeaveRemoved:
            return Settled::LeaveRemoved;
        case MergeConflictDialog::Cancelled:
            break;
        }
        return Settled::Cancelled;
    }
    void tell(const QString &message) override { Prompter::current().error(message); }
    void refuse(const ItemTextProblem &problem) override
    {
        Prompter::current().message(problem.message);
        if (QLineEdit *box = m_window->boxOf(problem.field))
            box->setFocus(Qt::OtherFocusReason);
    }

private:
    TFormTarnPromotion *m_window;
};

} // namespace

void TFormTarnPromotion::ActionF8Execute()
{
    WindowSaveQuestions questions(this);
    switch (m_editor->saveAsked(questions)) {
    case ItemSaving::Outcome::Cancelled:
    case ItemSaving::Outcome::Refused:
    case ItemSaving::Outcome::NotPermitted:
        // Nothing written: the pane keeps the typing, the window stays entering or editing.
        return;
    case ItemSaving::Outcome::Declined:
        // An item being typed stays as typed; F8 can be pressed again.
        if (m_editor->editing())
            return;
        break;
    case ItemSaving::Outcome::NoBill:
    case ItemSaving::Outcome::Saved:
    case ItemSaving::Outcome::LeftRemoved:
        break;
    }
    BrowseReset();
}

void TFormTarnPromotion::ActionF9Execute()
{
    if (m_editor->cancel())
        BrowseReset();
}

void TFormTarnPromotion::BrowseReset()
{
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
    showMode();
    // The focus goes to the window itself, not on to the next box.
    if (focusWidget() == Ed_PROD_ID)
        setFocus(Qt::OtherFocusReason);
    Ed_PROD_ID->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Period bar and query menu

void TFormTarnPromotion::SpeedButton1Click()
{
    const QString start = MaskEdit1->text();
    const QString end = MaskEdit2->text();
    if (const auto problem = periodProblem(start, end)) {
        Prompter::current().message(*problem);
        SearchEdit1->setFocus();
        return;
    }
    // The bill box shows the open bill, whatever happens (a failed new bill leaves the
    // previous one).
    const auto shown = qScopeGuard([this] { Ed_MASTERBILLID->setText(m_editor->billId()); });
    const bool opened = m_editor->openPeriod(start, end,
        [] { return Prompter::current().confirm(QStringLiteral("促銷檔期未存在,是否開檔..!")); });
    if (!opened) {
        MaskEdit1->clear();
        MaskEdit2->clear();
        MaskEdit1->setFocus();
        throw SilentAbort();
    }
    SearchEdit1->setFocus();
}

void TFormTarnPromotion::MaskEdit2KeyDown(int &key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        SpeedButton1Click();
}

std::optional<LookupPick> TFormTarnPromotion::showLookupOf(
    RecordSet *dataSet, const QString &table, const QString &tail)
{
    m_data->DS_Search->setDataSet(dataSet);
    if (!dataSet->active())
        dataSet->open();
    return TFrmgetdata::run(
        { &m_editor->session().connection(), m_data->DS_Search, dataSet, table, tail });
}

// The bill and item picks: a lookup over dataSet in table, then the picked row's dates
// open the period.
void TFormTarnPromotion::pickPeriod(RecordSet *dataSet, const QString &table)
{
    const std::optional<LookupPick> pick = showLookupOf(dataSet, table, kBillLookupTail);
    if (!pick)
        return;
    MaskEdit1->setText(pick->value(QStringLiteral("INI_DATE")).toString());
    MaskEdit2->setText(pick->value(QStringLiteral("END_DATE")).toString());
    SpeedButton1Click();
}

void TFormTarnPromotion::N1Click()
{
    pickPeriod(m_data->CDS_PSaleMaster, QStringLiteral("PSALE_MASTER"));
}

void TFormTarnPromotion::N2Click()
{
    pickPeriod(m_data->CDS_PSaleSub, QStringLiteral("PSALE_SUB"));
}

// ---------------------------------------------------------------------------------------
// Item pane

void TFormTarnPromotion::Ed_PROD_IDKeyDown(int &key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F4) {
        Ed_PROD_IDDblClick();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Not found: the warning has taken the key, and the focus stays in the box.
        if (!searchProduct())
            key = 0;
    }
}

bool TFormTarnPromotion::searchProduct()
{
    const ItemEditor::Entry entry = m_editor->enterProduct(m_editor->pane().texts.prodId);
    if (entry == ItemEditor::Entry::NotFound) {
        Prompter::current().warning(QStringLiteral("品號輸入錯誤..!"));
        Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (entry == ItemEditor::Entry::Entered) {
        showPane(m_editor->pane());
        showNotice(m_editor->noticeText(), m_editor->noticeToolTip());
    }
    return true;
}

void TFormTarnPromotion::Ed_PROD_IDDblClick()
{
    const auto pick = showLookupOf(
        m_data->CDS_PRODUCT, QStringLiteral("PRODUCT"), QStringLiteral(" ORDER BY PROD_ID"));
    if (pick)
        Ed_PROD_ID->setText(pick->first);
}

void TFormTarnPromotion::Ed_PROD_IDEnter()
{
    if (m_editor->editing())
        return;
    Ed_PROD_ID->setEnabled(false);
    throw SilentAbort();
}

bool TFormTarnPromotion::IsNumberText(const QString &text)
{
    // A number too large to hold ("1e400") is no number either: the save could only
    // store it as 0.
    return isFiniteNumberText(text);
}

void TFormTarnPromotion::checkNumberBox(QLineEdit *box)
{
    if (IsNumberText(box->text()))
        return;
    Prompter::current().message(box->text() + QString::fromUtf8(NotANumberSuffix));
    box->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::Ed_PRICEExit()
{
    // (Changed or not is told before the number check, which takes the focus back.)
    m_editor->promotionPriceLeft(m_priceOnEnter);
    Ed_VIPPRICE->setText(m_editor->pane().texts.memberPromotion);
    checkNumberBox(Ed_PRICE);
}

void TFormTarnPromotion::Ed_VIPPRICEExit()
{
    checkNumberBox(Ed_VIPPRICE);
}

void TFormTarnPromotion::Ed_NEW_COSTExit()
{
    checkNumberBox(Ed_NEW_COST);
}

void TFormTarnPromotion::Ed_LIMIT_QTYExit()
{
    checkNumberBox(Ed_LIMIT_QTY);
}

void TFormTarnPromotion::Ed_ProvideridExit()
{
    Ed_ProviderName->setText(m_editor->providerName(Ed_Providerid->text()));
}

void TFormTarnPromotion::Ed_ProvideridDblClick()
{
    const auto pick = showLookupOf(
        m_data->CDS_Fac, QStringLiteral("PROVIDER"), QStringLiteral(" ORDER BY PROVIDER_ID"));
    if (!pick)
        return;
    Ed_Providerid->setText(pick->value(QStringLiteral("PROVIDER_ID")).toString());
}

void TFormTarnPromotion::SpeedButton2Click()
{
    if (refuseHeadOffice(true))
        return;
    if (!confirmOnShown(QStringLiteral("確定回復銷售狀況. now?")))
        return;
    m_editor->resume();
    Ed_STOP_SALE->setText(m_editor->pane().stopSale);
}

void TFormTarnPromotion::LoadItemPane()
{
    m_editor->loadItem();
    CDS_PRODLISTAfterOpen();
}

// ---------------------------------------------------------------------------------------
// Grids

void TFormTarnPromotion::DBGrid2KeyPress(TDBGrid *grid, QChar &key)
{
    if (key != QChar(13))
        return;
    // Enter works as Tab: the cell is committed and the grid moves on, to a new row
    // past the last one where the grid takes new rows.
    key = QChar();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(grid, &tab);
}

void TFormTarnPromotion::DBGrid4TitleClick(int column)
{
    const QString field = DBGrid4->columnFieldName(column);
    if (field.isEmpty())
        return;
    SearchEdit1->setDataField(field);
    if (m_data->ClientDataSet1->filling()) {
        // Sorted once whole: a million rows sorted again with every chunk would hold the
        // window up, and the order would shift under the user's eyes.
        m_browserSortPending = field;
        showBrowserFill();
    } else {
        sortBrowser(field);
    }
    for (int c = 0; c < DBGrid4->columnCountShown(); ++c)
        DBGrid4->setColumnColor(
            c, DBGrid4->columnFieldName(c) == field ? SearchColumnColor : QColor());
    SearchEdit1->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::DBGrid4DblClick()
{
    ActionF5Execute();
    Ed_PROD_ID->setText(m_data->ClientDataSet1->fieldByName(QStringLiteral("PROD_ID"))->asString());
}

// ---------------------------------------------------------------------------------------
// Record-set events

void TFormTarnPromotion::ClientDataSet1AfterOpen(RecordSet &)
{
    DBGrid4->setColumnColor(1, SearchColumnColor); // PROD_BARCODE: the searched column
}

void TFormTarnPromotion::CDS_PRODLISTAfterOpen()
{
    showPane(m_editor->pane());
    showHeadOfficeMark();
    showNotice(m_editor->noticeText(), m_editor->noticeToolTip());
    // Other workstations' changes to the open bill are followed as they happen.
    m_billWatch->follow(
        m_editor->session().connection().params(), m_editor->can(), m_editor->billId());
    // The copied selling units take their fields anew, and their grid its titles.
    applyPackGridTitles();
    showMode();
    SearchEdit1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------
// Checks

void TFormTarnPromotion::BillChangedElsewhere()
{
    const std::vector<ChangeSummary> &changes = m_billWatch->changes();
    // Browsing, the list and the pane show the bill as it is now; an item being typed
    // stays as typed (its save merges).
    const QString text = BillWatch::noticeText(changes);
    const QString toolTip = BillWatch::noticeToolTip(changes);
    if (!m_editor->editing())
        m_editor->reloadBill();
    showNotice(text, toolTip);
}

void TFormTarnPromotion::refreshChecks()
{
    m_editor->findings();
    showNotice(m_editor->noticeText(), m_editor->noticeToolTip());
}

void TFormTarnPromotion::packRowLeft()
{
    refreshChecks();
}

void TFormTarnPromotion::showRefusal(ItemEditor::Refusal refusal)
{
    const QString text = ItemEditor::refusalText(refusal);
    if (refusal == ItemEditor::Refusal::SellingUnitQuantity)
        Prompter::current().warning(text);
    else
        Prompter::current().message(text);
}

void TFormTarnPromotion::ActionCheckBillExecute()
{
    const QString bill = m_editor->billId();
    if (bill.trimmed().isEmpty() || !m_editor->listOpen())
        return;
    const BillCheck check = m_editor->session().checkBill(bill);
    BillFindingsDialog dialog(check, this);
    const bool picked = dialog.exec() == QDialog::Accepted && !dialog.pickedProduct().isEmpty();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
    if (!picked)
        return;
    // A product being entered or edited is left as the list leaves a pending row.
    m_editor->showProduct(dialog.pickedProduct());
    BrowseReset();
}

// ---------------------------------------------------------------------------------------
// History

void TFormTarnPromotion::showHistory(const QString &title, const QString &product, bool filters)
{
    if (!m_editor->can().history()) {
        Prompter::current().message(upgradeMessage());
        return;
    }
    const QString bill = m_editor->billId();
    const PromotionSession &session = m_editor->session();
    HistoryDialog dialog(
        title, product, filters,
        [&session, bill](const QString &p, const QString &since, int first, int skip) {
            return session.history(bill, p, since, first, skip);
        },
        this);
    dialog.setUndo([this](qint64 change) { return undoChange(change); });
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}

void TFormTarnPromotion::ActionItemHistoryExecute()
{
    const QString bill = m_editor->billId();
    const QString product = m_editor->pane().texts.prodId.trimmed();
    if (bill.trimmed().isEmpty() || product.isEmpty())
        return;
    showHistory(
        QStringLiteral("異動紀錄 %1 %2 %3").arg(bill, product, m_editor->pane().texts.prodName),
        product, false);
}

void TFormTarnPromotion::ActionBillHistoryExecute()
{
    const QString bill = m_editor->billId();
    if (bill.trimmed().isEmpty())
        return;
    showHistory(QStringLiteral("本檔異動紀錄 %1").arg(bill), QString(), true);
}

// ---------------------------------------------------------------------------------------
// Many items at once

bool TFormTarnPromotion::refuseWhileEditing()
{
    if (!m_editor->editing())
        return false;
    Prompter::current().message(QStringLiteral("請先存檔 (F8) 或還原 (F9) 正在輸入的品項..!"));
    return true;
}

void TFormTarnPromotion::showBill(const QString &billId, const QString &start, const QString &end)
{
    MaskEdit1->setText(start);
    MaskEdit2->setText(end);
    Ed_MASTERBILLID->setText(billId);
    m_editor->openBill(billId, start, end);
    BrowseReset();
    SearchEdit1->setFocus();
}

void TFormTarnPromotion::ActionImportExecute()
{
    if (refuseWhileEditing())
        return;
    const PromotionSession &session = m_editor->session();
    const ItemPaneTexts &period = m_editor->pane().texts;
    const ImportRequest request
        = session.importRequest(m_editor->billId(), period.periodStart, period.periodEnd, false);
    // Without an open bill the period typed is the import's: a complete one.
    if (request.billId.isEmpty() && periodProblem(request.periodStart, request.periodEnd)) {
        Prompter::current().message(QStringLiteral("請先輸入促銷檔期..!"));
        MaskEdit1->setFocus();
        return;
    }
    const QString target = request.billId.isEmpty()
        ? QStringLiteral("%1~%2").arg(request.periodStart, request.periodEnd)
        : request.billId;
    ImportDialog dialog(
        target,
        [&](const std::vector<SheetRow> &rows, const std::optional<ImportMapping> &mapping,
            bool replace) {
            ImportRequest r = request;
            r.replace = replace;
            return session.planImport(rows, r, mapping);
        },
        [&](ImportPlan *plan, bool replace, const std::function<ImportPlan()> &replan) {
            ImportRequest r = request;
            r.replace = replace;
            BatchOptions o = session.batchOptions("import");
            BatchProgress progress(QStringLiteral("正在寫入 %1 個品項...").arg(plan->items.size()),
                int(plan->items.size()), QApplication::activeModalWidget());
            progress.follow(&o);
            return session.applyImport(plan, r, o, replan);
        },
        this);
    dialog.exec();
    activateWindow();
    if (dialog.applied())
        showBill(dialog.applied()->billId, dialog.plan().periodStart, dialog.plan().periodEnd);
}

void TFormTarnPromotion::ActionExportExecute()
{
    const QString bill = m_editor->billId().trimmed();
    if (bill.isEmpty())
        return;
    const QString path = Prompter::current().fileName(true, QStringLiteral("匯出本檔期"),
        bill + QStringLiteral(".xlsx"), QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const std::vector<SheetRow> rows = m_editor->session().exportRows(bill);
    QString error;
    if (!SheetWriter::write(path, rows, &error, bill))
        Prompter::current().message(error);
    else
        Prompter::current().message(
            QStringLiteral("已匯出 %1 列到 %2..!").arg(rows.size() - 1).arg(path));
}

void TFormTarnPromotion::ActionRollForwardExecute()
{
    if (refuseWhileEditing())
        return;
    const PromotionSession &session = m_editor->session();
    RollForwardDialog dialog(
        m_editor->billId().trimmed(), [&](const RollRequest &r) { return session.planRoll(r); },
        [&](RollPlan *plan, const RollRequest &r, const std::function<RollPlan()> &replan) {
            BatchOptions o = session.batchOptions("roll");
            BatchProgress progress(QStringLiteral("正在複製 %1 個品項...").arg(plan->writes.size()),
                int(plan->writes.size()), QApplication::activeModalWidget());
            progress.follow(&o);
            return session.applyRoll(plan, r, o, replan);
        },
        [&] {
            const auto pick = showLookupOf(
                m_data->CDS_PSaleMaster, QStringLiteral("PSALE_MASTER"), kBillLookupTail);
            return pick ? pick->value(QStringLiteral("MASTERBILLID")).toString() : QString();
        },
        this);
    dialog.exec();
    activateWindow();
    if (dialog.applied())
        showBill(dialog.applied()->billId, dialog.plan()->periodStart, dialog.plan()->periodEnd);
}
