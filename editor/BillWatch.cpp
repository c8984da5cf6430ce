/*
 * Wraps a ChangeFollower for one bill and moves its callbacks onto this object's thread. follow()
 * restarts the follower only when the bill or database differs from the last request. Each post
 * from the follower makes posted() read the new changes and announce them with changedElsewhere(),
 * while read failures are sent out as lost(). The static helpers format changes for the notice
 * line and its tool tip.
 */
#include "editor/BillWatch.h"

#include "changes/ChangeFollower.h"

#include "db/DbError.h"

#include <QMetaObject>

BillWatch::BillWatch(QObject *parent)
    : QObject(parent)
{ }

BillWatch::~BillWatch()
{
    stop();
}

bool BillWatch::follow(
    const ConnectionParams &params, const DatabaseCapabilities &can, const QString &billId)
{
    const QString bill = billId.trimmed();
    // Asked at every load of an item: only another bill (or database) does anything.
    if (bill == m_askedBill && params.database == m_askedDatabase)
        return m_follower != nullptr;
    stop();
    m_askedBill = bill;
    m_askedDatabase = params.database;
    if (bill.isEmpty() || !ChangeFollower::refusal(can).isEmpty())
        return false;
    EventWatch::Callbacks callbacks;
    // The watch's thread hands everything to this object's thread.
    callbacks.posted = [this] {
        QMetaObject::invokeMethod(
            this, [this] { posted(); }, Qt::QueuedConnection);
    };
    callbacks.lost = [this](const QString &error) {
        QMetaObject::invokeMethod(
            this, [this, error] { emit lost(error); }, Qt::QueuedConnection);
    };
    callbacks.restored = [this] {
        QMetaObject::invokeMethod(
            this, [this] { emit restored(); }, Qt::QueuedConnection);
    };
    try {
        m_follower = std::make_unique<ChangeFollower>(params, bill, std::move(callbacks));
    } catch (const DbError &e) {
        m_follower.reset();
        emit lost(e.message());
        return false;
    }
    m_billId = bill;
    return true;
}

void BillWatch::stop()
{
    m_askedBill.clear();
    m_askedDatabase.clear();
    m_follower.reset();
    m_billId.clear();
    m_changes.clear();
}

void BillWatch::posted()
{
    if (!m_follower)
        return;
    std::vector<ChangeSummary> news;
    try {
        // A connection that broke reads afresh the next time.
        news = m_follower->read();
    } catch (const DbError &e) {
        emit lost(e.message());
        return;
    }
    // An empty read leaves the previous changes() in place.
    if (news.empty())
        return;
    m_changes = std::move(news);
    emit changedElsewhere();
}

QString BillWatch::noticeText(const std::vector<ChangeSummary> &changes)
{
    // Collects the products of all changes, each listed once, in first-seen order.
    QStringList products;
    for (const ChangeSummary &c : changes)
        for (const QString &p : c.products)
            if (!products.contains(p))
                products << p;
    return QStringLiteral("其他工作站已修改本檔期: ") + productList(products);
}

QString BillWatch::noticeToolTip(const std::vector<ChangeSummary> &changes)
{
    QStringList lines;
    for (const ChangeSummary &c : changes)
        lines << QStringLiteral("%1  %2  %3 %4 %5")
                     .arg(productList(c.products, 5), c.kind, c.who, c.workstation, c.when);
    return lines.join(QLatin1Char('\n'));
}
