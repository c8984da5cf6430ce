/*
 * Plans and writes the taking back of one recorded change. readChangeItems finds the bills and
 * products the change touched. makePlan rebuilds each of those items by starting from its rows as
 * stored now and passing every history change of that item, from the undone one on and newest
 * first, through takeBack; the difference between the stored item and the rebuilt one decides the
 * item's fate. planUndo only reads, while applyUndo locks the first bill and hands over to
 * writeUndo, which locks the other bills, plans again under the locks and writes each restored or
 * removed item through replaceItemRows, all sharing one ChangeStamp whose undoes names the change.
 */
#include "changes/ChangeUndo.h"

#include "store/ChangeStamp.h"
#include "store/ItemSave.h"
#include "store/ItemStore.h"
#include "store/RowValues.h"
#include "item/PsaleSubColumns.h"
#include "item/DatabaseCapabilities.h"
#include "item/SchemaStatus.h"
#include "item/StoredItem.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

// One history row of a change, as an undo reads it.
struct Recorded
{
    QString row;
    QString field;
    QString oldValue;
    // oldNull and newNull keep whether OLD_VALUE and NEW_VALUE were null, since oldValue alone
    // reads a null as empty text; takeBack relies on them to recognise rows added or removed field
    // by field.
    bool oldNull = false;
    bool newNull = false;
    QString rowValues;
};

// One change of an item: who, when, its history rows.
struct ItemChange
{
    // The change's number, kind, account and time; readBillChanges starts a new ItemChange
    // whenever this id differs from the product's last one.
    LaterChange change;
    std::vector<Recorded> rows;
};

// An item's rows in their order (single, selling units, buy-N rows), by name.
using NamedRows = std::vector<std::pair<QString, StoredRow>>;

// Names come from ItemDiff::rowsByName, keyed by each row's address in this very item, and the
// rows are then listed in item order: the single row first, then the selling units, then the buy-N
// rows.
NamedRows namedRows(const StoredItem &item)
{
    std::map<const StoredRow *, QString> names;
    for (const auto &[name, row] : ItemDiff::rowsByName(item))
        names[row] = name;
    NamedRows out;
    const auto add = [&](const StoredRow *row) { out.emplace_back(names[row], *row); };
    if (const StoredRow *single = item.single())
        add(single);
    for (const StoredRow *row : item.units())
        add(row);
    for (const StoredRow *row : item.buyN())
        add(row);
    return out;
}

// The names are dropped; the row order, and the place each row got from setPlace, carry over into
// the StoredItem.
StoredItem toItem(const NamedRows &rows)
{
    std::vector<StoredRow> out;
    for (const auto &[name, row] : rows)
        out.push_back(row);
    return StoredItem(std::move(out));
}

// Position of a column among psaleSubColumns(), or -1 for a history field that is no column, which
// takeBack then skips.
int columnIndex(const QString &name)
{
    const auto columns = psaleSubColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (name == QLatin1String(columns[i].name))
            return int(i);
    return -1;
}

// The stored value of a column from its recorded text.
QVariant valueOf(const PsaleSubColumn &c, const QString &text, bool isNull)
{
    // A null recorded value stays an invalid QVariant, whatever the column's kind.
    if (isNull)
        return {};
    switch (c.kind) {
    case ColumnKind::Text:
        return text;
    case ColumnKind::Integer:
        return text.toLongLong();
    case ColumnKind::Number:
        return text.toDouble();
    }
    return {};
}

// Rows hold one value past the columns: the row's place in the item, read back by
// StoredRow::place(). Resizing first makes room for that slot on a shorter row; with N columns the
// place sits at values[N].
void setPlace(StoredRow &row, int place)
{
    row.values.resize(psaleSubColumns().size() + 1);
    row.values.back() = qint64(place);
}

