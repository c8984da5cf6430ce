// The record set: its fields, its rows read by position, moving between them, and the data
// sources told of every change. Its other jobs have a file each beside this one (one
// class, RecordSetPrivate.h shared between them): RecordSetFetch.cpp, RecordSetOrder.cpp,
// RecordSetLocate.cpp, RecordSetEdit.cpp, RecordSetCopy.cpp, RecordSetFiling.cpp.

#include "recordset/RecordSet.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/RecordSetValues.h"

#include "db/DbError.h"

#include <QCoreApplication>

#include <algorithm>

QString recordSetTr(const char *text)
{
    return QCoreApplication::translate("RecordSet", text);
}

QString fieldNotFound(const QString &name)
{
    return recordSetTr("Field '%1' not found").arg(name);
}

void RowStore::reset(const std::vector<FieldType> &types)
{
    columns.clear();
    columns.reserve(types.size());
    for (const FieldType t : types)
        columns.emplace_back(t);
    rows = 0;
    inMemory.clear();
    natural.clear();
    sorted.clear();
    undo.clear();
}

void RowStore::truncate()
{
    for (Column &c : columns)
        c.truncate(rows);
    inMemory.truncate(rows);
}

uint32_t RowStore::addNullRow(bool inMemoryRow)
{
    for (Column &c : columns)
        c.appendNull();
    inMemory.push_back(inMemoryRow);
    return rows++;
}

RecordSetPrivate::RecordSetPrivate(RecordSet *owner, QString setName)
    : q(owner)
    , name(std::move(setName))
{ }

RecordSetPrivate::~RecordSetPrivate() = default;

