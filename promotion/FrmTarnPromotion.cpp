#include "promotion/FrmTarnPromotion.h"

#include "promotion/BatchProgress.h"
#include "promotion/BillFindingsDialog.h"
#include "promotion/FieldTables.h"
#include "promotion/HistoryDialog.h"
#include "promotion/ImportDialog.h"
#include "promotion/Panel.h"
#include "promotion/RollForwardDialog.h"
#include "promotion/Shape.h"
#include "promotion/Splitter.h"
#include "promotion/TagPrintDialog.h"
#include "promotion/WindowLayout.h"

#include "lookup/Getdata.h"

#include "controls/DBGrid.h"
#include "controls/DBSBtn.h"
#include "controls/DBSearch.h"
#include "controls/ErrorReport.h"
#include "controls/Fonts.h"
#include "controls/MaskEdit.h"
#include "controls/Prompter.h"

#include "promo/BillCheck.h"
#include "promo/BillExport.h"
#include "promo/BillNumber.h"
#include "promo/ItemChecks.h"
#include "promo/ItemEntry.h"
#include "promo/ItemSave.h"
#include "promo/ItemStore.h"
#include "promo/ImportPlan.h"
#include "promo/PeriodBill.h"
#include "promo/RollForward.h"
#include "promo/SchemaUpgrade.h"
#include "promo/SiteSettings.h"
#include "promo/StoredItem.h"
#include "promo/TagBatch.h"

#include "sheet/SheetWriter.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/Field.h"
#include "recordset/RecordSet.h"
#include "recordset/SilentAbort.h"

#include "db/ConnectionParams.h"
#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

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

QString BillPrefix;
int BillNumberMode = 0;
quint16 LastFormWidth = 0;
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

// Closes a statement and gives it new lines.
void setLines(SqlQuery *query, const QStringList &lines)
{
    query->close();
    query->clear();
    for (const QString &line : lines)
        query->addLine(line);
}

// A field of the current row as a box shows it: numbers as their shortest text, null as
// an empty box.
QString boxText(const RecordSet *dataSet, const char *field)
{
    return dataSet->fieldByName(QLatin1String(field))->asString();
}

QString boxText(const SqlQuery *query, const char *field)
{
    return query->asString(QLatin1String(field));
}

// Display updates of a record set suspended for as long as it lives.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(RecordSet *dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet->disableControls();
    }
    ~ControlsDisabled() { m_dataSet->enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    RecordSet *m_dataSet;
};

// The committed rows of a pack grid's record set as a save reads them. Going to the
// first row commits a row still being typed (its checks may refuse it); a set whose
// only row is still being typed has no rows.
std::vector<PackRowTexts> packRowsOf(RecordSet *dataSet)
{
    std::vector<PackRowTexts> rows;
    if (!dataSet->active() || dataSet->isEmpty())
        return rows;
    dataSet->first();
    ControlsDisabled quiet(dataSet);
    for (; !dataSet->eof(); dataSet->next()) {
        rows.push_back({ boxText(dataSet, "PSALE_PRICE"), boxText(dataSet, "SAL_PRICE"),
            boxText(dataSet, "PVIP_PRICE"), boxText(dataSet, "PNEW_COST"),
            boxText(dataSet, "PACK_QTY"), boxText(dataSet, "SAL_NAME") });
    }
    return rows;
}

Field *fieldOf(RecordSet &row, const char *name)
{
    return row.fieldByName(QLatin1String(name));
}

// A pack row's promotion cost: the pane's promotion cost times the pack quantity; none
// without a quantity.
void setPackCost(RecordSet &row, const QString &promotionCost)
{
    const Field *quantity = fieldOf(row, "PACK_QTY");
    Field *cost = fieldOf(row, "PNEW_COST");
    if (quantity->isNull())
        cost->clear();
    else
        cost->setAsFloat(textToNumber(promotionCost) * quantity->asFloat());
}

// The stored row of the pack row's quantity (of a selling unit or a buy-N pack).
const StoredRow *storedPackValues(const StoredItem &stored, RecordSet &row, bool buyN)
{
    const Field *quantity = fieldOf(row, "PACK_QTY");
    if (quantity->isNull())
        return nullptr;
    return stored.ofQuantity(quantity->asFloat(), buyN);
}

// A pack row's promotion price and member promotion price, in that order: the bill's
// stored values of its quantity where there are some (returned), else its regular
// prices.
const StoredRow *takePromotionPrices(RecordSet &row, const StoredItem &stored, bool buyN)
{
    const StoredRow *found = storedPackValues(stored, row, buyN);
    fieldOf(row, "PSALE_PRICE")
        ->setValue(found ? found->value("PSALE_PRICE") : fieldOf(row, "SAL_PRICE")->value());
    fieldOf(row, "PVIP_PRICE")
        ->setValue(found ? found->value("VIP_PRICE") : fieldOf(row, "VIP_PRICE")->value());
    return found;
}

const char *const NotANumberSuffix = " 非正確數字格式..!";
// A new buy-N row whose quantity another row of the grid already offers.
const char *const BuyNTakenMessage = "此數量已有買N優惠..!";


} // namespace