// Takes one change back on the item's rows: fields to their old values, rows added
// removed, rows removed restored at their old place.
void takeBack(NamedRows &rows, const ItemChange &change)
{
    // Rows coming back through this change, each still carrying the place it had before it was
    // removed.
    NamedRows restored;
    // Rows removed before whole rows were held: their recorded fields.
    std::map<QString, StoredRow> legacy;
    const auto find = [&rows](const QString &name) {
        return std::find_if(
            rows.begin(), rows.end(), [&name](const auto &r) { return r.first == name; });
    };
    // Each history row is a row added whole (erased again), a row removed whole (decoded from
    // ROW_VALUES and brought back), or one field of a row (set back to its old value).
    for (const Recorded &r : change.rows) {
        if (r.field == QLatin1String(kRowAdded)) {
            if (auto at = find(r.row); at != rows.end())
                rows.erase(at);
            continue;
        }
        if (r.field == QLatin1String(kRowRemoved)) {
            StoredRow row;
            // A ROW_VALUES that does not decode brings no row back.
            if (RowValues::decode(r.rowValues, &row))
                restored.emplace_back(r.row, row);
            continue;
        }
        const int i = columnIndex(r.field);
        if (i < 0)
            continue;
        const PsaleSubColumn &c = psaleSubColumns()[size_t(i)];
        // A row added before whole rows were held: its fields with no old value, its
        // pack quantity among them.
        if (r.field == QLatin1String("PACK_QTY") && r.oldNull) {
            if (auto at = find(r.row); at != rows.end())
                rows.erase(at);
            continue;
        }
        // A field of a row still present goes back to its old value; the row is widened first so
        // both that column and the place slot exist.
        auto at = find(r.row);
        if (at != rows.end()) {
            at->second.values.resize(psaleSubColumns().size() + 1);
            at->second.values[size_t(i)] = valueOf(c, r.oldValue, r.oldNull);
        } else if (r.newNull && !r.oldNull) {
            StoredRow &row = legacy[r.row];
            row.values.resize(psaleSubColumns().size() + 1);
            row.values[size_t(i)] = valueOf(c, r.oldValue, false);
        }
    }
    // A legacy row whose name is present again is not added twice; any column its history left
    // unset that is marked fresh gets psaleSubFreshValue, as a new row would.
    for (auto &[name, row] : legacy) {
        if (find(name) != rows.end())
            continue;
        for (size_t i = 0; i < psaleSubColumns().size(); ++i) {
            const PsaleSubColumn &c = psaleSubColumns()[i];
            if (!row.values[i].isValid() && c.fresh)
                row.values[i] = psaleSubFreshValue(c.name);
        }
        restored.emplace_back(name, row);
    }
    // With nothing restored, the rows are renumbered 0, 1, 2 in their present order, so places
    // stay dense after rows were erased.
    if (restored.empty()) {
        for (size_t i = 0; i < rows.size(); ++i)
            setPlace(rows[i].second, int(i));
        return;
    }
    // The rows restored take their old places; the others fill the rest in their order.
    const size_t n = rows.size() + restored.size();
    // One slot per final place. A restored row takes its recorded place when that place is in
    // range and still free; otherwise, as when two rows both claim place 1, the later one goes to
    // rest.
    std::vector<std::optional<std::pair<QString, StoredRow>>> places(n);
    NamedRows rest;
    for (auto &r : restored) {
        const std::optional<int> place = r.second.place();
        if (place && *place >= 0 && size_t(*place) < n && !places[size_t(*place)])
            places[size_t(*place)] = std::move(r);
        else
            rest.push_back(std::move(r));
    }
    // The rows that stayed go ahead of the misplaced restored rows, so free slots fill with them
    // first, in order. Example: A and B stay and C returns with place 0: n = 3, places = [C, -,
    // -], rest = [A, B], giving C, A, B. rest holds exactly as many rows as there are free slots.
    rest.insert(rest.begin(), rows.begin(), rows.end());
    size_t next = 0;
    for (auto &free : places)
        if (!free)
            free = std::move(rest[next++]);
    // Every slot is filled by now; each row takes its final index as its place.
    rows.clear();
    for (size_t i = 0; i < n; ++i) {
        rows.push_back(std::move(*places[i]));
        setPlace(rows.back().second, int(i));
    }
}

// Overwrites the two date dashes of "YYYY-MM-DD hh:mm:ss..." with slashes and cuts after the
// seconds; a text shorter than 10 characters is only cut to 19.
QString historyWhen(QString when)
{
    if (when.size() >= 10) {
        when[4] = QLatin1Char('/');
        when[7] = QLatin1Char('/');
    }
    return when.left(19);
}

// The bills and products of a change, and its kind.
struct ChangeItems
{
    QString kind;
    std::vector<std::pair<QString, QString>> items; // bill, product
    std::vector<QString> bills;
};