QString RecordSetPrivate::prefixed(const QString &text) const
{
    return name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

void RecordSetPrivate::requireActive() const
{
    if (state == DataSetState::Inactive)
        throw DbError(prefixed(recordSetTr("the record set is not open")));
}

void RecordSetPrivate::requireEditing() const
{
    requireActive();
    if (!editing())
        throw DbError(prefixed(recordSetTr("the record set is not in edit or insert state")));
}

bool RecordSetPrivate::fieldAlive(const Field *field) const
{
    const int i = field->index();
    return i >= 0 && size_t(i) < fields.size() && fields[size_t(i)].get() == field;
}

void RecordSetPrivate::installFields(std::vector<std::unique_ptr<Field>> &&fresh)
{
    if (fresh.empty() && !fields.empty())
        return;
    for (auto &f : fields)
        retired.push_back(std::move(f));
    fields = std::move(fresh);
}

std::vector<FieldType> RecordSetPrivate::fieldTypes() const
{
    std::vector<FieldType> types;
    types.reserve(fields.size());
    for (const auto &f : fields)
        types.push_back(f->dataType());
    return types;
}

int RecordSetPrivate::positionOf(uint32_t row) const
{
    const auto &o = order();
    const auto it = std::find(o.begin(), o.end(), row);
    return it == o.end() ? -1 : int(it - o.begin());
}

const Cell *RecordSetPrivate::pendingCell(int position, int field) const
{
    if (editing() && position == cur && size_t(field) < buffer.size())
        return &buffer[size_t(field)];
    return nullptr;
}

bool RecordSetPrivate::isNullAt(int position, int field) const
{
    if (position < 0 || position >= count() || field < 0 || size_t(field) >= fields.size())
        return true;
    if (const Cell *c = pendingCell(position, field))
        return c->null;
    return store.columns[size_t(field)].isNull(order()[size_t(position)]);
}

QVariant RecordSetPrivate::valueAt(int position, int field) const
{
    if (position < 0 || position >= count() || field < 0 || size_t(field) >= fields.size())
        return QVariant();
    if (const Cell *c = pendingCell(position, field))
        return RecordSetValues::toVariant(*c, fields[size_t(field)]->dataType());
    return RecordSetValues::storedVariant(store.columns[size_t(field)], order()[size_t(position)]);
}

QString RecordSetPrivate::textAt(int position, int field, bool display) const
{
    if (position < 0 || position >= count() || field < 0 || size_t(field) >= fields.size())
        return QString();
    const Field &f = *fields[size_t(field)];
    const int decimals = display ? f.displayDecimals() : -1;
    if (const Cell *c = pendingCell(position, field))
        return RecordSetValues::cellText(*c, f.dataType(), decimals);
    return RecordSetValues::storedText(
        store.columns[size_t(field)], order()[size_t(position)], decimals);
}

void RecordSetPrivate::notify(DataSource::Event event, Field *field)
{
    if (disableCount > 0) {
        suppressed |= eventBit(event);
        return;
    }
    if (sources.empty())
        return;
    // A link may re-point or destroy a data source while it is told.
    const std::vector<DataSource *> snapshot = sources;
    for (DataSource *s : snapshot) {
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            s->notify(event, field);
    }
}

void RecordSetPrivate::dataChanged(DataChange::Kind kind, int first, int rows)
{
    lastChange = DataChange { kind, first, rows };
    notify(DataSource::Event::DataSetChanged);
    lastChange = DataChange();
}

void RecordSetPrivate::rowsAboutToChange(int first, int rows)
{
    if (disableCount > 0 || sources.empty())
        return;
    const std::vector<DataSource *> snapshot = sources;
    for (DataSource *s : snapshot) {
        if (std::find(sources.begin(), sources.end(), s) != sources.end())
            s->notifyRowsAboutToChange(first, rows);
    }
}

void RecordSetPrivate::scrolled()
{
    notify(DataSource::Event::Scrolled);
    fire(q->AfterScroll);
}

void RecordSetPrivate::fire(const std::function<void(RecordSet &)> &handler)
{
    if (!handler)
        return;
    const std::function<void(RecordSet &)> h = handler; // the handler may replace itself
    h(*q);
}

void RecordSetPrivate::move(int distance)
{
    requireActive();
    checkBrowseMode();
    if (distance > 0) {
        const int64_t target = int64_t(std::max(cur, 0)) + distance;
        ensureFetched(int(std::min<int64_t>(target, INT32_MAX)));
        const int n = count();
        if (n > 0) {
            if (cur >= 0 && cur + int64_t(distance) <= n - 1) {
                cur += distance;
                bof = false;
                eof = false;
            } else {
                cur = n - 1;
                eof = true;
                bof = false;
            }
        }
    } else if (distance < 0) {
        const int n = count();
        if (n > 0) {
            if (cur + int64_t(distance) >= 0) {
                cur += distance;
                bof = false;
                eof = false;
            } else {
                cur = 0;
                bof = true;
                eof = false;
            }
        }
    }
    scrolled();
}

RecordSet::RecordSet(QString name)
    : m_d(std::make_unique<RecordSetPrivate>(this, std::move(name)))
{ }

RecordSet::~RecordSet()
{
    // Detach every data source first: their links then see no record set. The
    // statement of a pending packet fetch is not touched here; it may be gone already.
    const std::vector<DataSource *> sources = m_d->sources;
    m_d->disableCount = 0;
    for (DataSource *s : sources)
        s->setDataSet(nullptr);
    m_d->sources.clear();
    m_d->openQuery = nullptr;
}

const QString &RecordSet::name() const
{
    return m_d->name;
}

Field *RecordSet::addField(
    const QString &name, FieldType type, int size, const QString &label, bool required)
{
    if (m_d->state != DataSetState::Inactive)
        throw DbError(m_d->prefixed(recordSetTr("fields cannot be added to an open record set")));
    if (name.trimmed().isEmpty())
        throw DbError(m_d->prefixed(recordSetTr("a field needs a name")));
    if (!m_d->declared) {
        // Fields taken from an earlier result give way to declared ones.
        for (auto &f : m_d->fields)
            m_d->retired.push_back(std::move(f));
        m_d->fields.clear();
        m_d->declared = true;
    }
    if (findField(name))
        throw DbError(m_d->prefixed(recordSetTr("field '%1' is defined twice").arg(name)));
    auto field = std::make_unique<Field>(this, int(m_d->fields.size()), name, type,
        type == FieldType::String ? std::max(size, 0) : 0);
    field->setDisplayLabel(label);
    field->setRequired(required);
    m_d->fields.push_back(std::move(field));
    return m_d->fields.back().get();
}

int RecordSet::fieldCount() const
{
    return int(m_d->fields.size());
}

Field *RecordSet::field(int index) const
{
    if (index < 0 || size_t(index) >= m_d->fields.size())
        return nullptr;
    return m_d->fields[size_t(index)].get();
}

Field *RecordSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return f;
    throw DbError(fieldNotFound(name));
}

