/*
 * Drives delivery of one bill to chain stores: it reads a board of store states, publishes an
 * audience and local rule, and delivers to stores with a cancel option. Board reads and deliveries
 * run in a worker thread through runOff. The worker writes m_boardRead, m_lines and m_error, and
 * runOff's done callback reads them on the dialog's thread after the thread has finished. m_cancel
 * is set from the dialog's thread and polled by the delivery. A model reset reselects the store
 * that was shown before. Publishing runs directly on the dialog's thread.
 */
#include "window/ChainBoardDialog.h"

#include "window/ColouredRowDelegate.h"

#include "chain/ChainRefusal.h"

#include "db/DbError.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {

// An item of the audience list: all stores, a group or a store.
constexpr int KindRole = Qt::UserRole;
// Each audience item carries its kind in KindRole ("A" for all stores, "G" for a group, "S" for a
// store) and the group name or store code in NameRole.
constexpr int NameRole = Qt::UserRole + 1;

// Runs job and returns an empty string on success. ChainRefusal, DbError and std::exception are
// turned into their message text, and any other exception propagates.
QString failureText(const std::function<void()> &job)
{
    try {
        job();
    } catch (const ChainRefusal &e) {
        return e.message();
    } catch (const DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

} // namespace

ChainBoardDialog::ChainBoardDialog(ChainBoardWork work, QWidget *parent)
    : QDialog(parent)
    , m_work(std::move(work))
{
    setWindowTitle(QStringLiteral("門市配送 %1").arg(m_work.billId));
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(64);
    readButton = new QPushButton(QStringLiteral("讀取看板(&R)"), this);
    versionLabel = new QLabel(this);

    boardView = new QTableView(this);
    boardView->setModel(&m_model);
    boardView->setSelectionBehavior(QAbstractItemView::SelectRows);
    boardView->setSelectionMode(QAbstractItemView::SingleSelection);
    boardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    boardView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    boardView->verticalHeader()->hide();
    boardView->horizontalHeader()->setStretchLastSection(true);
    boardView->setWordWrap(false);
    // The selected store keeps its state's colour, a shade darker.
    boardView->setItemDelegate(new ColouredRowDelegate(boardView));
    // Each board read: the columns as wide as their texts (a time is not wrapped or cut),
    // and the store shown before still shown, as it now stands (the first at first).
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        // After each model reset, the columns are resized and the row whose store code matches
        // m_shownStore is reselected. If that store is gone, row 0 is used, and with no rows
        // showStore(-1) clears the detail.
        boardView->resizeColumnsToContents();
        int row = 0;
        for (int i = 0; i < m_model.rowCount(); ++i)
            if (m_model.board().stores[size_t(i)].store.code == m_shownStore)
                row = i;
        if (m_model.rowCount() > 0)
            boardView->selectRow(row);
        showStore(m_model.rowCount() > 0 ? row : -1);
    });
    storeDetail = new QPlainTextEdit(this);
    storeDetail->setReadOnly(true);
    storeDetail->setMaximumHeight(110);

    audienceList = new QListWidget(this);
    auto addChoice = [this](const QString &text, QChar kind, const QString &name) {
        auto *item = new QListWidgetItem(text, audienceList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(KindRole, QString(kind));
        item->setData(NameRole, name);
    };
    addChoice(QStringLiteral("全部門市"), QLatin1Char('A'), {});
    // Groups are collected from every store, without duplicates, and sorted. Stores follow the
    // order of m_work.stores.
    QStringList groups;
    for (const ChainStore &s : m_work.stores)
        for (const QString &g : s.groups)
            if (!groups.contains(g))
                groups << g;
    groups.sort();
    for (const QString &g : groups)
        addChoice(QStringLiteral("群組 %1").arg(g), QLatin1Char('G'), g);
    for (const ChainStore &s : m_work.stores)
        addChoice(QStringLiteral("%1 %2").arg(s.code, s.name), QLatin1Char('S'), s.code);
    localRule = new QComboBox(this);
    localRule->addItem(QStringLiteral("門市可停售/回復"), localRuleText(LocalRule::Stop));
    localRule->addItem(QStringLiteral("門市不可變更"), localRuleText(LocalRule::None));
    // The index matches the order of the two items above: Stop is index 0 and everything else is
    // index 1.
    localRule->setCurrentIndex(m_work.localRule == LocalRule::Stop ? 0 : 1);
    publishButton = new QPushButton(QStringLiteral("發佈(&P)"), this);
    // The stored audience is checked before any signal is connected.
    checkAudience(m_work.audience);

    progress = new QProgressBar(this);
    progress->setRange(0, 1);
    progress->setValue(0);
    deliverButton = new QPushButton(QStringLiteral("配送(&D)"), this);
    cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancelButton->setEnabled(false);
    closeButton = new QPushButton(QStringLiteral("關閉"), this);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("配送人員密碼"), this));
    top->addWidget(password, 1);
    top->addWidget(readButton);
    top->addWidget(versionLabel);
    auto *audienceBox = new QVBoxLayout;
    audienceBox->addWidget(new QLabel(QStringLiteral("對象 (群組與門市)"), this));
    audienceBox->addWidget(audienceList, 1);
    audienceBox->addWidget(localRule);
    audienceBox->addWidget(publishButton);
    auto *boardBox = new QVBoxLayout;
    boardBox->addWidget(boardView, 1);
    boardBox->addWidget(storeDetail);
    auto *middle = new QHBoxLayout;
    middle->addLayout(boardBox, 3);
    middle->addLayout(audienceBox, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(progress, 1);
    bottom->addWidget(deliverButton);
    bottom->addWidget(cancelButton);
    bottom->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(statusLabel);
    layout->addLayout(bottom);
    resize(820, 460);

    connect(readButton, &QPushButton::clicked, this, &ChainBoardDialog::readBoard);
    connect(password, &QLineEdit::returnPressed, this, &ChainBoardDialog::readBoard);
    connect(publishButton, &QPushButton::clicked, this, &ChainBoardDialog::publishAudience);
    connect(deliverButton, &QPushButton::clicked, this, &ChainBoardDialog::deliver);
    connect(cancelButton, &QPushButton::clicked, this, &ChainBoardDialog::cancelDelivery);
    connect(closeButton, &QPushButton::clicked, this, &ChainBoardDialog::reject);
    connect(boardView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) { showStore(current.row()); });
    connect(boardView, &QTableView::activated, this,
        [this](const QModelIndex &index) { showStore(index.row()); });
    // A version of 0 or below is shown as unpublished.
    versionLabel->setText(m_work.version > 0 ? QStringLiteral("版本 %1").arg(m_work.version)
                                             : QStringLiteral("未發佈"));
    password->setFocus();
}