// With DISTINCT and ORDER BY bill, product, comparing each row with the last one kept drops
// repeats, so bills and items each come out sorted and once. kind is taken from the last row read.
// No rows leave both lists empty, which the callers report as no such change.
ChangeItems readChangeItems(SqlQuery &q, qint64 change)
{
    ChangeItems out;
    // The query is shared with the other readers, so it is closed and cleared before taking new
    // text.
    q.close();
    q.clear();
    q.setText(QStringLiteral("SELECT DISTINCT MASTERBILLID, PROD_ID, CHANGE_KIND FROM "
                             "TP_ITEM_HISTORY WHERE CHANGE_ID = %1 ORDER BY 1, 2")
                  .arg(change));
    for (q.open(); !q.eof(); q.next()) {
        const QString bill = q.asString(0);
        if (out.bills.empty() || out.bills.back() != bill)
            out.bills.push_back(bill);
        if (out.items.empty() || out.items.back() != std::make_pair(bill, q.asString(1)))
            out.items.emplace_back(bill, q.asString(1));
        out.kind = q.asString(2);
    }
    q.close();
    return out;
}

// Whether an undo took change back: a history row of one of its bills names it (found
// by the bill, as the history is indexed).
bool isUndone(SqlQuery &q, qint64 change, const std::vector<QString> &bills)
{
    bool undone = false;
    for (const QString &bill : bills) {
        q.open(QStringLiteral("SELECT FIRST 1 CHANGE_ID FROM TP_ITEM_HISTORY WHERE "
                              "MASTERBILLID = ")
            + sqlQuote(bill) + QStringLiteral(" AND UNDOES = %1").arg(change));
        // Every bill is asked even after a hit; the result is whether any of them holds a row
        // whose UNDOES is this change.
        undone = undone || !q.eof();
        q.close();
    }
    return undone;
}

// The bill's changes from change on, newest first, by product.
std::map<QString, std::vector<ItemChange>> readBillChanges(
    SqlQuery &q, const QString &bill, qint64 change)
{
    // Rows come newest change first, so one change's rows for a product arrive together and a new
    // ItemChange starts whenever the id differs from that product's last one. Products the undone
    // change did not touch are read too and simply never looked up.
    std::map<QString, std::vector<ItemChange>> out;
    q.close();
    q.clear();
    q.setText(QStringLiteral("SELECT CHANGE_ID, PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, "
                             "NEW_VALUE, ROW_VALUES, CHANGE_KIND, OS_USER, CHANGED_AT FROM "
                             "TP_ITEM_HISTORY WHERE MASTERBILLID = ")
        + sqlQuote(bill)
        + QStringLiteral(" AND CHANGE_ID >= %1 ORDER BY CHANGE_ID DESC").arg(change));
    for (q.open(); !q.eof(); q.next()) {
        std::vector<ItemChange> &changes = out[q.asString(1)];
        const qint64 id = q.asInteger(0);
        if (changes.empty() || changes.back().change.id != id) {
            ItemChange c;
            c.change = { id, q.asString(7), q.asString(8), historyWhen(q.asString(9)) };
            changes.push_back(std::move(c));
        }
        Recorded r;
        r.row = q.asString(2);
        r.field = q.asString(3);
        r.oldNull = q.isNull(4);
        r.oldValue = q.asString(4);
        r.newNull = q.isNull(5);
        r.rowValues = q.isNull(6) ? QString() : q.asString(6);
        changes.back().rows.push_back(std::move(r));
    }
    q.close();
    return out;
}

// Every row of the bill as stored, by product.
std::map<QString, std::vector<StoredRow>> readBillRows(SqlQuery &q, const QString &bill)
{
    // Each row is read with one column more than psaleSubColumns(): the place slot that setPlace
    // also fills.
    std::map<QString, std::vector<StoredRow>> out;
    q.close();
    q.clear();
    q.setText(billRowsSelect(bill, true));
    const int columns = int(psaleSubColumns().size()) + 1;
    for (q.open(); !q.eof(); q.next())
        out[q.asString(1)].push_back(StoredRow::read(q, columns));
    q.close();
    return out;
}

// Example: later changes 15 and 17 give "#15 <kind> <who> <when>; #17 ..." after the fixed prefix,
// oldest first, because makePlan inserts each one at the front while reading newest first.
QString changedSinceText(const std::vector<LaterChange> &later)
{
    QStringList parts;
    for (const LaterChange &c : later)
        parts << QStringLiteral("#%1 %2 %3 %4").arg(c.id).arg(c.kind, c.who, c.when);
    return QStringLiteral("此品項之後另有異動 (changed since): ")
        + parts.join(QStringLiteral("; "));
}