// ---------------------------------------------------------------------------------------
// Window-wide handlers

void TFormTarnPromotion::FormCreate()
{
    const SiteSettings site = readSiteSettings(executableFolder() + QStringLiteral("Vantor.dat"));
    BillNumberMode = site.billNumberMode;
    BillPrefix = site.billPrefix();
    LastFormWidth = quint16(formWidth());
}

void TFormTarnPromotion::showNotice(const QString &text)
{
    // One line: what does not fit ends in "…", the whole text is its tool tip.
    LabelNotice->setText(
        LabelNotice->fontMetrics().elidedText(text, Qt::ElideRight, LabelNotice->width()));
    LabelNotice->setToolTip(text);
    LabelNotice->setVisible(!text.isEmpty());
}

void TFormTarnPromotion::readSchemaStatus()
{
    // A database that has not been upgraded works as it always has; only the row mark
    // is off, and the notice line says which command turns it on.
    m_schema = SchemaStatus();
    try {
        m_schema = ::readSchemaStatus(*SQLConnection1);
    } catch (const DbError &) {
        // Nothing of the tool's own could be read: treated as not upgraded.
    }
}

QString TFormTarnPromotion::schemaNotice() const
{
    return m_schema.upToDate() ? QString()
                               : QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade");
}

void TFormTarnPromotion::FormShow()
{
    SBtnInsert->setEnabled(true);
    SBtnDelete->setEnabled(true);
    SBtnEdit->setEnabled(true);
    SBtnPost->setEnabled(false);
    SBtnCancel->setEnabled(false);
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
    if (LastFormWidth != 0 && width != LastFormWidth)
        scaleBy(width, LastFormWidth);
    LastFormWidth = quint16(width);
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
    const bool tags = canPrintTags();
    if (ActionF2->isEnabled() != tags)
        ActionF2->setEnabled(tags);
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

bool TFormTarnPromotion::canPrintTags() const
{
    // While a bill is open and no item is being entered or changed (what is typed is
    // not saved yet: its tag would be wrong).
    return CDS_PRODLIST->active() && !Ed_MASTERBILLID->text().trimmed().isEmpty()
        && !SBtnPost->isEnabled();
}

void TFormTarnPromotion::ActionF2Execute()
{
    if (!canPrintTags())
        return;
    const QString bill = Ed_MASTERBILLID->text();
    const QString product = Ed_PROD_ID->text().trimmed();
    TagPrintDialog dialog(readTagBatch(*SQLConnection1, bill, TagChoice::All), product,
        Ed_PROD_NAME->text(),
        [this, bill, product](TagChoice choice) {
            return readTagBatch(*SQLConnection1, bill, choice, product);
        },
        [this](const TagBatch &batch) { markTagsPrinted(*SQLConnection1, batch); }, this);
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}

void TFormTarnPromotion::Action1Execute()
{
    SearchEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TFormTarnPromotion::setBrowsingButtons(bool browsing)
{
    SBtnInsert->setEnabled(browsing);
    SBtnDelete->setEnabled(browsing);
    SBtnEdit->setEnabled(browsing);
    SBtnPost->setEnabled(!browsing);
    SBtnCancel->setEnabled(!browsing);
}

void TFormTarnPromotion::ActionF5Execute()
{
    if (!CDS_PRODLIST->active())
        return;
    // The blank row's scroll handler empties the pane and the grids and sets browsing;
    // only then may Ed_PROD_ID take the focus.
    CDS_PRODLIST->append();
    setBrowsingButtons(false);
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::ActionF6Execute()
{
    if (!CDS_PRODLIST->active())
        return;
    if (Prompter::current().confirm(QStringLiteral("促銷檔期未結束,是否停止..!")))
        stopItem(*SQL_UPDATE, Ed_MASTERBILLID->text(), Ed_PROD_ID->text(), recordsHistory());
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
    if (focusWidget() == Ed_PROD_ID)
        setFocus(Qt::OtherFocusReason);
    Ed_PROD_ID->setEnabled(false);
}

void TFormTarnPromotion::ActionF7Execute()
{
    if (!CDS_PRODLIST->active())
        return;
    Ed_PROD_ID->setEnabled(false);
    Ed_PRICE->setFocus(Qt::OtherFocusReason);
    CDS_PRODLIST->edit();
    setBrowsingButtons(false);
}

void TFormTarnPromotion::ActionF8Execute()
{
    if (CDS_PRODLIST->active()) {
        // The findings stand above the question, and then Enter alone does not save.
        const std::vector<Finding> findings = paneFindings();
        const QString question = QStringLiteral("確定存檔..!");
        const bool yes = findings.empty()
            ? Prompter::current().confirm(question)
            : Prompter::current().confirmDefaultNo(
                findingLines(findings, 12) + QStringLiteral("\n\n") + question);
        if (!yes) {
            BrowseReset();
            return;
        }
        const QString saved = Ed_PROD_ID->text().trimmed();
        const ItemPaneTexts pane = paneTexts();
        // A text the columns cannot hold is refused before anything runs: the pane keeps
        // the typing and the window stays entering or editing.
        if (const auto problem = itemTextProblem(pane)) {
            Prompter::current().message(problem->message);
            if (auto *box = qobject_cast<QWidget *>(m_named.value(problem->box)))
                box->setFocus(Qt::OtherFocusReason);
            return;
        }
        const std::vector<PackRowTexts> units = packRowsOf(CDS_DataSub2);
        const std::vector<PackRowTexts> buyN = packRowsOf(CDS_DataMQTY);
        // All rows or none: a refused row leaves the stored item as it was, the pane as
        // typed and the window still entering or editing.
        writeItem(*SQLQuery3, *SQL_UPDATE, Ed_MASTERBILLID->text(), saved,
            itemSaveRows(pane, units, buyN, &QDateTime::currentDateTime, m_schema.itemRowColumn), {},
            recordsHistory() ? QStringLiteral("save") : QString());
        CDS_PRODLIST->close();
        CDS_PRODLIST->setCommandText(billProductsCommandText(Ed_MASTERBILLID->text()));
        CDS_PRODLIST->open();
        CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), saved);
    }
    BrowseReset();
}

void TFormTarnPromotion::ActionF9Execute()
{
    if (!CDS_PRODLIST->active() || CDS_PRODLIST->state() == DataSetState::Browse)
        return;
    CDS_PRODLIST->cancel();
    CDS_PRODLIST->cancelUpdates();
    // LoadItemPane and LoadPackGrids, the stored item read once.
    loadItem();
    BrowseReset();
}

void TFormTarnPromotion::BrowseReset()
{
    Ed_PROD_ID->setEnabled(true);
    Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
    setBrowsingButtons(true);
    // The focus goes to the window itself, not on to the next box.
    if (focusWidget() == Ed_PROD_ID)
        setFocus(Qt::OtherFocusReason);
    Ed_PROD_ID->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Period bar and query menu

static QString todayText()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

QString TFormTarnPromotion::NextBillNumber(
    const QString &table, const QString &date, const std::function<bool(const QString &)> &inside)
{
    return takeBillNumber(*SQL_ID, table, date, BillPrefix, BillNumberMode, inside);
}

void TFormTarnPromotion::SpeedButton1Click()
{
    const QString start = MaskEdit1->text();
    const QString end = MaskEdit2->text();
    if (start.trimmed().size() != 10 || end.trimmed().size() != 10) {
        Prompter::current().message(QStringLiteral("日期格式輸入錯誤..!"));
        SearchEdit1->setFocus();
        return;
    }
    const QString found = periodBillNumber(*SQLQuery1, start, end);
    if (found.isEmpty()) {
        if (!Prompter::current().confirm(QStringLiteral("促銷檔期未存在,是否開檔..!"))) {
            MaskEdit1->clear();
            MaskEdit2->clear();
            MaskEdit1->setFocus();
            throw SilentAbort();
        }
        // The number, a last look for the period's bill and the insert share the
        // counter's transaction: a bill that another workstation has just opened for the
        // same dates is taken instead, and a failed insert leaves nothing behind (the
        // bill box keeps the previous bill).
        const PeriodBill bill = createPeriodBill(
            *SQL_ID, start, end, todayText(), BillPrefix, BillNumberMode);
        Ed_MASTERBILLID->setText(bill.number);
        SearchEdit1->setFocus();
    } else {
        Ed_MASTERBILLID->setText(found);
        SearchEdit1->setFocus();
    }
    CDS_PRODLIST->close();
    CDS_PRODLIST->setCommandText(billProductsCommandText(Ed_MASTERBILLID->text()));
    CDS_PRODLIST->open();
    SearchEdit1->setFocus();
}

void TFormTarnPromotion::MaskEdit2KeyDown(int &key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        SpeedButton1Click();
}

std::optional<LookupPick> TFormTarnPromotion::showLookupOf(RecordSet *dataSet,
                                                           const QString &table,
                                                           const QString &tail)
{
    DS_Search->setDataSet(dataSet);
    if (!dataSet->active())
        dataSet->open();
    return TFrmgetdata::run({SQLConnection1, DS_Search, dataSet, table, tail});
}

// The bill and item picks: a lookup over dataSet in table, then the picked row's dates
// open the period.
void TFormTarnPromotion::pickPeriod(RecordSet *dataSet, const QString &table)
{
    const std::optional<LookupPick> pick = showLookupOf(
        dataSet, table, QStringLiteral(" AND BILL_KIND = 'B' ORDER BY MASTERBILLID "));
    if (!pick)
        return;
    MaskEdit1->setText(pick->value(QStringLiteral("INI_DATE")).toString());
    MaskEdit2->setText(pick->value(QStringLiteral("END_DATE")).toString());
    SpeedButton1Click();
}

void TFormTarnPromotion::N1Click()
{
    pickPeriod(CDS_PSaleMaster, QStringLiteral("PSALE_MASTER"));
}

void TFormTarnPromotion::N2Click()
{
    pickPeriod(CDS_PSaleSub, QStringLiteral("PSALE_SUB"));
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
    const QString text = Ed_PROD_ID->text();
    const QString billId = Ed_MASTERBILLID->text();
    setLines(SQLQuery2, productSearchLines(text));
    SQLQuery2->open();
    const bool found = !SQLQuery2->eof();
    if (!found) {
        SQLQuery2->close();
        Prompter::current().warning(QStringLiteral("品號輸入錯誤..!"));
        Ed_PROD_ID->setFocus(Qt::OtherFocusReason);
    } else {
        const QString product = boxText(SQLQuery2, "PROD_ID");
        setLines(SQLQuery3, billItemLines(billId, product));
        SQLQuery3->open();
        const bool inBill = !SQLQuery3->eof();
        SQLQuery3->close();
        if (!inBill) {
            Ed_PROD_ID->setText(product);
            Ed_PROD_BARCODE->setText(boxText(SQLQuery2, "PROD_BARCODE"));
            Ed_PROD_ID2->setText(boxText(SQLQuery2, "PROD_ID2"));
            Ed_PROD_NAME->setText(boxText(SQLQuery2, "PROD_NAME"));
            Ed_PROD_SCALE->setText(boxText(SQLQuery2, "PROD_SCALE"));
            Ed_SALE_PRICE->setText(boxText(SQLQuery2, "SALE_PRICE"));
            Ed_PSALE_PRICE->setText(boxText(SQLQuery2, "PSALE_PRICE"));
            Ed_VIP_PRICE->setText(boxText(SQLQuery2, "VIP_PRICE"));
            Ed_PRICE->setText(boxText(SQLQuery2, "PSALE_PRICE"));
            Ed_VIPPRICE->setText(boxText(SQLQuery2, "VIP_PRICE"));
            Ed_LIMIT_QTY->setText(QStringLiteral("0"));
            Ed_STD_COST->setText(boxText(SQLQuery2, "STD_COST"));
            Ed_NEW_COST->setText(boxText(SQLQuery2, "STD_COST"));
            Ed_SEC_DIS->setText(QStringLiteral("N"));
            MaskEdit3->setText(MaskEdit1->text());
            MaskEdit4->setText(MaskEdit2->text());
            Ed_STOP_SALE->setText(QStringLiteral("N"));
            SQLQuery2->close();
            LoadPackGrids();
            // The other bills that promote the product at the same time, at once.
            refreshChecks();
            return found;
        } else if (CDS_PRODLIST->active()) {
            SQLQuery2->close();
            // Leaving the blank new row drops it; arriving at the product shows its
            // stored item in browsing.
            CDS_PRODLIST->checkBrowseMode();
            CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), product);
        }
    }
    LoadPackGrids();
    return found;
}

