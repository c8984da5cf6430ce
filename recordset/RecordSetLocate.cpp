// Locate: the first row whose field holds a value, by binary search on the active index or
// by a scan.

#include "recordset/RecordSet.h"

#include "recordset/RecordIndex.h"
#include "recordset/RecordSetPrivate.h"
#include "recordset/RecordSetValues.h"

#include "recordstore/TextCollation.h"
#include "db/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Case-insensitive prefix test with a quick refusal on the first character: the usual
// outcome of a scan over many rows.
class FoldedPrefix
{
public:
    explicit FoldedPrefix(const std::u32string &key)
        : m_key(key)
    {
        if (!key.empty()) {
            m_first = key[0];
            if (TextCollation::caseless(m_first))
                m_firstLen = TextCollation::encode(m_first, m_firstBytes);
        }
        m_ascii = std::all_of(key.begin(), key.end(), [](char32_t c) { return c < 0x80; });
        if (m_ascii)
            m_asciiKey.assign(key.begin(), key.end());
    }
    bool operator()(std::string_view t) const
    {
        if (m_key.empty())
            return true;
        if (t.empty())
            return false;
        if (m_ascii) {
            // Byte by byte while the text is ASCII (which folds to ASCII only, one byte
            // for one byte): codes and barcodes are decided here.
            const size_t k = m_asciiKey.size();
            size_t i = 0;
            for (; i < k && i < t.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(t[i]);
                if (b >= 0x80)
                    return TextCollation::compareFoldedToKey(t, m_key, true) == 0;
                if (TextCollation::foldAscii(b) != static_cast<unsigned char>(m_asciiKey[i]))
                    return false;
            }
            return i == k;
        }
        const unsigned char c = static_cast<unsigned char>(t[0]);
        if (c < 0x80) {
            // An ASCII character folds to ASCII only.
            if (TextCollation::foldAscii(c) != m_first)
                return false;
        } else if (m_firstLen > 0) {
            // Nothing folds to a caseless character but itself.
            if (t.size() < size_t(m_firstLen)
                || std::memcmp(t.data(), m_firstBytes, size_t(m_firstLen)) != 0)
                return false;
        }
        return TextCollation::compareFoldedToKey(t, m_key, true) == 0;
    }

private:
    const std::u32string &m_key;
    char32_t m_first = 0;
    unsigned char m_firstBytes[4] = {};
    int m_firstLen = 0;
    bool m_ascii = false; // the folded key is ASCII, held in m_asciiKey
    std::string m_asciiKey;
};

// The first position, in the current order, of a row that matches: by binary search on
// the active index when before is given (before(row): the row sorts ahead of every
// match), else by a scan that fetches further packets as it goes.
template<typename Match, typename Before>
int search(RecordSetPrivate &d, bool indexed, const Match &match, const Before *before)
{
    if (indexed && before) {
        const auto &o = d.order();
        const auto it = std::partition_point(o.begin(), o.end(), *before);
        return it != o.end() && match(*it) ? int(it - o.begin()) : -1;
    }
    if (d.indexField >= 0 && d.count() > 4096) {
        // The order of an index visits the stored rows at random, which is slow over
        // many rows: the first positions are tried directly (typing usually finds its
        // row there), then the rows are tested in storage order, which reads memory
        // front to back, and the first position that holds a marked row is the answer.
        const auto &o = d.order();
        constexpr size_t kDirect = 2048;
        for (size_t i = 0; i < kDirect; ++i) {
            if (match(o[i]))
                return int(i);
        }
        std::vector<uint64_t> marked((d.store.rows + 63) / 64, 0);
        bool any = false;
        for (uint32_t r = 0; r < d.store.rows; ++r) {
            if (match(r)) {
                marked[r >> 6] |= uint64_t(1) << (r & 63);
                any = true;
            }
        }
        if (!any)
            return -1;
        for (size_t i = kDirect; i < o.size(); ++i) {
            if ((marked[o[i] >> 6] >> (o[i] & 63)) & 1)
                return int(i);
        }
        return -1;
    }
    size_t from = 0;
    for (;;) {
        const auto &o = d.order();
        const uint32_t *rows = o.data();
        const size_t n = o.size();
        for (size_t i = from; i < n; ++i) {
            if (match(rows[i]))
                return int(i);
        }
        from = n;
        if (d.fetchPacket() == 0)
            return -1;
    }
}

using NoBefore = bool (*)(uint32_t);

// The first position whose row matches, in the order of an index on the number column
// col. Equal values stand together there and show the same text, so one test stands
// for a whole run of them; the end of a run is found by galloping, which costs one
// comparison when the next value differs. A zero is tested row by row: -0 and 0 sort
// together but may show differently.
template<typename Match>
int searchNumberIndex(const Column &col, const std::vector<uint32_t> &o, const Match &match)
{
    const size_t n = o.size();
    size_t i = 0;
    while (i < n) {
        const uint32_t r = o[i];
        if (match(r))
            return int(i);
        if (!col.isNull(r) && col.type() == FieldType::Number && col.number(r) == 0.0) {
            ++i;
            continue;
        }
        const auto same = [&](uint32_t x) { return RecordIndex::compareRows(col, x, r) == 0; };
        size_t inRun = i; // the last position known to hold the same value
        size_t probe = i + 1;
        for (size_t step = 1; probe < n && same(o[probe]); step *= 2) {
            inRun = probe;
            probe = inRun + step * 2;
        }
        const auto from = o.begin() + std::ptrdiff_t(inRun + 1);
        const auto to = o.begin() + std::ptrdiff_t(std::min(probe, n));
        i = size_t(std::partition_point(from, to, same) - o.begin());
    }
    return -1;
}

} // namespace