ChainBoardDialog::~ChainBoardDialog()
{
    // Raising the cancel flag and waiting for the worker ensures that job lambdas capturing this
    // finish before the dialog is destroyed.
    m_cancel = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    password->clear();
}

QString ChainBoardDialog::status() const
{
    return statusLabel->text();
}

void ChainBoardDialog::setStatus(const QString &text)
{
    statusLabel->setText(text);
}

void ChainBoardDialog::setBusy(bool on)
{
    // While work runs, every input is disabled and only Cancel is enabled. setBusy(false) reverses
    // this.
    for (QWidget *w : std::initializer_list<QWidget *> {
             readButton, publishButton, deliverButton, password, audienceList, localRule })
        w->setEnabled(!on);
    cancelButton->setEnabled(on);
}

void ChainBoardDialog::runOff(std::function<void()> job, std::function<void()> done)
{
    setBusy(true);
    m_error.clear();
    // m_error is written on the worker thread and read only in the finished handler, after the
    // thread has ended.
    m_thread = QThread::create([this, job = std::move(job)] { m_error = failureText(job); });
    // The handler runs on the dialog's thread. It clears m_thread before done(), so busy() is
    // already false inside done. If reject arrived during the work, the dialog closes after done()
    // has run.
    connect(m_thread, &QThread::finished, this, [this, done = std::move(done)] {
        m_thread->deleteLater();
        m_thread = nullptr;
        setBusy(false);
        done();
        if (m_closeWhenDone)
            QDialog::reject();
    });
    m_thread->start();
}

bool ChainBoardDialog::passwordTyped()
{
    // With an empty password, no work starts: the status asks for the password and focus moves to
    // its field.
    if (!password->text().isEmpty())
        return true;
    setStatus(QStringLiteral("請輸入配送人員的密碼"));
    password->setFocus();
    return false;
}

void ChainBoardDialog::readBoard()
{
    if (busy())
        return;
    if (!passwordTyped())
        return;
    setStatus(QStringLiteral("讀取各門市..."));
    const QString typed = password->text();
    // The board is read into m_boardRead on the worker. The model is updated only in done, on the
    // dialog's thread, and only when there was no error.
    runOff([this, typed] { m_boardRead = m_work.board(typed); },
        [this] {
            if (!m_error.isEmpty()) {
                setStatus(m_error);
                return;
            }
            m_model.setBoard(std::move(m_boardRead), m_work.billId);
            setStatus(QStringLiteral("看板 %1").arg(m_model.board().date));
        });
}

Audience ChainBoardDialog::checkedAudience() const
{
    Audience audience;
    for (int i = 0; i < audienceList->count(); ++i) {
        const QListWidgetItem *item = audienceList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString kind = item->data(KindRole).toString();
        if (kind == QLatin1String("A"))
            audience.all = true;
        else if (kind == QLatin1String("G"))
            audience.groups << item->data(NameRole).toString();
        else
            audience.stores << item->data(NameRole).toString();
    }
    return audience;
}

