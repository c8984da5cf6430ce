/*
 * Merges three versions of one promotion item's rows into one set: the stored item this
 * workstation loaded (base), the one another workstation saved since (theirs), and the user's edit
 * (ours). Each version is copied into a map keyed by row name, and all three share one name order.
 * That order takes ours first, then names only theirs or base have, and is then grouped by kind.
 * The constructor merges row by row and field by field, collecting conflicts and the other side's
 * kept changes. resolve then rewrites merged rows one conflict at a time, and rows or item read
 * the result in the shared order.
 */
#include "store/ItemMerge.h"

#include "item/PsaleSubColumns.h"
#include "item/SaleState.h"

#include <algorithm>

namespace {

using NamedRows = std::map<QString, StoredRow>;

// The item's rows by name, copied; their names appended to order in the item's order
// (the single-item row, the selling units, the buy-N rows) unless already in it.
NamedRows copyRows(const StoredItem &item, std::vector<QString> *order)
{
    // names maps each row pointer back to its name, so the item's own row order can be turned into
    // names.
    NamedRows out;
    std::map<const StoredRow *, QString> names;
    for (const auto &[name, row] : ItemDiff::rowsByName(item)) {
        out.emplace(name, *row);
        names.emplace(row, name);
    }
    std::vector<const StoredRow *> rows = item.units();
    if (const StoredRow *single = item.single())
        rows.insert(rows.begin(), single);
    for (const StoredRow *row : item.buyN())
        rows.push_back(row);
    for (const StoredRow *row : rows)
        if (std::find(order->begin(), order->end(), names[row]) == order->end())
            order->push_back(names[row]);
    return out;
}

// Rank for the merged order: 1 for a selling unit, 2 for a buy-N row, 0 for the item row and any
// other name.
int kindRank(const QString &name)
{
    if (name.startsWith(QLatin1String("unit ")))
        return 1;
    return name.startsWith(QLatin1String("buyN ")) ? 2 : 0;
}

const StoredRow *find(const NamedRows &rows, const QString &name)
{
    const auto it = rows.find(name);
    return it == rows.end() ? nullptr : &it->second;
}

// Only recorded columns are compared, by text, so a row saved again with a new KEYINTIME or
// CHG_DATE still counts as the same.
bool sameRow(const StoredRow &a, const StoredRow &b)
{
    for (const PsaleSubColumn &c : psaleSubColumns())
        if (ItemDiff::recordedField(c.name) && a.text(c.name) != b.text(c.name))
            return false;
    return true;
}

bool sameRows(const NamedRows &a, const NamedRows &b)
{
    // Keys are unique in each map, so equal sizes plus every name of a found in b means both hold
    // the same names.
    if (a.size() != b.size())
        return false;
    for (const auto &[name, row] : a) {
        const StoredRow *other = find(b, name);
        if (!other || !sameRow(row, *other))
            return false;
    }
    return true;
}

bool stopped(const StoredRow *row)
{
    return row && saleStateOf(row->value("STOP_SALE")) == SaleState::Stopped;
}

// Sets the column at index of row to from's value there.
void copyValue(StoredRow &row, const StoredRow &from, size_t index)
{
    // A shorter row is grown first; a column that from does not reach becomes an invalid QVariant.
    if (row.values.size() <= index)
        row.values.resize(index + 1);
    row.values[index] = index < from.values.size() ? from.values[index] : QVariant();
}

} // namespace

bool sameStoredItem(const StoredItem &a, const StoredItem &b)
{
    std::vector<QString> order;
    return sameRows(copyRows(a, &order), copyRows(b, &order));
}