int RecordSetPrivate::find(int field, const QVariant &value, LocateOptions options)
{
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    const Field &f = *fields[size_t(field)];
    const bool indexed = field == indexField;
    if (indexed)
        fetchAll(); // a binary search needs every row
    // Each test reads the stored value: locate has left any pending row before this.
    const Column &col = store.columns[size_t(field)];

    if (f.dataType() == FieldType::String || partial) {
        // Text matching; a number field by its display text.
        QString text;
        if (value.isValid() && !value.isNull()) {
            const int id = value.typeId();
            text = (id == QMetaType::Double || id == QMetaType::Float)
                ? formatNumber(value.toDouble())
                : value.toString();
        }
        const QByteArray utf8 = text.toUtf8();
        const std::string key(utf8.constData(), size_t(utf8.size()));
        const std::u32string folded = TextCollation::foldedKey(key);

        if (f.dataType() != FieldType::String) {
            const int decimals = f.displayDecimals();
            const bool integer = f.dataType() == FieldType::Integer;
            const FoldedPrefix prefix(folded);
            const auto match = [&](uint32_t r) {
                char buf[64];
                int n = 0;
                if (!col.isNull(r)) {
                    if (integer) {
                        const auto res = std::to_chars(buf, buf + 63, col.integer(r));
                        n = int(res.ptr - buf);
                    } else {
                        n = RecordSetValues::numberTextUtf8(col.number(r), decimals, buf);
                    }
                }
                const std::string_view t(buf, size_t(n));
                if (ci)
                    return prefix(t);
                return t.size() >= key.size() && std::memcmp(t.data(), key.data(), key.size()) == 0;
            };
            if (indexed)
                return searchNumberIndex(col, order(), match);
            return search(*this, false, match, static_cast<const NoBefore *>(nullptr));
        }

        // A null text reads as an empty one (Column::text gives "" for it).
        if (ci && partial) {
            const FoldedPrefix prefix(folded);
            const auto match = [&](uint32_t r) { return prefix(col.text(r)); };
            const auto before = [&](uint32_t r) {
                return TextCollation::compareFoldedToKey(col.text(r), folded, true) < 0;
            };
            return search(*this, indexed, match, &before);
        }
        if (ci) {
            const auto match
                = [&](uint32_t r) { return TextCollation::foldedEquals(col.text(r), folded); };
            const auto before = [&](uint32_t r) {
                return TextCollation::compareFoldedToKey(col.text(r), folded, false) < 0;
            };
            return search(*this, indexed, match, &before);
        }
        if (!partial) {
            const auto match = [&](uint32_t r) { return col.text(r) == std::string_view(key); };
            const auto before = [&](uint32_t r) {
                return TextCollation::compareIndexOrder(col.text(r), key) < 0;
            };
            return search(*this, indexed, match, &before);
        }
        const auto match = [&](uint32_t r) {
            const std::string_view t = col.text(r);
            return t.size() >= key.size() && std::memcmp(t.data(), key.data(), key.size()) == 0;
        };
        if (!indexed)
            return search(*this, false, match, static_cast<const NoBefore *>(nullptr));
        // Case-sensitive prefix on the index: the matches lie among the case-insensitive
        // ones, which stand together.
        const auto &o = order();
        auto it = std::partition_point(o.begin(), o.end(), [&](uint32_t r) {
            return TextCollation::compareFoldedToKey(col.text(r), folded, true) < 0;
        });
        for (; it != o.end() && TextCollation::foldedStartsWith(col.text(*it), folded); ++it) {
            if (match(*it))
                return int(it - o.begin());
        }
        return -1;
    }

    // Whole-value matching of a number field, as a number.
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    double number = 0;
    if (text.trimmed().isEmpty()) {
        const auto match = [&](uint32_t r) { return col.isNull(r); };
        const auto before = [](uint32_t) { return false; };
        return search(*this, indexed, match, &before);
    }
    const int id = value.typeId();
    if (id == QMetaType::Double || id == QMetaType::Float || id == QMetaType::Int
        || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong) {
        number = value.toDouble();
    } else if (!RecordSetValues::parseNumber(text, &number)) {
        return -1; // not a number: no number field can match it
    }
    if (f.dataType() == FieldType::Integer) {
        if (number != std::floor(number) || std::fabs(number) >= 9.2e18)
            return -1;
        const int64_t whole = int64_t(number);
        const auto match = [&](uint32_t r) { return !col.isNull(r) && col.integer(r) == whole; };
        const auto before = [&](uint32_t r) { return col.isNull(r) || col.integer(r) < whole; };
        return search(*this, indexed, match, &before);
    }
    const auto match = [&](uint32_t r) { return !col.isNull(r) && col.number(r) == number; };
    const auto before = [&](uint32_t r) { return col.isNull(r) || col.number(r) < number; };
    return search(*this, indexed, match, &before);
}

bool RecordSet::locate(const QString &fieldName, const QVariant &value, LocateOptions options)
{
    RecordSetPrivate &d = *m_d;
    d.requireActive();
    Field *f = fieldByName(fieldName);
    d.checkBrowseMode();
    const int pos = d.find(f->index(), value, options);
    if (pos < 0)
        return false;
    d.cur = pos;
    d.bof = false;
    d.eof = false;
    d.scrolled();
    return true;
}
