/*
 * Reads a bill's history rows newest first, optionally narrowed by product and by first day, and
 * turns each row into entries: a field row gives itself, and a whole row added or removed gives
 * one entry per field that ItemDiff::rowFields finds in its decoded ROW_VALUES. Paging counts
 * entries rather than rows, so skip and first are applied as the entries are made. csv writes the
 * entries, under a fixed header, through SheetWriter.
 */
#include "changes/HistoryReader.h"

#include "store/ItemDiff.h"
#include "store/RowValues.h"

#include "item/StoredItem.h"

#include "sheet/CellText.h"
#include "sheet/SheetWriter.h"

#include "db/SqlQuery.h"
#include "db/SqlText.h"

#include <algorithm>

std::vector<HistoryEntry> HistoryReader::read(SqlQuery &query, const QString &billId,
    const QString &productNumber, const QString &since, int first, int skip)
{
    // A history row gives one entry or more (a row added or removed whole gives its
    // fields): the entries of a page are among the first first + skip rows.
    QString page;
    // A negative skip counts as 0 in the row limit.
    if (first > 0)
        page = QStringLiteral("FIRST %1 ").arg(qint64(first) + qMax(skip, 0));
    QString sql = QStringLiteral("SELECT ") + page
        + QStringLiteral("CHANGE_ID, CHANGED_AT, OS_USER, WORKSTATION, DB_USER, CHANGE_KIND, "
                         "MASTERBILLID, PROD_ID, ITEM_ROW, FIELD_NAME, OLD_VALUE, NEW_VALUE, "
                         "ROW_VALUES, UNDOES FROM TP_ITEM_HISTORY "
                         "WHERE MASTERBILLID = ")
        + sqlQuote(billId);
    if (!productNumber.isEmpty())
        sql += QStringLiteral(" AND PROD_ID = ") + sqlQuote(productNumber.trimmed());
    // The slashes of since become dashes for the cast, and a day given alone casts to its start.
    if (!since.isEmpty())
        sql += QStringLiteral(" AND CHANGED_AT >= CAST(")
            + sqlQuote(QString(since).replace(QLatin1Char('/'), QLatin1Char('-')))
            + QStringLiteral(" AS TIMESTAMP)");
    // Ordering within a change as well gives a fixed order to the rows, so the same request gives
    // the same page.
    sql += QStringLiteral(" ORDER BY CHANGE_ID DESC, PROD_ID, ITEM_ROW, FIELD_NAME");
    query.close();
    query.clear();
    query.setText(sql);
    std::vector<HistoryEntry> out;
    int skipped = 0;
    const auto add = [&](const HistoryEntry &e) {
        // The first skip entries are counted off and dropped, then at most first are kept; first
        // <= 0 keeps every one.
        if (skipped < skip) {
            ++skipped;
            return;
        }
        if (first <= 0 || out.size() < size_t(first))
            out.push_back(e);
    };
    std::vector<FieldChange> fields;
    // Reading stops once the page is full.
    for (query.open(); !query.eof() && (first <= 0 || out.size() < size_t(first)); query.next()) {
        HistoryEntry e;
        e.changeId = query.asInteger(0);
        // The timestamp comes as "YYYY-MM-DD hh:mm:ss": its date's dashes become slashes
        // (no date parsing and formatting per row).
        e.when = query.asString(1);
        if (e.when.size() >= 10) {
            e.when[4] = QLatin1Char('/');
            e.when[7] = QLatin1Char('/');
        }
        e.osUser = query.asString(2);
        e.workstation = query.asString(3);
        e.dbUser = query.asString(4);
        e.kind = query.asString(5);
        e.billId = query.asString(6);
        e.product = query.asString(7);
        e.row = query.asString(8);
        e.field = query.asString(9);
        e.undoes = query.isNull(13) ? 0 : query.asInteger(13);
        const bool added = e.field == QLatin1String(kRowAdded);
        StoredRow values;
        // A row added gives its fields as new values with no old row, and a row removed gives them
        // as old values; a ROW_VALUES that does not decode falls through to one entry with the
        // stored OLD_VALUE and NEW_VALUE.
        if ((added || e.field == QLatin1String(kRowRemoved))
            && RowValues::decode(query.asString(12), &values)) {
            fields.clear();
            ItemDiff::rowFields(
                e.row, added ? nullptr : &values, added ? &values : nullptr, &fields);
            std::sort(fields.begin(), fields.end(),
                [](const FieldChange &a, const FieldChange &b) { return a.field < b.field; });
            // e is reused for each field, so every entry keeps the row's change, time and who,
            // with only field and values replaced.
            for (const FieldChange &f : fields) {
                e.field = f.field;
                e.oldValue = f.oldValue;
                e.newValue = f.newValue;
                add(e);
            }
            continue;
        }
        e.oldValue = query.asString(10);
        e.newValue = query.asString(11);
        add(e);
    }
    query.close();
    return out;
}

// Each row, the header included, is built by CellText::textRow; billId and undoes are not among
// the columns.
QByteArray HistoryReader::csv(const std::vector<HistoryEntry> &entries, bool byteOrderMark)
{
    std::vector<SheetRow> rows { CellText::textRow({ QStringLiteral("when"), QStringLiteral("who"),
        QStringLiteral("workstation"), QStringLiteral("db_user"), QStringLiteral("kind"),
        QStringLiteral("product"), QStringLiteral("row"), QStringLiteral("field"),
        QStringLiteral("old"), QStringLiteral("new") }) };
    for (const HistoryEntry &e : entries)
        rows.push_back(CellText::textRow({ e.when, e.osUser, e.workstation, e.dbUser, e.kind,
            e.product, e.row, e.field, e.oldValue, e.newValue }));
    return SheetWriter::csv(rows, byteOrderMark);
}