ItemMerge::ItemMerge(const StoredItem &base, const StoredItem &theirs, const StoredItem &ours)
{
    // Ours is copied first so its row order leads, and theirs and base only add names ours lacks.
    // The stable sort then groups by kind and keeps that order within each kind: our units 6 and
    // 12 plus their unit 3 give item, unit 6, unit 12, unit 3.
    m_ours = copyRows(ours, &m_order);
    m_theirs = copyRows(theirs, &m_order);
    m_base = copyRows(base, &m_order);
    std::stable_sort(m_order.begin(), m_order.end(),
        [](const QString &a, const QString &b) { return kindRank(a) < kindRank(b); });
    m_merged = m_ours;
    // Either case leaves the merged rows as ours, with no conflicts and no kept changes of theirs.
    m_removedByThem = theirs.isEmpty() && !base.isEmpty();
    m_sameAsBase = sameRows(m_base, m_theirs);
    if (m_removedByThem || m_sameAsBase)
        return;
    for (const QString &name : m_order)
        mergeRow(name);
    // A whole-row conflict (empty field) hides every field change of its row; a field conflict
    // hides only its own field.
    for (const FieldChange &f : ItemDiff::fields(base, theirs)) {
        const bool inConflict
            = std::any_of(m_conflicts.begin(), m_conflicts.end(), [&f](const MergeConflict &c) {
                  return c.row == f.row && (c.field.isEmpty() || c.field == f.field);
              });
        if (!inConflict)
            m_theirChanges.push_back(f);
    }
}

void ItemMerge::mergeRow(const QString &name)
{
    const StoredRow *b = find(m_base, name);
    const StoredRow *t = find(m_theirs, name);
    const StoredRow *o = find(m_ours, name);
    if (!t || !o) {
        // On one side only: kept when added there; else removed on the other side, which
        // stands when this side left the row as it was, and is a conflict when it did not.
        const StoredRow *kept = t ? t : o;
        if (!kept)
            return; // removed on both sides
        // With no base row, the row was added on one side only and is kept (when it is ours,
        // m_merged already holds it). In the conflict, removedByThem is true when their side lacks
        // the row.
        if (!b)
            m_merged[name] = *kept;
        else if (sameRow(*b, *kept))
            m_merged.erase(name);
        else
            m_conflicts.push_back({ name, QString(), {}, {}, {}, !t });
        return;
    }
    StoredRow &merged = m_merged[name];
    const auto columns = psaleSubColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const char *column = columns[i].name;
        if (!ItemDiff::recordedField(column))
            continue;
        const QString their = t->text(column);
        const QString our = o->text(column);
        const QString was = b ? b->text(column) : QString();
        // Ours stays, because m_merged began as ours. Without a base row (added on both sides),
        // any difference is a conflict. With base 77 and theirs 66, ours 77 takes 66, while ours
        // 70 is a conflict.
        if (their == our || (b && their == was))
            continue;
        if (b && our == was)
            copyValue(merged, *t, i);
        else
            m_conflicts.push_back({ name, QLatin1String(column), was, their, our });
    }
}

void ItemMerge::resolve(size_t conflict, bool takeTheirs)
{
    // at() throws for an index past the conflicts. A second call copies from the chosen side anew,
    // so a choice can be reversed.
    MergeConflict &c = m_conflicts.at(conflict);
    c.takeTheirs = takeTheirs;
    const StoredRow *from = find(takeTheirs ? m_theirs : m_ours, c.row);
    if (c.field.isEmpty()) {
        if (from)
            m_merged[c.row] = *from;
        else
            m_merged.erase(c.row);
        return;
    }
    // Field conflicts come only from rows both sides hold, so from is found here.
    copyValue(m_merged[c.row], *from, size_t(psaleSubColumnIndex(qPrintable(c.field))));
}

bool ItemMerge::stoppedByThem() const
{
    for (const auto &[name, row] : m_merged) {
        const StoredRow *b = find(m_base, name);
        // A row absent from ours counts as not stopped, because stopped() is false for null.
        if (stopped(&row) && b && !stopped(b) && !stopped(find(m_ours, name)))
            return true;
    }
    return false;
}

std::vector<std::pair<QString, StoredRow>> ItemMerge::rows() const
{
    std::vector<std::pair<QString, StoredRow>> out;
    for (const QString &name : m_order)
        if (const StoredRow *row = find(m_merged, name))
            out.emplace_back(name, *row);
    return out;
}

StoredItem ItemMerge::item() const
{
    // The place goes in a column after every PsaleSubColumns column; resize also drops anything a
    // copied row held past it. The item row gets 0 and the others 1, 2, ... in merged order, so
    // item, unit 6, buyN 3 get 0, 1, 2.
    const size_t mark = psaleSubColumns().size();
    std::vector<StoredRow> out;
    int place = 0;
    for (auto &[name, row] : rows()) {
        row.values.resize(mark + 1);
        row.values[mark] = name == QLatin1String("item") ? 0 : ++place;
        out.push_back(std::move(row));
    }
    return StoredItem(std::move(out));
}
