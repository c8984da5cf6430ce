#pragma once

#include "promo/ChangeEvents.h"

#include "db/ConnectionParams.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class EventWatch;
class SqlConnection;

// Follows the changes that other programs commit to one bill, as they happen: the bill's
// event (postBillChange) wakes it, and the history says what changed, who and when.
// Changes this process made are not news. Only a bill on a database server that keeps
// the history is followed: on a database file the embedded engine opened, nobody else
// can change it.
class BillWatch : public QObject
{
    Q_OBJECT
public:
    explicit BillWatch(QObject *parent = nullptr);
    ~BillWatch() override;

    // Follows billId ("" stops following); a bill followed already is left as it is.
    // False when it cannot be followed (not on a server, no history, "" bill) or the
    // server could not be reached (lost() tells why).
    bool follow(const ConnectionParams &params, bool recordsHistory, const QString &billId);
    void stop();
    const QString &billId() const { return m_billId; }
    bool following() const { return m_watch != nullptr; }
    // The changes of the last changedElsewhere().
    const std::vector<ChangeSummary> &changes() const { return m_changes; }

    // The notice line's words for changes: "其他工作站已修改本檔期: 1022, 1045 …", and its
    // tool tip (one line per change: product, kind, who, workstation, when).
    static QString noticeText(const std::vector<ChangeSummary> &changes);
    static QString noticeToolTip(const std::vector<ChangeSummary> &changes);

signals:
    // Another program committed changes to the bill (changes()).
    void changedElsewhere();
    // The event connection was lost (said once) or came back.
    void lost(const QString &error);
    void restored();

private:
    void posted();

    QString m_billId;
    // What follow() was last asked: asked again, it does nothing.
    QString m_askedBill;
    QString m_askedDatabase;
    std::unique_ptr<SqlConnection> m_connection;
    std::unique_ptr<EventWatch> m_watch;
    ChangeReader m_reader;
    std::vector<ChangeSummary> m_changes;
};
