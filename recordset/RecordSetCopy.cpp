// Copy: another record set's fields and rows taken over.

#include "recordset/RecordSet.h"

#include "recordset/DataSource.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/RecordSetValues.h"

#include "recordstore/TextCollation.h"

void RecordSet::copyFrom(const RecordSet &source)
{
    RecordSetPrivate &d = *m_d;
    RecordSetPrivate &s = *source.m_d;
    // Copying onto itself changes nothing: no fetch, no reset.
    if (&source == this)
        return;
    // An open source is read to its end first, so rows still waiting in packets are copied too.
    if (s.state != DataSetState::Inactive)
        s.fetchAll();

    std::vector<std::unique_ptr<Field>> fresh;
    // Declared fields stay as they are; otherwise fresh fields mirroring the source are built only
    // when a name, type or size differs, and fresh stays empty when all match.
    if (!d.declared) {
        bool same = d.fields.size() == s.fields.size();
        for (size_t i = 0; same && i < s.fields.size(); ++i) {
            same = d.fields[i]->fieldName() == s.fields[i]->fieldName()
                && d.fields[i]->dataType() == s.fields[i]->dataType()
                && d.fields[i]->size() == s.fields[i]->size();
        }
        if (!same) {
            for (size_t i = 0; i < s.fields.size(); ++i) {
                const Field &sf = *s.fields[i];
                fresh.push_back(std::make_unique<Field>(
                    this, int(i), sf.fieldName(), sf.dataType(), sf.size()));
            }
        }
    }
    // Field i of the copy takes field map[i] of the source (-1: none, stays null).
    const auto &target = fresh.empty() ? d.fields : fresh;
    // Matched by name through findField, case-insensitively: copy fields A, B against source
    // fields b, C, a give map {2, 0}.
    std::vector<int> map(target.size(), -1);
    for (size_t i = 0; i < target.size(); ++i) {
        if (Field *sf = source.findField(target[i]->fieldName()))
            map[i] = sf->index();
    }

    RowStore rows;
    {
        std::vector<FieldType> types;
        for (const auto &f : target)
            types.push_back(f->dataType());
        rows.reset(types);
    }
    if (s.state != DataSetState::Inactive) {
        // Rows are taken in the source's current order, so an active index's order becomes the
        // copy's load order.
        for (const uint32_t r : s.order()) {
            if (s.state == DataSetState::Insert && r == s.editRow)
                continue; // a row not posted yet is not part of the source's rows
            for (size_t i = 0; i < target.size(); ++i) {
                Column &to = rows.columns[i];
                if (map[i] < 0) {
                    to.appendNull();
                    continue;
                }
                const Column &from = s.store.columns[size_t(map[i])];
                const Field &tf = *target[i];
                if (from.isNull(r)) {
                    to.appendNull();
                } else if (from.type() == to.type() && to.type() != FieldType::String) {
                    RecordSetValues::append(to, RecordSetValues::read(from, r));
                } else if (from.type() == FieldType::String && to.type() == FieldType::String) {
                    const std::string_view t = from.text(r);
                    // Text longer than a sized target field is cut to the byte count prefixBytes
                    // gives for tf.size(); unsized fields keep all of it.
                    const size_t n = tf.size() > 0 && t.size() > size_t(tf.size())
                        ? TextCollation::prefixBytes(t, tf.size())
                        : t.size();
                    to.appendText(t.data(), uint32_t(n));
                } else {
                    RecordSetValues::append(to,
                        RecordSetValues::convert(RecordSetValues::read(from, r), from.type(),
                            to.type(), tf.size(), tf.fieldName()));
                }
            }
            // Each row is marked false in inMemory and takes the next number in natural order, so
            // the copy's load order runs 0 to n-1.
            rows.inMemory.push_back(false);
            rows.natural.push_back(rows.rows++);
        }
    }

    // The old cursor closes only after every row is built, so a conversion that throws leaves this
    // set untouched.
    d.closeCursor();
    d.installFields(std::move(fresh));
    if (!d.declared) {
        // Display settings pair field i with source field i by position; unchanged fields have
        // matching names, rebuilt ones were made in source order.
        for (size_t i = 0; i < d.fields.size() && i < s.fields.size(); ++i) {
            Field &tf = *d.fields[i];
            const Field &sf = *s.fields[i];
            tf.setDisplayLabel(sf.hasDisplayLabel() ? sf.displayLabel() : QString());
            tf.setRequired(sf.required());
            tf.setReadOnly(sf.readOnly());
            tf.setDisplayDecimals(sf.displayDecimals());
            tf.setDisplayWidth(sf.displayWidth());
        }
    }
    d.install(std::move(rows));
    d.notify(DataSource::Event::ActiveChanged);
    d.fire(AfterOpen);
    // AfterScroll follows AfterOpen only when the copy holds rows; an inactive source yields an
    // open, empty set.
    if (d.state != DataSetState::Inactive && d.count() > 0)
        d.scrolled();
}