// targets[i] and current[i] run alongside plan.items[i]: the rows to write and the item as stored
// when planned; writeUndo indexes all three with the same i.
struct FullPlan
{
    UndoPlan plan;
    std::vector<NamedRows> targets; // by item of the plan
    std::vector<StoredItem> current; // each item as stored
};

// A problem returns with no items. For each bill, its history from the change on and its stored
// rows are read once, and then each product the change touched on that bill is rebuilt. The undone
// change is taken back last, so the rows end as they were just before it.
FullPlan makePlan(SqlConnection &connection, qint64 change, bool force)
{
    FullPlan out;
    UndoPlan &plan = out.plan;
    plan.change = change;
    SqlQuery q(&connection);
    const ChangeItems items = readChangeItems(q, change);
    if (items.items.empty()) {
        plan.problem = noSuchChangeMessage(change);
        return out;
    }
    plan.kind = items.kind;
    if (isUndone(q, change, items.bills)) {
        plan.problem = alreadyUndoneMessage();
        return out;
    }
    for (const QString &bill : items.bills) {
        const auto changes = readBillChanges(q, bill, change);
        const auto stored = readBillRows(q, bill);
        for (const auto &[itemBill, product] : items.items) {
            if (itemBill != bill)
                continue;
            UndoItem u;
            u.billId = bill;
            u.product = product;
            const auto s = stored.find(product);
            // A product with no stored rows starts from an empty item, as after a later change
            // removed it.
            const StoredItem current = s == stored.end() ? StoredItem() : StoredItem(s->second);
            NamedRows rows = namedRows(current);
            const auto c = changes.find(product);
            std::vector<LaterChange> later;
            if (c != changes.end()) {
                for (const ItemChange &ic : c->second) {
                    // later gathers the changes newer than the undone one, oldest first; every one
                    // of them is still taken back, so a forced item goes back past them all.
                    if (ic.change.id > change)
                        later.insert(later.begin(), ic.change);
                    takeBack(rows, ic);
                }
            }
            const StoredItem target = toItem(rows);
            u.fields = ItemDiff::fields(current, target);
            // same holds when ItemDiff::recorded finds nothing to record between the stored item
            // and the rebuilt one.
            const bool same = ItemDiff::recorded(current, target).empty();
            if (!later.empty()) {
                u.reasons.push_back(
                    { QStringLiteral("changed-since"), changedSinceText(later), later });
                u.forced = force;
            }
            // The order of the tests decides: a changed-since item that is not forced is skipped
            // even if it would be unchanged; otherwise unchanged comes before removed, and removed
            // means no rows remain after taking back.
            if (!later.empty() && !force)
                u.fate = UndoFate::Skipped;
            else if (same)
                u.fate = UndoFate::Unchanged;
            else if (rows.empty())
                u.fate = UndoFate::Removed;
            else
                u.fate = UndoFate::Restored;
            // Every item gets a plan entry whatever its fate, which keeps plan.items, targets and
            // current aligned.
            plan.items.push_back(std::move(u));
            out.targets.push_back(std::move(rows));
            out.current.push_back(current);
        }
    }
    return out;
}

