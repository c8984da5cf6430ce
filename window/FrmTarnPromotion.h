#pragma once

#include "editor/BillWatch.h"
#include "editor/ItemEditor.h"
#include "editor/PromotionData.h"

#include "lookup/LookupPick.h"

#include "window/ChainBoardDialog.h"

#include <functional>

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <optional>
#include <vector>

class Field;
class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class RecordSet;
class TDBGrid;
class TDBSpeedButton;
class TMaskEdit;
class TPanel;
class TSearchEdit;
class TShape;
class TSplitter;

// The promotion maintenance window: period bar, command bar, product browser, bill
// pane, item pane and pack grids. It binds its controls to the editor's data
// (PromotionData) and routes its keys and boxes to the item editor (ItemEditor): each
// handler reads the widgets, calls the editor and shows the result.
//
// Building the window opens SQLConnection1; a failure there leaves the constructor with
// the DbError. The product browser's ClientDataSet1 fills in the background: the window
// is built with its first screen and works while the rest arrives (the browser's footer
// shows how far it is). The creation handler reads the site configuration ("Vantor.dat"
// beside the executable); its errors are reported and the window still opens.
class TFormTarnPromotion : public QWidget
{
    Q_OBJECT
public:
    explicit TFormTarnPromotion(QWidget *parent = nullptr);
    ~TFormTarnPromotion() override;

    // Panes
    TPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel9,
        *Panel10, *Panel11, *Panel12, *Panel13;
    TSplitter *Splitter1, *Splitter2;
    TShape *Shape1;
    QLabel *Label1, *Label2, *Label21;
    // A line of notices in the period bar's free space, right of the period button:
    // what the user should know without a message box (empty and hidden when nothing).
    QLabel *LabelNotice;

    // Period bar
    TMaskEdit *MaskEdit1, *MaskEdit2;
    QToolButton *SpeedButton1;

    // Command bar
    QToolButton *SBtnInsert, *SBtnDelete, *SBtnEdit, *SBtnPost, *SBtnCancel;
    TDBSpeedButton *dbSBtnFirst, *dbSBtnPrior, *dbSBtnNext, *dbSBtnLast;
    QToolButton *SpeedButton4, *SpeedButton5, *SpeedButtonN;

    // Product browser
    TDBGrid *DBGrid4;
    TSearchEdit *SearchEdit1;
    // While the list fills: how far it is ("商品 420,000 / 1,000,000"), a sort that waits
    // for the whole list, a search that waits; why the list stopped short. Hidden once
    // the list is whole.
    QLabel *LabelBrowserFill = nullptr;

    // Bill pane
    QLineEdit *Ed_MASTERBILLID;
    TDBGrid *DBGrid1;

    // Item pane
    QLineEdit *Ed_PROD_ID, *Ed_PROD_BARCODE, *Ed_PROD_ID2, *Ed_PROD_NAME, *Ed_PROD_SCALE,
        *Ed_SALE_PRICE, *Ed_PSALE_PRICE, *Ed_PRICE, *Ed_VIP_PRICE, *Ed_VIPPRICE, *Ed_STD_COST,
        *Ed_NEW_COST, *Ed_LIMIT_QTY, *Ed_SEC_DIS, *Ed_Note, *Ed_STOP_SALE, *Ed_Providerid,
        *Ed_ProviderName;
    TMaskEdit *MaskEdit3, *MaskEdit4;
    QToolButton *SpeedButton2;

    // Pack pane
    TDBGrid *DBGrid2, *DBGrid3;

    // Commands and the query menu
    QAction *ActionF1, *ActionF2, *Action1, *ActionF5, *ActionF6, *ActionF7, *ActionF8, *ActionF9;
    QMenu *PopupMenu1;
    QAction *N1, *N2;
    // The checks of the open bill (F11, and an item of the query menu).
    QAction *ActionCheckBill;
    // The history of the item in the pane (F12) and of the bill (Shift+F12).
    QAction *ActionItemHistory, *ActionBillHistory;
    QAction *ActionImport, *ActionExport, *ActionRollForward;
    // The promotions on a calendar (Ctrl+L) and the pane's product over time (Ctrl+T).
    QAction *ActionCalendar, *ActionTimeline;
    // The shelf's work of a day (Ctrl+J), and its summary in the notice line.
    QAction *ActionShelfWork = nullptr;
    QString m_shelfNotice;
    QDate m_shelfNoticeDay;
    QAction *ActionStopBill, *ActionResumeBill;
    // "門市配送" at head office (Ctrl+D): the board of the open bill, its audience, delivery.
    QAction *ActionChainBoard = nullptr;
    // "總部" beside the bill number while the open bill is head office's (at a store).
    QLabel *LabelHeadOffice = nullptr;