Field *RecordSet::findField(const QString &name) const
{
    for (const auto &f : m_d->fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

bool RecordSet::hasDeclaredFields() const
{
    return m_d->declared;
}

bool RecordSet::active() const
{
    return m_d->state != DataSetState::Inactive;
}

DataSetState RecordSet::state() const
{
    return m_d->state;
}

void RecordSet::first()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    d.checkBrowseMode();
    d.cur = d.count() > 0 ? 0 : -1;
    d.bof = true;
    d.eof = d.count() == 0;
    d.scrolled();
}

void RecordSet::prior()
{
    m_d->move(-1);
}

void RecordSet::next()
{
    m_d->move(1);
}

void RecordSet::last()
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    d.checkBrowseMode();
    d.fetchAll();
    d.cur = d.count() - 1;
    d.eof = true;
    d.bof = d.count() == 0;
    d.scrolled();
}

void RecordSet::moveBy(int distance)
{
    m_d->move(distance);
}

bool RecordSet::bof() const
{
    return m_d->bof;
}

bool RecordSet::eof() const
{
    return m_d->eof;
}

// A new row not posted yet is not one of the rows: a set whose only row is being typed
// is empty, as the saves that walk a grid's rows expect.
bool RecordSet::isEmpty() const
{
    return !active() || m_d->count() - (m_d->state == DataSetState::Insert ? 1 : 0) == 0;
}

int RecordSet::recordCount() const
{
    return active() ? m_d->count() : 0;
}

int RecordSet::recNo() const
{
    return active() ? m_d->cur : -1;
}

void RecordSet::setRecNo(int position)
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    // The target is a row, not a place: leaving a pending row may shift positions.
    const int64_t target
        = position >= 0 && position < d.count() ? int64_t(d.order()[size_t(position)]) : -1;
    const bool targetIsPending = d.editing() && target == int64_t(d.editRow);
    d.checkBrowseMode();
    if (target >= 0) {
        const int now = d.positionOf(uint32_t(target));
        position = now >= 0 ? now : (targetIsPending ? d.cur : position);
    }
    d.ensureFetched(position);
    const int n = d.count();
    if (n > 0) {
        position = std::clamp(position, 0, n - 1);
        if (position != d.cur) {
            d.cur = position;
            d.bof = false;
            d.eof = false;
        }
    }
    d.scrolled();
}

void RecordSet::disableControls()
{
    if (m_d->disableCount++ == 0)
        m_d->suppressed = 0;
}

void RecordSet::enableControls()
{
    RecordSetPrivate &d = *m_d;
    if (d.disableCount == 0 || --d.disableCount > 0)
        return;
    const unsigned held = d.suppressed;
    d.suppressed = 0;
    if (held & eventBit(DataSource::Event::ActiveChanged))
        d.notify(DataSource::Event::ActiveChanged);
    if (held & eventBit(DataSource::Event::EditingChanged))
        d.notify(DataSource::Event::EditingChanged);
    d.dataChanged(DataChange::Reset);
}

bool RecordSet::controlsDisabled() const
{
    return m_d->disableCount > 0;
}

bool RecordSet::isNullAt(int row, int field) const
{
    return m_d->isNullAt(row, field);
}

QVariant RecordSet::valueAt(int row, int field) const
{
    return m_d->valueAt(row, field);
}

QString RecordSet::displayTextAt(int row, int field) const
{
    return m_d->textAt(row, field, true);
}

void RecordSet::attachDataSource(DataSource *source)
{
    if (source && std::find(m_d->sources.begin(), m_d->sources.end(), source) == m_d->sources.end())
        m_d->sources.push_back(source);
}

void RecordSet::detachDataSource(DataSource *source)
{
    auto &s = m_d->sources;
    s.erase(std::remove(s.begin(), s.end(), source), s.end());
}