void TFormTarnPromotion::Ed_PROD_IDDblClick()
{
    const auto pick = showLookupOf(CDS_PRODUCT, QStringLiteral("PRODUCT"),
                                   QStringLiteral(" ORDER BY PROD_ID"));
    if (pick)
        Ed_PROD_ID->setText(pick->first);
}

void TFormTarnPromotion::Ed_PROD_IDEnter()
{
    if (SBtnPost->isEnabled())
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
    // The member promotion price follows a promotion price typed during entry and
    // editing, whether or not the text is a number; passing through the box without a
    // change keeps a member promotion price of its own.
    // (Changed or not is told before the check, which takes the focus back.)
    const bool typed = Ed_PRICE->text() != m_priceOnEnter;
    const auto copyPrice = qScopeGuard([this, typed] {
        if (SBtnPost->isEnabled() && typed)
            Ed_VIPPRICE->setText(Ed_PRICE->text());
    });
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
    setLines(SQL_Provider, providerNameLines(Ed_Providerid->text()));
    SQL_Provider->open();
    Ed_ProviderName->setText(boxText(SQL_Provider, "PROVIDER_NAME"));
    SQL_Provider->close();
}

void TFormTarnPromotion::Ed_ProvideridDblClick()
{
    const auto pick = showLookupOf(CDS_Fac, QStringLiteral("PROVIDER"),
                                   QStringLiteral(" ORDER BY PROVIDER_ID"));
    if (!pick)
        return;
    Ed_Providerid->setText(pick->value(QStringLiteral("PROVIDER_ID")).toString());
}