    // The session: the window's data and its item editor.
    PromotionData &data() const { return *m_data; }
    ItemEditor &editor() const { return *m_editor; }
    // The window's width at the last resize (0: none recorded).
    quint16 lastFormWidth() const { return m_lastFormWidth; }

    // Window-wide handlers
    void FormCreate();
    void FormShow();
    void FormResize();
    // A character seen before the focused control; set to 0 to swallow it.
    void FormKeyPress(QChar &key);
    void SpeedButtonNClick();
    void SpeedButton4MouseMove(const QPoint &globalPos);

    // Commands
    void ActionF1Execute();
    void ActionF2Execute();
    void Action1Execute();
    void ActionF5Execute();
    void ActionF6Execute();
    void ActionF7Execute();
    void ActionF8Execute();
    void ActionF9Execute();

    // Period bar and query menu
    void SpeedButton1Click();
    // Key-down handlers: set key to 0 to swallow the key.
    void MaskEdit2KeyDown(int &key, Qt::KeyboardModifiers shift);
    void N1Click();
    void N2Click();
    void pickPeriod(RecordSet *dataSet, const QString &table);
    // The lookup dialog over dataSet (a query of table, tail after its condition);
    // the row the user picked, if any.
    std::optional<LookupPick> showLookupOf(
        RecordSet *dataSet, const QString &table, const QString &tail);

    // Item pane and pack grids, kept in step with the bill's product list
    // Loads the list's current item into the pane and both grids (the stored item read
    // once) and shows it.
    void LoadItemPane();
    // The buttons as the mode says, Ed_PROD_ID disabled, the focus off the pane.
    void BrowseReset();
    static bool IsNumberText(const QString &text);

    // Item pane
    void Ed_PROD_IDKeyDown(int &key, Qt::KeyboardModifiers shift);
    void Ed_PROD_IDDblClick();
    // The product number box is about to take the focus; a SilentAbort refuses it.
    void Ed_PROD_IDEnter();
    void Ed_PRICEExit();
    void Ed_VIPPRICEExit();
    void Ed_NEW_COSTExit();
    void Ed_LIMIT_QTYExit();
    void Ed_ProvideridExit();
    void Ed_ProvideridDblClick();
    void SpeedButton2Click();
    // Enter in Ed_PROD_ID: the product by number, barcode or second code; false when
    // none was found.
    bool searchProduct();

    // Grids
    void DBGrid2KeyPress(TDBGrid *grid, QChar &key); // both pack grids
    void DBGrid4TitleClick(int column);
    void DBGrid4DblClick();
    // The product browser while it fills (FrmTarnPromotionBrowser)
    void showBrowserFill();
    void BrowserFillEnded();

    // Record-set events
    void ClientDataSet1AfterOpen(RecordSet &dataSet);
    // The list's current item was loaded (after an open, a move, a save or a cancel).
    void CDS_PRODLISTAfterOpen();

    // Another workstation changed the open bill: reloaded while browsing, and said in the
    // notice line.
    void BillChangedElsewhere();

    // Shows text in LabelNotice (hidden when empty), toolTip as its tool tip (the text
    // when empty).
    void showNotice(const QString &text, const QString &toolTip = {});

    // Checks
    // The boxes of the pane show the editor's pane.
    void showPane(const ItemPane &pane);
    // The box of the item pane that shows a text of the pane (nullptr for none).
    QLineEdit *boxOf(QString ItemPaneTexts::*field) const;
    // The editor checks the pane as typed; the notice shows what it found.
    void refreshChecks();
    // A pack grid row was committed while entering or editing.
    void packRowLeft();
    // A buy-N row the editor refused: the user is told why.
    void showRefusal(ItemEditor::Refusal refusal);
    // Lists every finding of the open bill; a picked row moves the bill's list to it.
    void ActionCheckBillExecute();
    // The changes of the item in the pane, and of the whole bill, newest first.
    void ActionItemHistoryExecute();
    void ActionBillHistoryExecute();
    // A buyer's sheet into the open bill (or the period's), with a preview first.
    void ActionImportExecute();
    // The open bill as a sheet the import reads back.
    void ActionExportExecute();
    // The open bill (or one picked) copied to a new period, with a preview first; the
    // window then shows the new period.
    void ActionRollForwardExecute();
    // "促銷行事曆" from the period bar's month; Enter on a bill shows its period.
    void ActionCalendarExecute();
    // "商品促銷歷程" of the pane's product.
    void ActionTimelineExecute();
    // The board, audience and delivery of the open bill, from head office.
    void ActionChainBoardExecute();
    // What the "門市配送" dialog runs for the open bill: the same functions as tarn-promo's
    // publish, deliver and stores.
    ChainBoardWork chainBoardWork() const;
    // Every running item of the open bill stopped, or every stopped one resumed, as one
    // change, after a confirmation naming how many (default No).
    void ActionStopBillExecute() { stopOrResumeBill(true); }
    void ActionResumeBillExecute() { stopOrResumeBill(false); }
    // Refuses (with a message) while an item is being entered or edited: true then.
    bool refuseWhileEditing();
    // Shows the bill of that period in the period bar and its product list.
    void showBill(const QString &billId, const QString &start, const QString &end);

