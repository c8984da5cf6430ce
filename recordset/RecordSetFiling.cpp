// The record set in a file: its fields and rows saved and loaded back (RecordSetFile).

#include "recordset/RecordSet.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSetPrivate.h"

#include "recordstore/RecordSetFile.h"
#include "db/DbError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Replaces fields and rows with a file's content and opens.
static void installContent(RecordSet &rs, RecordSetPrivate &d, RecordSetFile::Content &&content)
{
    // Each field def from the file becomes a field with its label and required flag.
    std::vector<std::unique_ptr<Field>> fresh;
    for (size_t i = 0; i < content.fields.size(); ++i) {
        const RecordSetFile::FieldDef &def = content.fields[i];
        auto f = std::make_unique<Field>(&rs, int(i), def.name, def.type, def.size);
        f->setDisplayLabel(def.label);
        f->setRequired(def.required);
        fresh.push_back(std::move(f));
    }
    // The old fields are moved into retired rather than destroyed here.
    for (auto &f : d.fields)
        d.retired.push_back(std::move(f));
    d.fields = std::move(fresh);
    // Cleared so that a later provider fetch takes one field per result column instead of matching
    // names.
    d.declared = false;
    RowStore rows;
    rows.columns = std::move(content.columns);
    rows.rows = content.rows;
    rows.natural.reserve(content.rows);
    // Every row counts as loaded and keeps its file order, so cancelUpdates treats them as loaded
    // rows.
    for (uint32_t r = 0; r < content.rows; ++r) {
        rows.inMemory.push_back(false);
        rows.natural.push_back(r);
    }
    d.closeCursor();
    d.install(std::move(rows));
    d.notify(DataSource::Event::ActiveChanged);
    d.fire(rs.AfterOpen);
    if (d.state != DataSetState::Inactive && d.count() > 0)
        d.scrolled();
}

void RecordSet::loadFromFile(const QString &path)
{
    // The set is closed first, so after any error below it stays closed.
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(recordSetTr("Cannot open file %1: %2").arg(path, file.errorString()));
    const QString shown = QFileInfo(path).fileName();
    // The size is checked against kMaxFileBytes before anything is read.
    if (file.size() > RecordSetFile::kMaxFileBytes)
        throw DbError(recordSetTr("%1 is too large for a record-set file").arg(shown));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DbError(recordSetTr("Cannot read file %1: %2").arg(path, file.errorString()));
    installContent(*this, *m_d, RecordSetFile::read(bytes, shown));
}

void RecordSet::loadFromBytes(const QByteArray &bytes)
{
    close();
    installContent(*this, *m_d, RecordSetFile::read(bytes, recordSetTr("The data")));
}

QByteArray RecordSet::saveToBytes() const
{
    const RecordSetPrivate &d = *m_d;
    std::vector<RecordSetFile::FieldDef> defs;
    for (const auto &f : d.fields) {
        RecordSetFile::FieldDef def;
        def.name = f->fieldName();
        def.type = f->dataType();
        def.size = f->size();
        def.label = f->hasDisplayLabel() ? f->displayLabel() : QString();
        def.required = f->required();
        defs.push_back(def);
    }
    std::vector<const Column *> cols;
    std::vector<uint32_t> rows;
    // An inactive set saves its fields with no rows. Rows go in the current order, sorted when
    // there is an index. A pending edit is saved with its stored values, since the buffer is not
    // written.
    if (d.state != DataSetState::Inactive) {
        for (const Column &c : d.store.columns)
            cols.push_back(&c);
        for (const uint32_t r : d.order()) {
            if (!(d.state == DataSetState::Insert && r == d.editRow))
                rows.push_back(r); // the stored rows; a new row not posted is not one
        }
    }
    return RecordSetFile::write(defs, cols, rows);
}

void RecordSet::saveToFile(const QString &path) const
{
    const QByteArray bytes = saveToBytes();
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(recordSetTr("Cannot write file %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DbError(recordSetTr("Cannot write file %1: %2").arg(path, file.errorString()));
}