void TFormTarnPromotion::SpeedButton2Click()
{
    if (!Prompter::current().confirm(QStringLiteral("確定回復銷售狀況. now?")))
        return;
    resumeItem(*SQLQuery1, Ed_MASTERBILLID->text().trimmed(), Ed_PROD_ID->text(), recordsHistory());
    Ed_STOP_SALE->setText(QStringLiteral("N"));
}

void TFormTarnPromotion::LoadItemPane()
{
    loadItemPane();
}

StoredItem TFormTarnPromotion::loadItemPane()
{
    // Findings belong to the item they were found for.
    m_findings.clear();
    showNotice(schemaNotice());
    const RecordSet *list = CDS_PRODLIST;
    Ed_PROD_ID->setText(boxText(list, "PROD_ID"));
    Ed_PROD_BARCODE->setText(boxText(list, "PROD_BARCODE"));
    Ed_PROD_ID2->setText(boxText(list, "PROD_ID2"));
    Ed_PROD_NAME->setText(boxText(list, "PROD_NAME"));
    Ed_PROD_SCALE->setText(boxText(list, "PROD_SCALE"));
    Ed_SALE_PRICE->setText(boxText(list, "SALE_PRICE"));
    Ed_PSALE_PRICE->setText(boxText(list, "PSALE_PRICE"));
    Ed_VIP_PRICE->setText(boxText(list, "VIP_PRICE"));
    Ed_STD_COST->setText(boxText(list, "STD_COST"));
    Ed_STOP_SALE->setText(QStringLiteral("N"));

    // The single-item row of the stored item, told from a one-unit pack's row by its
    // place; without a stored row every value reads empty.
    const StoredItem stored = loadStoredItem(
        *SQL_QueryPrice, Ed_MASTERBILLID->text(), boxText(list, "PROD_ID"), m_schema.itemRowColumn);
    const StoredRow none;
    const StoredRow &item = stored.single() ? *stored.single() : none;
    Ed_PRICE->setText(item.text("PSALE_PRICE"));
    Ed_VIPPRICE->setText(item.text("VIP_PRICE"));
    Ed_SEC_DIS->setText(item.text("SEC_DIS"));
    Ed_NEW_COST->setText(item.text("NEW_COST"));
    Ed_Note->setText(item.text("NOTE"));
    MaskEdit3->setText(item.text("PINI_DATE"));
    MaskEdit4->setText(item.text("PEND_DATE"));
    Ed_LIMIT_QTY->setText(item.text("PLIMIT_QTY"));
    Ed_STOP_SALE->setText(item.text("STOP_SALE"));
    Ed_Providerid->setText(item.text("PROVIDER_ID"));
    Ed_ProviderName->setText(item.text("PROVIDER_NAME"));
    return stored;
}