    // The titles of the pack grids' columns (on show and after each load).
    void applyPackGridTitles();
    // Scales every control, the fonts and the grid column widths by m / d.
    void scaleBy(int m, int d);
    // The window's width as the resize rule takes it: the width of its area inside any
    // frame that the window system draws around it.
    int formWidth() const;
    // A command that is enabled and has nothing to run is disabled, and the buttons
    // follow the editor's mode (at every idle moment).
    void updateCommands();
    // Every control built from the layout, parents before children.
    const std::vector<QWidget *> &layoutControls() const { return m_controls; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    template<typename T> void bind(T *&member, const char *name);
    void buildControls();
    void buildCommands();
    // The calendar's and the timeline's actions in the query menu (FrmTarnPromotionCalendar).
    void buildCalendarCommands();
    // "標籤工作" in the query menu, the day's summary (FrmTarnPromotionShelf).
    void buildShelfCommands();
    void showShelfSummary();
    void ActionShelfWorkExecute();
    void bindControls();
    void setUpControls();
    void setUpGrids();
    void wireHandlers();
    // Every box of the period bar and the item pane writes what is typed into the
    // editor's pane.
    void bindPane();
    // The item pane's boxes and the texts of pane they show, one table for binding and
    // showing.
    std::vector<std::pair<QLineEdit *, QString *>> paneBoxes(ItemPane &pane) const;
    void alignAll();
    void buildNotice();
    void buildBrowserFill();
    // The browser ordered by field (the title click's sort).
    void sortBrowser(const QString &field);
    void centreOnScreen();
    bool keyDown(QWidget *control, QKeyEvent *event);
    void focusEntered(QWidget *control, Qt::FocusReason reason);
    void focusLeft(QWidget *control);
    void checkNumberBox(QLineEdit *box);
    // The command buttons as the editor's mode says.
    void showMode();
    // The history dialog over the open bill's changes (of product, or narrowed by filters).
    void showHistory(const QString &title, const QString &product, bool filters);
    // A question about the shown item (F6, resume), asked on the item as it is now.
    bool confirmOnShown(const QString &question);
    // A change of the history taken back: its preview, then "還原(A)"; the bill shown
    // again once written (true then). Refused while an item is entered or edited.
    bool undoChange(qint64 change);
    void stopOrResumeBill(bool stop);
    // The chain (FrmTarnPromotionChain): "門市配送" in the query menu; the title naming
    // head office or a store; at a store, a head-office bill marked, its price boxes
    // greyed, and what its local rule refuses said before the engine refuses it.
    void buildChainCommands();
    void applyChain();
    void showHeadOfficeMark();
    // Refuses (with the reason) a change of the open bill that head office keeps: a stop
    // or resume (stopOrResume) by its local rule, anything else always. True then.
    bool refuseHeadOffice(bool stopOrResume);
    // Who is working, and the commands the role may not run greyed out
    // (FrmTarnPromotionAccess).
    void applyAccess();

    std::unique_ptr<PromotionData> m_data;
    std::unique_ptr<ItemEditor> m_editor;
    std::unique_ptr<BillWatch> m_billWatch;

    QHash<QString, QObject *> m_named; // layout controls and commands by member name
    std::vector<QWidget *> m_controls; // layout controls, parents first
    QHash<QString, QHash<int, int>> m_columnWidths; // grid -> column -> explicit pixels
    struct CommandHandler
    {
        QAction *action;
        void (TFormTarnPromotion::*execute)();
    };
    std::vector<CommandHandler> m_commands;
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_entered; // the control that last received the focus
    bool m_shownOnce = false;
    quint16 m_lastFormWidth = 0;
    QString m_priceOnEnter; // Ed_PRICE's text when it last took the focus
    bool m_destroying = false;
    // A title clicked while the browser filled: the list is sorted by it once whole.
    QString m_browserSortPending;
};

extern TFormTarnPromotion *FormTarnPromotion;
