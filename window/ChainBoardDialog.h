#pragma once

#include "window/ChainBoardModel.h"

#include "chain/BillVersions.h"
#include "chain/ChainBoard.h"
#include "chain/ChainDelivery.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;

// "門市配送" at head office: the board of the open bill (a row per store, its state in
// colour; a store's line shows its reason, local stops and shelf counts), the bill's
// audience by groups and stores with its local rule ("發佈"), and "配送" delivering with a
// progress bar and "取消", which stops between stores (a store in flight finishes its
// own transaction or rolls it back: every store stays whole).
//
// The dialog is handed the work (the same domain functions tarn-promo's publish, deliver
// and stores run) and only shows what it returns. The board and the delivery run off the
// window's thread, each on connections of its own; the delivery person's password is
// typed here and never stored.
struct ChainBoardWork
{
    QString billId;
    std::vector<ChainStore> stores; // every store, for the audience
    Audience audience; // as published (empty: not yet)
    LocalRule localRule = LocalRule::Stop;
    int version = 0; // the latest version (0: none)
    // On the window's thread.
    std::function<PublishResult(const Audience &, LocalRule)> publish;
    // Off the window's thread.
    std::function<ChainBoard(const QString &password)> board;
    // How many deliveries are due now (after making the versions due).
    std::function<int()> due;
    std::function<std::vector<DeliveryLine>(const DeliveryOptions &)> deliver;
};

class ChainBoardDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChainBoardDialog(ChainBoardWork work, QWidget *parent = nullptr);
    ~ChainBoardDialog() override;

    ChainBoardModel &model() { return m_model; }
    // A board read or a delivery is running.
    bool busy() const { return m_thread != nullptr; }
    // Whether the delivery person's password is typed; if not, says so and goes there.
    bool passwordTyped();
    // What the status line says (the last error, or how the delivery ended).
    QString status() const;

    // The handlers.
    void readBoard();
    void publishAudience();
    void deliver();
    void cancelDelivery();
    void showStore(int row);
    // The audience as checked.
    Audience checkedAudience() const;
    // Checks the audience's groups and stores in the list.
    void checkAudience(const Audience &audience);

    QLineEdit *password;
    QListWidget *audienceList;
    QComboBox *localRule;
    QPushButton *readButton, *publishButton, *deliverButton, *cancelButton, *closeButton;
    QTableView *boardView;
    QPlainTextEdit *storeDetail;
    QProgressBar *progress;
    QLabel *versionLabel, *statusLabel;

protected:
    void reject() override;

private:
    // Runs job off the window's thread; done on the window's thread when it ends.
    void runOff(std::function<void()> job, std::function<void()> done);
    void setBusy(bool on);
    void setStatus(const QString &text);

    ChainBoardWork m_work;
    ChainBoardModel m_model;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancel { false };
    bool m_closeWhenDone = false;
    QString m_shownStore; // the store whose line the detail shows
    // Results of the job off the thread, read once it ended.
    ChainBoard m_boardRead;
    std::vector<DeliveryLine> m_lines;
    QString m_error;
};