void TFormTarnPromotion::LoadPackGrids()
{
    loadPackGrids(loadStoredItem(
        *SQLQuery_PSALE, Ed_MASTERBILLID->text(), Ed_PROD_ID->text(), m_schema.itemRowColumn));
}

void TFormTarnPromotion::loadItem()
{
    loadPackGrids(loadItemPane());
}

void TFormTarnPromotion::loadPackGrids(const StoredItem &stored)
{
    const QString billId = Ed_MASTERBILLID->text();
    const QString product = Ed_PROD_ID->text();
    m_loadingPacks = true;
    const auto loaded = qScopeGuard([this] { m_loadingPacks = false; });
    loadRegularPacks(billId, product, stored);
    loadBuyNPacks(billId, product, stored);
}

void TFormTarnPromotion::loadRegularPacks(
    const QString &billId, const QString &product, const StoredItem &stored)
{
    CDS_DataSub->close();
    CDS_DataSub->setCommandText(packRowsCommandText(billId, product, false));
    CDS_DataSub->open();
    CDS_DataSub2->copyFrom(*CDS_DataSub);
    // The copy takes its fields anew, and its grid its titles: both grids' titles are
    // set here once per load (the buy-N rows keep their declared fields).
    applyPackGridTitles();

    {
        ControlsDisabled quiet(CDS_DataSub2);
        RecordSet &row = *CDS_DataSub2;
        for (row.first(); !row.eof(); row.next()) {
            row.edit();
            if (const StoredRow *found = takePromotionPrices(row, stored, false))
                fieldOf(row, "PNEW_COST")->setValue(found->value("VNEW_COST"));
            else
                setPackCost(row, Ed_NEW_COST->text());
            row.post();
        }
    }
    CDS_DataSub2->first();
}

