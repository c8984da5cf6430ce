#include "chain/ChainBoard.h"

#include "chain/BillVersions.h"
#include "chain/ChainDelivery.h"
#include "chain/ChainRefusal.h"
#include "chain/StoreApply.h"

#include "item/SchemaStatus.h"
#include "shelf/ShelfDay.h"

#include "db/Conversions.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QJsonArray>

namespace {

struct LedgerEntry
{
    QString state;
    QString reason;
    QString since;
    QString at;
};

QString stamp(const QVariant &v)
{
    return storedStampText(v);
}

// The bill's first day at head office ("YYYY/MM/DD").
QDate billStart(SqlConnection &head, const QString &bill)
{
    SqlQuery q(&head);
    q.setText(QStringLiteral("SELECT INI_DATE FROM PSALE_MASTER WHERE MASTERBILLID = :B"));
    q.setParamText(QStringLiteral("B"), bill);
    q.open();
    const QDate d = q.eof()
        ? QDate()
        : QDate::fromString(q.asString(0).trimmed(), QStringLiteral("yyyy/MM/dd"));
    q.close();
    return d;
}

} // namespace

bool ChainBoard::allWell() const
{
    for (const BoardStore &s : stores) {
        if (!s.reachable)
            return false;
        for (const BoardBill &b : s.bills)
            if (b.state != QLatin1String("delivered") && b.state != QLatin1String("removed"))
                return false;
    }
    return true;
}

QJsonObject ChainBoard::toJson() const
{
    QJsonArray list;
    for (const BoardStore &s : stores) {
        QJsonArray bills;
        for (const BoardBill &b : s.bills) {
            QJsonArray stops;
            for (const BoardBill::Stop &stop : b.localStops)
                stops.append(QJsonObject {
                    { "product", stop.product }, { "by", stop.by }, { "at", stop.at } });
            bills.append(QJsonObject { { "bill", b.bill }, { "version", b.version },
                { "state", b.state }, { "at", b.at }, { "reason", b.reason },
                { "mismatched", QJsonArray::fromStringList(b.mismatched) },
                { "not_carried", QJsonArray::fromStringList(b.leftOut) },
                { "local_stops", stops } });
        }
        QJsonObject store { { "code", s.store.code }, { "name", s.store.name },
            { "groups", QJsonArray::fromStringList(s.store.groups) }, { "reachable", s.reachable },
            { "reason", s.reason }, { "encrypted", s.encrypted }, { "bills", bills } };
        if (s.shelf)
            store.insert(QStringLiteral("shelf"),
                QJsonObject { { "new", s.shelf->added }, { "change", s.shelf->changed },
                    { "down", s.shelf->down }, { "unprinted", s.shelf->unprinted },
                    { "unhung", s.shelf->unhung } });
        else
            store.insert(QStringLiteral("shelf"), QJsonValue());
        list.append(store);
    }
    return QJsonObject { { "date", date }, { "stores", list } };
}

QString ChainBoard::text() const
{
    QString out = QStringLiteral("門市配送 (the chain's board) %1\n").arg(date);
    for (const BoardStore &s : stores) {
        out += QStringLiteral("%1 %2").arg(s.store.code, s.store.name);
        if (!s.store.groups.isEmpty())
            out += QStringLiteral(" [%1]").arg(s.store.groups.join(QLatin1Char(',')));
        if (!s.reachable) {
            out += QStringLiteral(": 無法連線 (unreachable): %1\n").arg(s.reason);
        } else {
            out += s.encrypted ? QStringLiteral(" (加密 encrypted)\n")
                               : QStringLiteral(" (未加密 not encrypted)\n");
        }
        for (const BoardBill &b : s.bills) {
            out += QStringLiteral("  %1 v%2 %3").arg(b.bill).arg(b.version).arg(b.state);
            if (!b.at.isEmpty())
                out += QLatin1Char(' ') + b.at;
            if (!b.reason.isEmpty())
                out += QStringLiteral(": ") + b.reason;
            if (!b.mismatched.isEmpty())
                out += QStringLiteral(" 不符: ") + b.mismatched.join(QLatin1Char(','));
            if (!b.leftOut.isEmpty())
                out += QStringLiteral(" 未經銷: ") + b.leftOut.join(QLatin1Char(','));
            for (const BoardBill::Stop &stop : b.localStops)
                out += QStringLiteral(" 門市停售 %1 (%2 %3)").arg(stop.product, stop.by, stop.at);
            out += QLatin1Char('\n');
        }
        if (s.shelf)
            out += QStringLiteral("  貨架: 新上 %1 變價 %2 撤下 %3, 未列印 %4, 待上架 %5\n")
                       .arg(s.shelf->added)
                       .arg(s.shelf->changed)
                       .arg(s.shelf->down)
                       .arg(s.shelf->unprinted)
                       .arg(s.shelf->unhung);
    }
    return out;
}

