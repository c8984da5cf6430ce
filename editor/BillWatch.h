#pragma once

#include "store/ChangeEvents.h"
#include "item/DatabaseCapabilities.h"

#include "db/ConnectionParams.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ChangeFollower;

// Follows the changes that other programs commit to the window's open bill, as they
// happen (ChangeFollower), on the window's thread: changes this process made are not
// news. Only where changes can be followed (ChangeFollower::refusal): on a database file
// the embedded engine opened, nobody else can change it.
class BillWatch : public QObject
{
    Q_OBJECT
public:
    explicit BillWatch(QObject *parent = nullptr);
    ~BillWatch() override;

    // Follows billId ("" stops following); a bill followed already is left as it is.
    // False when it cannot be followed (see above, or a "" bill) or the server could not
    // be reached (lost() tells why).
    bool follow(
        const ConnectionParams &params, const DatabaseCapabilities &can, const QString &billId);
    void stop();
    const QString &billId() const { return m_billId; }
    bool following() const { return m_follower != nullptr; }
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
    std::unique_ptr<ChangeFollower> m_follower;
    std::vector<ChangeSummary> m_changes;
};