void TFormTarnPromotion::loadBuyNPacks(
    const QString &billId, const QString &product, const StoredItem &stored)
{
    RecordSet &row = *CDS_DataMQTY;
    row.close();
    row.setCommandText(packRowsCommandText(billId, product, true));
    row.open();

    // Buy-N packs that only the bill has (its buy-N rows of kind "B").
    for (const StoredRow *buyN : stored.buyN()) {
        if (buyN->text("BILL_KIND") != QLatin1String("B"))
            continue;
        const QString code = buyN->text("TEMPPRODID");
        if (row.locate(QStringLiteral("SAL_BARCODE"), code))
            continue;
        row.append();
        try {
            fieldOf(row, "PROD_ID")->setValue(buyN->value("PROD_ID"));
            fieldOf(row, "SAL_BARCODE")->setAsString(code);
            fieldOf(row, "SAL_NAME")->setValue(buyN->value("V_NAME"));
            fieldOf(row, "PACK_QTY")->setValue(buyN->value("PACK_QTY"));
            fieldOf(row, "SAL_UNITNAME")->setAsString(QStringLiteral("M"));
            for (const char *zero : { "SAL_PRICE", "STD_COST", "VIP_PRICE" })
                fieldOf(row, zero)->setAsFloat(0);
            fieldOf(row, "CHG_DATE")->setValue(buyN->value("CHG_DATE"));
            fieldOf(row, "P_PRICE")->setAsFloat(0);
            fieldOf(row, "P_PRICE2")->setAsFloat(0);
            fieldOf(row, "PSALE_PRICE")->setAsFloat(0);
            fieldOf(row, "PVIP_PRICE")->setValue(buyN->value("VIP_PRICE"));
            fieldOf(row, "PNEW_COST")->setAsFloat(0);
            row.post();
        } catch (...) {
            // A stored quantity that is now a regular pack (or any refusal) stops the
            // load; the half-filled row goes rather than staying in editing.
            row.cancel();
            throw;
        }
    }

    {
        ControlsDisabled quiet(CDS_DataMQTY);
        for (row.first(); !row.eof(); row.next()) {
            row.edit();
            // A buy-N pack's cost always follows the item's current promotion cost.
            setPackCost(row, Ed_NEW_COST->text());
            takePromotionPrices(row, stored, true);
            if (fieldOf(row, "VIP_PRICE")->asFloat() == 0)
                fieldOf(row, "VIP_PRICE")->setValue(fieldOf(row, "PVIP_PRICE")->value());
            if (fieldOf(row, "SAL_PRICE")->asFloat() == 0)
                fieldOf(row, "SAL_PRICE")->setValue(fieldOf(row, "PSALE_PRICE")->value());
            row.post();
        }
    }
    row.first();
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
    ClientDataSet1->clearIndexes();
    ClientDataSet1->addIndex(QStringLiteral("idIndex"), field);
    ClientDataSet1->setIndexName(QStringLiteral("idIndex"));
    for (int c = 0; c < DBGrid4->columnCountShown(); ++c)
        DBGrid4->setColumnColor(
            c, DBGrid4->columnFieldName(c) == field ? SearchColumnColor : QColor());
    SearchEdit1->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::DBGrid4DblClick()
{
    ActionF5Execute();
    Ed_PROD_ID->setText(ClientDataSet1->fieldByName(QStringLiteral("PROD_ID"))->asString());
}

// ---------------------------------------------------------------------------------------
// Record-set events

void TFormTarnPromotion::ClientDataSet1AfterOpen(RecordSet &)
{
    DBGrid4->setColumnColor(1, SearchColumnColor); // PROD_BARCODE: the searched column
}

void TFormTarnPromotion::CDS_PRODLISTAfterOpen(RecordSet &)
{
    // LoadItemPane and LoadPackGrids, the stored item read once.
    loadItem();
    setBrowsingButtons(true);
    SearchEdit1->setFocus(Qt::OtherFocusReason);
}

void TFormTarnPromotion::CDS_DataSubBeforeInsert(RecordSet &)
{
    throw SilentAbort(); // the product's selling units as loaded: never a new row
}

void TFormTarnPromotion::CDS_DataSub2BeforeInsert(RecordSet &)
{
    throw SilentAbort();
}

void TFormTarnPromotion::CDS_DataMQTYNewRecord(RecordSet &dataSet)
{
    fieldOf(dataSet, "PROD_ID")->setAsString(Ed_PROD_ID->text());
}

void TFormTarnPromotion::CDS_DataMQTYPACK_QTYValidate(Field &field)
{
    RecordSet &row = *field.dataSet();
    setLines(SQLQuery1, packQuantityLines(Ed_PROD_ID->text().trimmed()));
    if (field.isNull())
        SQLQuery1->setParamNull(QStringLiteral("PACK_QTY"));
    else
        SQLQuery1->setParamInteger(QStringLiteral("PACK_QTY"), field.asInteger());
    SQLQuery1->open();
    const bool regularPack = !SQLQuery1->eof();
    SQLQuery1->close();
    if (regularPack) {
        Prompter::current().warning(QStringLiteral("數量已存在於組銷商品中..!"));
        throw SilentAbort();
    }
    const BuyNPrices p = buyNPrices(Ed_NEW_COST->text(), Ed_PSALE_PRICE->text(),
        Ed_VIP_PRICE->text(), Ed_PRICE->text(), field.asFloat());
    fieldOf(row, "PNEW_COST")->setAsFloat(p.cost);
    fieldOf(row, "SAL_PRICE")->setAsFloat(p.packPrice);
    fieldOf(row, "VIP_PRICE")->setAsFloat(p.memberPrice);
    fieldOf(row, "PSALE_PRICE")->setAsFloat(p.promotionPrice);
    fieldOf(row, "PVIP_PRICE")->setAsFloat(p.memberPromotion);
}

void TFormTarnPromotion::CDS_DataMQTYPSALE_PRICEValidate(Field &field)
{
    fieldOf(*field.dataSet(), "PVIP_PRICE")->setValue(field.value());
}

void TFormTarnPromotion::CDS_DataMQTYAfterOpen(RecordSet &dataSet)
{
    CDS_DataMQTY2->copyFrom(dataSet);
}

void TFormTarnPromotion::CDS_DataMQTYAfterPost(RecordSet &dataSet)
{
    CDS_DataMQTY2->copyFrom(dataSet);
    packRowLeft();
}

void TFormTarnPromotion::CDS_DataMQTYAfterDelete(RecordSet &dataSet)
{
    CDS_DataMQTY2->copyFrom(dataSet);
}

void TFormTarnPromotion::CDS_DataMQTYBeforePost(RecordSet &dataSet)
{
    Field *quantity = fieldOf(dataSet, "PACK_QTY");
    const QString code
        = buyNCode(Ed_PROD_ID->text().trimmed(), quantity->isNull() ? 1 : quantity->asInteger());
    if (!CDS_DataMQTY2->locate(QStringLiteral("SAL_BARCODE"), code)) {
        fieldOf(dataSet, "SAL_BARCODE")->setAsString(code);
        return;
    }
    if (dataSet.state() != DataSetState::Insert)
        return; // a changed row keeps its own code
    Prompter::current().message(QString::fromUtf8(BuyNTakenMessage));
    quantity->setAsInteger(0);
    throw SilentAbort();
}

// ---------------------------------------------------------------------------------------
// Checks

namespace {

// A grid's rows as texts without moving its cursor; the row being typed reads as typed.
std::vector<PackRowTexts> packRowsAt(const RecordSet *dataSet)
{
    std::vector<PackRowTexts> rows;
    if (!dataSet->active())
        return rows;
    const auto column = [dataSet](const char *name) {
        const Field *f = dataSet->findField(QLatin1String(name));
        return f ? f->index() : -1;
    };
    const int price = column("PSALE_PRICE"), regular = column("SAL_PRICE"),
              member = column("PVIP_PRICE"), cost = column("PNEW_COST"),
              quantity = column("PACK_QTY"), name = column("SAL_NAME"),
              code = column("SAL_BARCODE"), regularMember = column("VIP_PRICE");
    const auto text = [dataSet](int row, int field) {
        if (field < 0 || dataSet->isNullAt(row, field))
            return QString();
        const QVariant v = dataSet->valueAt(row, field);
        return v.typeId() == QMetaType::Double ? formatNumber(v.toDouble()) : v.toString();
    };
    for (int r = 0; r < dataSet->recordCount(); ++r)
        rows.push_back({ text(r, price), text(r, regular), text(r, member), text(r, cost),
            text(r, quantity), text(r, name), text(r, code), text(r, regularMember) });
    return rows;
}

} // namespace

ItemPaneTexts TFormTarnPromotion::paneTexts() const
{
    return { Ed_MASTERBILLID->text(), MaskEdit1->text(), MaskEdit2->text(), Ed_PROD_ID->text(),
        Ed_PROD_BARCODE->text(), Ed_PROD_NAME->text(), Ed_PSALE_PRICE->text(), Ed_PRICE->text(),
        Ed_VIPPRICE->text(), Ed_SEC_DIS->text(), Ed_NEW_COST->text(), Ed_LIMIT_QTY->text(),
        MaskEdit3->text(), MaskEdit4->text(), Ed_Note->text(), Ed_Providerid->text(),
        Ed_ProviderName->text(), Ed_VIP_PRICE->text() };
}

std::vector<Finding> TFormTarnPromotion::paneFindings()
{
    m_findings.clear();
    if (!m_checking || Ed_PROD_ID->text().trimmed().isEmpty())
        return m_findings;
    const PromotionItem item
        = itemFromTexts(paneTexts(), packRowsAt(CDS_DataSub2), packRowsAt(CDS_DataMQTY));
    // Without the product index the other bills' rows would be read whole at every
    // keystroke's check: the window then checks the item's own values only (F11 and
    // tarn-promo check still look at every bill), and the notice asks for the upgrade.
    SqlQuery query(SQLConnection1);
    m_findings = m_schema.productIndex ? checkItem(query, item, m_schema.itemRowColumn) : checkItemValues(item);
    return m_findings;
}

void TFormTarnPromotion::refreshChecks()
{
    const std::vector<Finding> findings = paneFindings();
    if (findings.empty()) {
        showNotice(schemaNotice());
        return;
    }
    const QString first = findings.size() == 1
        ? findings.front().text
        : QStringLiteral("%1 項: %2").arg(findings.size()).arg(findings.front().text);
    showNotice(QStringLiteral("⚠ ") + first);
    LabelNotice->setToolTip(findingLines(findings));
}

void TFormTarnPromotion::packRowLeft()
{
    if (m_loadingPacks || !SBtnPost->isEnabled())
        return;
    refreshChecks();
}

void TFormTarnPromotion::ActionCheckBillExecute()
{
    const QString bill = Ed_MASTERBILLID->text();
    if (bill.trimmed().isEmpty() || !CDS_PRODLIST->active())
        return;
    const BillCheck check = checkBill(*SQLConnection1, bill, m_schema.itemRowColumn);
    BillFindingsDialog dialog(check, this);
    const bool picked = dialog.exec() == QDialog::Accepted && !dialog.pickedProduct().isEmpty();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
    if (!picked)
        return;
    // A product being entered or edited is left as the list leaves a pending row.
    CDS_PRODLIST->checkBrowseMode();
    CDS_PRODLIST->locate(QStringLiteral("PROD_ID"), dialog.pickedProduct());
    BrowseReset();
}

// ---------------------------------------------------------------------------------------
// History

void TFormTarnPromotion::showHistory(const QString &title, const QString &product, bool filters)
{
    const QString bill = Ed_MASTERBILLID->text();
    if (!recordsHistory()) {
        Prompter::current().message(QStringLiteral("資料庫尚未升級: 請執行 tarn-promo upgrade"));
        return;
    }
    HistoryDialog dialog(title, product, filters,
        [this, bill](const QString &p, const QString &since, int first, int skip) {
            SqlQuery q(SQLConnection1);
            return readHistory(q, bill, p, since, first, skip);
        },
        this);
    dialog.exec();
    // The keyboard back to the window (no window manager may do it).
    activateWindow();
}

void TFormTarnPromotion::ActionItemHistoryExecute()
{
    const QString bill = Ed_MASTERBILLID->text();
    const QString product = Ed_PROD_ID->text().trimmed();
    if (bill.trimmed().isEmpty() || product.isEmpty())
        return;
    showHistory(QStringLiteral("異動紀錄 %1 %2 %3").arg(bill, product, Ed_PROD_NAME->text()),
        product, false);
}

void TFormTarnPromotion::ActionBillHistoryExecute()
{
    const QString bill = Ed_MASTERBILLID->text();
    if (bill.trimmed().isEmpty())
        return;
    showHistory(QStringLiteral("本檔異動紀錄 %1").arg(bill), QString(), true);
}

// ---------------------------------------------------------------------------------------
// Many items at once

bool TFormTarnPromotion::refuseWhileEditing()
{
    if (!CDS_PRODLIST->active() || CDS_PRODLIST->state() == DataSetState::Browse)
        return false;
    Prompter::current().message(QStringLiteral("請先存檔 (F8) 或還原 (F9) 正在輸入的品項..!"));
    return true;
}

void TFormTarnPromotion::showBill(const QString &billId, const QString &start, const QString &end)
{
    MaskEdit1->setText(start);
    MaskEdit2->setText(end);
    Ed_MASTERBILLID->setText(billId);
    CDS_PRODLIST->close();
    CDS_PRODLIST->setCommandText(billProductsCommandText(billId));
    CDS_PRODLIST->open();
    BrowseReset();
    SearchEdit1->setFocus();
}

void TFormTarnPromotion::ActionImportExecute()
{
    if (refuseWhileEditing())
        return;
    ImportRequest request;
    request.billId = Ed_MASTERBILLID->text().trimmed();
    request.periodStart = MaskEdit1->text();
    request.periodEnd = MaskEdit2->text();
    request.withRowMark = m_schema.itemRowColumn;
    if (request.billId.isEmpty()
        && !(isCompleteDate(request.periodStart) && isCompleteDate(request.periodEnd))) {
        Prompter::current().message(QStringLiteral("請先輸入促銷檔期..!"));
        MaskEdit1->setFocus();
        return;
    }
    const QString target = request.billId.isEmpty()
        ? QStringLiteral("%1~%2").arg(request.periodStart, request.periodEnd)
        : request.billId;
    ImportDialog dialog(
        target,
        [&](const std::vector<SheetRow> &rows, const std::optional<ImportMapping> &mapping, bool replace) {
            ImportRequest r = request;
            r.replace = replace;
            return planImport(*SQLConnection1, rows, r, mapping);
        },
        [&](ImportPlan *plan, bool replace) {
            ImportRequest r = request;
            r.replace = replace;
            BatchOptions o = siteBatchOptions(BillPrefix, BillNumberMode, recordsHistory(), "import");
            BatchProgress progress(QStringLiteral("正在寫入 %1 個品項...").arg(plan->items.size()),
                int(plan->items.size()), QApplication::activeModalWidget());
            progress.follow(&o);
            return applyImport(*SQLConnection1, plan, r, o);
        },
        this);
    dialog.exec();
    activateWindow();
    if (dialog.applied())
        showBill(dialog.applied()->billId, dialog.plan().periodStart, dialog.plan().periodEnd);
}

void TFormTarnPromotion::ActionExportExecute()
{
    const QString bill = Ed_MASTERBILLID->text().trimmed();
    if (bill.isEmpty())
        return;
    const QString path = Prompter::current().fileName(true, QStringLiteral("匯出本檔期"),
        bill + QStringLiteral(".xlsx"), QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const std::vector<SheetRow> rows = billExportRows(*SQLConnection1, bill);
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
    const bool rowMark = m_schema.itemRowColumn;
    RollForwardDialog dialog(
        Ed_MASTERBILLID->text().trimmed(),
        [&](RollRequest r) {
            r.withRowMark = rowMark;
            return planRoll(*SQLConnection1, r);
        },
        [&](RollPlan *plan, RollRequest r) {
            r.withRowMark = rowMark;
            BatchOptions o = siteBatchOptions(BillPrefix, BillNumberMode, recordsHistory(), "roll");
            BatchProgress progress(QStringLiteral("正在複製 %1 個品項...").arg(plan->writes.size()),
                int(plan->writes.size()), QApplication::activeModalWidget());
            progress.follow(&o);
            return applyRoll(*SQLConnection1, plan, r, o);
        },
        [&] {
            const auto pick = showLookupOf(
                CDS_PSaleMaster, QStringLiteral("PSALE_MASTER"),
                QStringLiteral(" AND BILL_KIND = 'B' ORDER BY MASTERBILLID "));
            return pick ? pick->value(QStringLiteral("MASTERBILLID")).toString() : QString();
        },
        this);
    dialog.exec();
    activateWindow();
    if (dialog.applied())
        showBill(dialog.applied()->billId, dialog.plan()->periodStart, dialog.plan()->periodEnd);
}