// The rows to write: every column as stored, a restored row's new KEYINTIME, a null
// column as the tool writes one.
std::vector<ItemRow> itemRowsOf(const NamedRows &rows, const QString &keyInTime)
{
    // Every insert parameter gets a value of its column's kind: an invalid or null value becomes
    // an empty text, 0 or 0.0, and a missing KEYINTIME becomes keyInTime. The parameter names are
    // computed once for all calls.
    static const QStringList names = itemInsertParamNames(true);
    std::vector<ItemRow> out;
    for (const auto &[name, row] : rows) {
        ItemRow r;
        r.params.reserve(size_t(names.size()));
        for (const QString &n : names) {
            const PsaleSubColumn *c = psaleSubColumn(n);
            const QByteArray column = n.toLatin1();
            QVariant v = row.value(column.constData());
            const bool missing = !v.isValid() || v.isNull();
            if (n == QLatin1String("KEYINTIME") && missing)
                v = keyInTime;
            else if (c->kind == ColumnKind::Text)
                v = missing ? QString() : v.toString();
            else if (c->kind == ColumnKind::Integer)
                v = missing ? qint64(0) : v.toLongLong();
            else
                v = missing ? 0.0 : v.toDouble();
            r.append(n, v);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The undo's write, inside the transaction that holds the lock of bills.front(): the
// other bills locked, the plan made again under the lock, its items written as one
// change of kind "undo".
UndoPlan writeUndo(SqlConnection &connection, SqlQuery &lock, qint64 change, bool force,
    const std::vector<QString> &bills, const std::function<void(int item)> &afterItem)
{
    // Bills after the first are locked here, in the same transaction and before anything is read
    // for the plan, by running each bill's lock lines.
    for (size_t b = 1; b < bills.size(); ++b) {
        lock.clear();
        for (const QString &line : itemLockLines(bills[b]))
            lock.addLine(line);
        // Reading to the end runs the statement through; its rows themselves are not kept.
        for (lock.open(); !lock.eof(); lock.next()) { }
        lock.close();
    }
    // The plan is made again under the locks, so a change undone or an item changed by another
    // workstation since planUndo shows up here; a problem then writes nothing.
    FullPlan full = makePlan(connection, change, force);
    UndoPlan &plan = full.plan;
    if (!plan.problem.isEmpty())
        return plan;
    SqlQuery del(&connection), ins(&connection), hist(&connection);
    ChangeStamp stamp;
    const QString keyInTime = keyInTimeText(QDateTime::currentDateTime());
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const UndoItem &u = plan.items[i];
        if (u.fate != UndoFate::Restored && u.fate != UndoFate::Removed)
            continue;
        // A change number is taken only at the first item actually written, and then shared by
        // every item written after it, with undoes set to the change.
        if (stamp.id == 0) {
            stamp = ChangeStamp::take(hist);
            stamp.undoes = change;
        }
        ItemRowsWrite how;
        how.historyKind = QStringLiteral("undo");
        how.stamp = &stamp;
        how.before = &full.current[i];
        replaceItemRows(
            del, ins, hist, u.billId, u.product, itemRowsOf(full.targets[i], keyInTime), how);
        // afterItem runs after each item's rows are replaced, with its index into plan.items.
        if (afterItem)
            afterItem(int(i));
    }
    plan.undoChange = stamp.id;
    return plan;
}

} // namespace

QString undoFateCode(UndoFate fate)
{
    switch (fate) {
    case UndoFate::Restored:
        return QStringLiteral("restored");
    case UndoFate::Removed:
        return QStringLiteral("removed");
    case UndoFate::Skipped:
        return QStringLiteral("skipped");
    case UndoFate::Unchanged:
        return QStringLiteral("unchanged");
    }
    return {};
}

QString undoFateCaption(UndoFate fate)
{
    switch (fate) {
    case UndoFate::Restored:
        return QStringLiteral("還原");
    case UndoFate::Removed:
        return QStringLiteral("移除");
    case UndoFate::Skipped:
        return QStringLiteral("略過");
    case UndoFate::Unchanged:
        return QStringLiteral("不變");
    }
    return {};
}

// Example: a plan of three restored items and one skipped item gives count(Restored) == 3.
int UndoPlan::count(UndoFate fate) const
{
    return int(std::count_if(
        items.begin(), items.end(), [fate](const UndoItem &i) { return i.fate == fate; }));
}

QString alreadyUndoneMessage()
{
    return QStringLiteral("此異動已還原");
}

QString noSuchChangeMessage(qint64 change)
{
    return QStringLiteral("沒有異動 %1 (no such change)").arg(change);
}

// Refuses with upgradeMessage when the database cannot undo; otherwise the plan is read without
// any lock, so it may differ from what applyUndo later writes.
UndoPlan planUndo(
    SqlConnection &connection, const DatabaseCapabilities &can, qint64 change, bool force)
{
    if (!can.undo()) {
        UndoPlan plan;
        plan.change = change;
        plan.problem = upgradeMessage();
        return plan;
    }
    return makePlan(connection, change, force).plan;
}

// The change's bills are read first, outside any lock, only to know which bill to lock.
// runOnLockedBill holds the first bill's lock for writeUndo, which locks the rest and plans again.
// Because the bills come sorted, every undo takes their locks in the same order.
UndoPlan applyUndo(SqlConnection &connection, const DatabaseCapabilities &can, qint64 change,
    bool force, const std::function<void(int item)> &afterItem)
{
    UndoPlan plan;
    plan.change = change;
    if (!can.undo()) {
        plan.problem = upgradeMessage();
        return plan;
    }
    SqlQuery lock(&connection);
    const ChangeItems items = readChangeItems(lock, change);
    if (items.bills.empty()) {
        plan.problem = noSuchChangeMessage(change);
        return plan;
    }
    runOnLockedBill(lock, items.bills.front(), [&] {
        plan = writeUndo(connection, lock, change, force, items.bills, afterItem);
        return 0;
    });
    return plan;
}
