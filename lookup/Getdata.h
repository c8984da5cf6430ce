#pragma once

#include "lookup/LookupPick.h"
#include "lookup/LookupRequest.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DataSetProvider;
class DataSource;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RecordSet;
class SqlQuery;
class TDBSpeedButton;
class TLookupGrid;
class TRadioGroup;

// The query-and-pick dialog: searches the caller's table by one of its columns (LIKE,
// exact, prefix or contains) and lets the user pick a row of the result. Its search
// settings are remembered in "Search.ini": read when it is made, written whenever it
// closes.
class TFrmgetdata : public QDialog
{
    Q_OBJECT
public:
    // Reads "Search.ini"; the request's connection is given to SQLDataSet1.
    explicit TFrmgetdata(const LookupRequest &request, QWidget *parent = nullptr);
    ~TFrmgetdata() override;

    // Shows a fresh dialog for request modally; the confirmed row, nothing when the
    // dialog was closed any other way. The dialog is gone when this returns.
    static std::optional<LookupPick> run(const LookupRequest &request);

    // The row confirmed (OK, Alt+Y, Enter in the grid) since the dialog was last shown;
    // nothing once it has closed any other way.
    const std::optional<LookupPick> &picked() const { return m_pick; }

    // From the request.
    DataSource *LookupSource = nullptr; // pointed at what the grid shows
    RecordSet *LookupDataSet = nullptr; // the template
    QString LookupTable; // written after FROM
    QString LookupTail; // the statement's last line, beginning with a blank

    // The search: CDS_Query (packets of 1000 rows) through DataSetProvider1 over
    // SQLDataSet1, on the request's connection.
    SqlQuery *SQLDataSet1;
    DataSetProvider *DataSetProvider1;
    RecordSet *CDS_Query;

    QWidget *Panel1; // top panel
    QWidget *Panel2; // bottom panel
    QLabel *Label1;
    QComboBox *ComboBox1; // display names of the fields
    QComboBox *ComboBox2; // hidden: the field names at the same positions
    TRadioGroup *RadioGroup1;
    QLineEdit *Edit1;
    TDBSpeedButton *dbSBtnFirst;
    TDBSpeedButton *dbSBtnPrior;
    TDBSpeedButton *dbSBtnNext;
    TDBSpeedButton *dbSBtnLast;
    QToolButton *SpeedButton1; // "開始尋找"
    QToolButton *SpeedButton2; // "條件重設"
    QPushButton *BTCMDOK;
    QPushButton *BDCMDNOT;
    TLookupGrid *DBGrid1;

    // The position chosen in the field list: the entry whose text the box shows, -1
    // when its text matches no entry.
    int chosenFieldPosition() const;
    // The statement of the last search, as sent.
    QString lastStatement() const { return m_lastStatement; }
    // The pattern of its "like :SEARCH": the typed text, with "%" after it (prefix) or
    // around it (contains).
    QString searchPattern() const { return m_searchPattern; }
    // The field position read from "Search.ini", applied when the dialog is shown.
    int savedFieldPosition() const { return m_savedPosition; }

    // Handlers
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BTCMDOKClick();
    void BDCMDNOTClick();
    void ComboBox1KeyDown(int &key, Qt::KeyboardModifiers shift);
    void Edit1KeyDown(int &key, Qt::KeyboardModifiers shift);
    void RadioGroup1Exit();
    void DBGrid1KeyDown(int &key, Qt::KeyboardModifiers shift);
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void restoreTitles();
    void centreOnDesktop();

    std::unique_ptr<SqlQuery> m_query;
    std::unique_ptr<DataSetProvider> m_provider;
    std::unique_ptr<RecordSet> m_result;
    QStringList m_statementLines;
    QString m_lastStatement;
    QString m_searchPattern;
    int m_savedPosition = 0;
    bool m_activated = false;
    bool m_closed = false;
    std::optional<LookupPick> m_pick;
};