ChainBoard readChainBoard(
    SqlConnection &head, const QString &password, const QString &billId, const QDate &day)
{
    if (readSchemaStatus(head).chainKind != SchemaStatus::ChainKind::HeadOffice)
        throw ChainRefusal(notHeadOfficeMessage());
    ChainBoard board;
    board.date = day.toString(QStringLiteral("yyyy/MM/dd"));
    BillVersions versions(head);
    QStringList bills = versions.publishedBills();
    if (!billId.isEmpty()) {
        if (!bills.contains(billId))
            throw ChainRefusal(QStringLiteral("此促銷單未發布 (the bill is not published): %1")
                                   .arg(billId.left(40)));
        bills = QStringList { billId };
    }
    std::map<QString, QStringList> audiences;
    std::map<QString, QDate> starts;
    for (const QString &b : bills) {
        audiences[b] = versions.storesOf(b);
        starts[b] = billStart(head, b);
    }
    std::map<std::pair<QString, QString>, LedgerEntry> ledger;
    {
        SqlQuery q(&head);
        for (q.open(QStringLiteral("SELECT CODE, MASTERBILLID, STATE, REASON, PENDING_SINCE, "
                                   "DELIVERED_AT FROM TP_CHAIN_DELIVERY"));
             !q.eof(); q.next())
            ledger[{ q.asString(0).trimmed(), q.asString(1).trimmed() }]
                = { q.asString(2).trimmed(), q.asString(3), stamp(q.value(4)), stamp(q.value(5)) };
        q.close();
    }
    for (const ChainStore &store : ChainStores(head).list()) {
        BoardStore s;
        s.store = store;
        SqlConnection connection(QStringLiteral("board-") + store.code);
        try {
            openStore(connection, store, password);
            s.reachable = true;
            SqlQuery q(&connection);
            q.open(QStringLiteral(
                "SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE"));
            s.encrypted = q.asString(0).trimmed() == QLatin1String("TRUE");
            q.close();
        } catch (const DbError &e) {
            s.reason = e.message();
        }
        StoreApply apply(connection, store.code);
        for (const QString &b : bills) {
            const auto it = ledger.find({ store.code, b });
            const bool inAudience = audiences[b].contains(store.code);
            // A store the bill was never for has no line; one it was taken from keeps
            // its line, "removed".
            if (!inAudience && it == ledger.end())
                continue;
            BoardBill bill;
            bill.bill = b;
            const LedgerEntry entry = it == ledger.end() ? LedgerEntry() : it->second;
            const std::optional<BillVersion> latest = versions.latest(b);
            if (!inAudience && entry.state == QLatin1String("removed") && !s.reachable) {
                // Taken away, as the store acknowledged then.
                bill.state = QStringLiteral("removed");
                bill.at = entry.at;
            } else if (s.reachable) {
                try {
                    const StoreHolding held = apply.readBack(b);
                    bill.version = held.version;
                    bill.leftOut = held.leftOut;
                    for (const StoreHolding::LocalStop &stop : held.localStops)
                        bill.localStops.push_back({ stop.product, stop.by, stop.at });
                    if (held.version > 0)
                        bill.mismatched = mismatchedProducts(held, versions.rows(b, held.version));
                    bill.at = held.arrivedAt;
                    if (!inAudience && held.version == 0) {
                        bill.state = QStringLiteral("removed");
                        bill.at = entry.state == QLatin1String("removed") ? entry.at : QString();
                    } else if (!inAudience) {
                        bill.state = QStringLiteral("pending");
                    } else if (!bill.mismatched.isEmpty())
                        bill.state = QStringLiteral("mismatch");
                    else if (latest && held.version == latest->version)
                        bill.state = QStringLiteral("delivered");
                    else
                        bill.state = QStringLiteral("pending");
                } catch (const DbError &e) {
                    bill.state = QStringLiteral("pending");
                    bill.reason = e.message();
                }
            } else {
                bill.state = QStringLiteral("pending");
                bill.reason = s.reason;
            }
            if (bill.state == QLatin1String("pending")) {
                if (bill.reason.isEmpty())
                    bill.reason = entry.reason;
                bill.at = entry.since;
                const QDate start = starts[b];
                if (start.isValid() && day >= start.addDays(-1))
                    bill.state = QStringLiteral("late");
            }
            s.bills.push_back(bill);
        }
        if (s.reachable) {
            try {
                const ShelfCounts c = readShelfDay(connection, board.date).counts();
                s.shelf = BoardShelf { c.added, c.changed, c.down, c.unprinted, c.unhung };
            } catch (const DbError &) {
                // A store without the shelf's record: no counts.
            }
        }
        board.stores.push_back(std::move(s));
    }
    return board;
}