void ChainBoardDialog::checkAudience(const Audience &audience)
{
    for (int i = 0; i < audienceList->count(); ++i) {
        QListWidgetItem *item = audienceList->item(i);
        const QString kind = item->data(KindRole).toString();
        const QString name = item->data(NameRole).toString();
        const bool on = kind == QLatin1String("A") ? audience.all
            : kind == QLatin1String("G")           ? audience.groups.contains(name)
                                                   : audience.stores.contains(name);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void ChainBoardDialog::publishAudience()
{
    if (busy())
        return;
    const Audience audience = checkedAudience();
    // Checking "all stores" together with any group or store is refused before anything is
    // published.
    if (audience.all && (!audience.groups.isEmpty() || !audience.stores.isEmpty())) {
        setStatus(QStringLiteral("「全部門市」不與群組或門市並用"));
        return;
    }
    const LocalRule rule
        = localRuleOf(localRule->currentData().toString()).value_or(LocalRule::Stop);
    PublishResult result;
    // Publishing runs synchronously on this thread. On failure, the version and the label stay as
    // they were.
    if (const QString failed = failureText([&] { result = m_work.publish(audience, rule); });
        !failed.isEmpty()) {
        setStatus(failed);
        return;
    }
    m_work.version = result.version;
    versionLabel->setText(QStringLiteral("版本 %1").arg(result.version));
    setStatus(QStringLiteral("已發佈 版本 %1%2, 門市: %3")
                  .arg(result.version)
                  .arg(result.made ? QString() : QStringLiteral(" (未變)"))
                  .arg(result.stores.join(QLatin1Char(','))));
}

void ChainBoardDialog::deliver()
{
    if (busy())
        return;
    if (!passwordTyped())
        return;
    m_cancel = false;
    m_lines.clear();
    // A range of 0..0 shows a busy indicator until the worker posts the count that is due.
    progress->setRange(0, 0); // until the work due is counted
    progress->setValue(0);
    setStatus(QStringLiteral("配送中..."));
    DeliveryOptions options;
    options.password = password->text();
    options.jobs = 1;
    // The delivery polls this flag, so Cancel takes effect between stores.
    options.cancelled = [this] { return m_cancel.load(); };
    options.progress = [this](const DeliveryLine &line) {
        // The callback can run on the worker thread, so the widget update is queued to the
        // dialog's thread.
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                // The step is capped at the maximum, so extra lines cannot push the value past the
                // range.
                progress->setValue(std::min(progress->maximum(), progress->value() + 1));
                setStatus(QStringLiteral("%1 %2 版本 %3: %4")
                              .arg(line.store, line.bill)
                              .arg(line.version)
                              .arg(deliveryStateKey(line.state)));
            },
            Qt::QueuedConnection);
    };
    runOff(
        [this, options] {
            const int due = m_work.due();
            // The range is at least 1, because a due count of 0 would give 0..0 and bring back the
            // busy indicator.
            QMetaObject::invokeMethod(
                this, [this, due] { progress->setRange(0, std::max(due, 1)); },
                Qt::QueuedConnection);
            m_lines = m_work.deliver(options);
            // After a cancel, the board is not reread, and done leaves the model unchanged.
            if (!m_cancel)
                m_boardRead = m_work.board(options.password);
        },
        [this] {
            if (!m_error.isEmpty()) {
                progress->setRange(0, 1);
                setStatus(m_error);
                return;
            }
            // Lines still Pending are counted as pending. Every other state counts as done.
            int done = 0, pending = 0;
            for (const DeliveryLine &l : m_lines) {
                if (l.state == DeliveryLine::State::Pending)
                    ++pending;
                else
                    ++done;
            }
            // The bar ends full at the number of lines returned, with a minimum range of 1 when no
            // lines come back.
            progress->setRange(0, std::max(int(m_lines.size()), 1));
            progress->setValue(int(m_lines.size()));
            QString text = m_lines.empty()
                ? QStringLiteral("沒有待配送")
                : QStringLiteral("配送完成 %1, 待配送 %2").arg(done).arg(pending);
            if (m_cancel)
                text += QStringLiteral(" (已取消: 其餘門市未配送)");
            setStatus(text);
            if (!m_cancel)
                m_model.setBoard(std::move(m_boardRead), m_work.billId);
        });
}

void ChainBoardDialog::cancelDelivery()
{
    // Only the flag is set here. The store in progress finishes, and the finished handler reports
    // the result.
    m_cancel = true;
    setStatus(QStringLiteral("取消中: 進行中的門市完成後停止..."));
}

void ChainBoardDialog::showStore(int row)
{
    // An out-of-range row, such as -1, clears both m_shownStore and the detail text.
    const bool valid = row >= 0 && row < m_model.rowCount();
    m_shownStore = valid ? m_model.board().stores[size_t(row)].store.code : QString();
    storeDetail->setPlainText(valid ? m_model.detail(row) : QString());
}

void ChainBoardDialog::reject()
{
    // A close request while work runs (Close, Escape or the window's close button) only cancels.
    // The dialog closes once the worker ends, because m_closeWhenDone is checked in runOff's
    // handler.
    if (busy()) {
        // Stops between stores; closes once the store in flight is whole.
        m_closeWhenDone = true;
        cancelDelivery();
        return;
    }
    // The password field is cleared before the dialog closes.
    password->clear();
    QDialog::reject();
}
