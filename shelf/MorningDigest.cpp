#include "shelf/MorningDigest.h"

#include "item/BillCheck.h"
#include "item/BillKind.h"
#include "item/DatabaseCapabilities.h"
#include "item/SchemaStatus.h"

#include "db/Conversions.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlText.h"
#include "db/Transactions.h"

#include <QDate>
#include <QDateTime>

namespace {

QString shifted(const QString &day, int days)
{
    return dayText(dayOf(day).addDays(days));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString shelfLineText(const ShelfLine &l)
{
    const auto face
        = [](const std::optional<TagFace> &f) { return f ? f->text() : QStringLiteral("-"); };
    return QStringLiteral("%1 %2 %3 %4 %5: %6 -> %7")
        .arg(l.place.isEmpty() ? QStringLiteral("-") : l.place, l.product, l.name,
            actionCaption(l.due.action), stateCaption(l.due.state), face(l.shows()), face(l.must));
}

} // namespace

bool MorningDigest::pending() const
{
    return shelf.counts().pending > 0 || !errors.empty() || !unhung.empty();
}

QString MorningDigest::text() const
{
    QStringList out;
    out << QStringLiteral("促銷晨報 %1 (之後 %2 日)").arg(date).arg(days) << QString();
    out << QStringLiteral("標籤工作 ") + shelf.summary();
    for (const ShelfLine &l : shelf.lines)
        if (!l.due.done())
            out << QStringLiteral("  ") + shelfLineText(l);
    out << QString() << QStringLiteral("開始的促銷單:");
    for (const DigestBill &b : starting)
        out << QStringLiteral("  %1 %2 ~ %3 品項 %4").arg(b.billId, b.start, b.end).arg(b.items);
    out << QStringLiteral("結束的促銷單:");
    for (const DigestBill &b : ending)
        out << QStringLiteral("  %1 %2 ~ %3 品項 %4").arg(b.billId, b.start, b.end).arg(b.items);
    out << QString() << QStringLiteral("檢查錯誤: %1").arg(errors.size());
    for (const Finding &f : errors)
        out << QStringLiteral("  %1 %2 %3 %4").arg(f.billId, f.code, f.product, f.text);
    out << QString() << QStringLiteral("昨日以來的異動:");
    for (const DigestChanges &c : changes)
        out << QStringLiteral("  %1 %2: %3").arg(c.kind, c.who).arg(c.changes);
    out << QString() << QStringLiteral("已列印超過一天未上架: %1").arg(unhung.size());
    for (const ShelfRecord &r : unhung)
        out << QStringLiteral("  %1 %2 %3 %4")
                   .arg(r.product, r.face.bill, r.printedAt, r.printedBy);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MorningDigest::html() const
{
    QString h;
    const auto table = [&h](const QStringList &titles, const std::vector<QStringList> &rows) {
        if (rows.empty()) {
            h += QStringLiteral("<p class=\"none\">無</p>\n");
            return;
        }
        h += QStringLiteral("<table><tr>");
        for (const QString &t : titles)
            h += QStringLiteral("<th>") + escaped(t) + QStringLiteral("</th>");
        h += QStringLiteral("</tr>\n");
        for (const QStringList &row : rows) {
            h += QStringLiteral("<tr>");
            for (const QString &cell : row)
                h += QStringLiteral("<td>") + escaped(cell) + QStringLiteral("</td>");
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</table>\n");
    };
    const QString title = QStringLiteral("促銷晨報 %1").arg(date);
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\">"
                        "<title>")
        + escaped(title)
        + QStringLiteral("</title><style>body{font-family:sans-serif;margin:1.5em}"
                         "h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.4em}"
                         "table{border-collapse:collapse}td,th{border:1px solid #bbb;"
                         "padding:2px 8px;text-align:left}th{background:#eee;white-space:nowrap}"
                         "td:nth-child(-n+5){white-space:nowrap}"
                         ".none{color:#666}.counts{font-weight:bold;color:#a00}"
                         "</style></head><body>\n<h1>")
        + escaped(title) + QStringLiteral("</h1>\n");
    h += QStringLiteral("<h2>標籤工作</h2>\n<p class=\"counts\">") + escaped(shelf.summary())
        + QStringLiteral("</p>\n");
    std::vector<QStringList> rows;
    for (const ShelfLine &l : shelf.lines)
        if (!l.due.done())
            rows.push_back({ l.place, l.product, l.name, actionCaption(l.due.action),
                stateCaption(l.due.state), l.shows() ? l.shows()->text() : QString(),
                l.must ? l.must->text() : QString() });
    table({ "儲位", "品號", "品名", "動作", "狀態", "貨架上", "應顯示" }, rows);
    for (const auto &[caption, bills] :
        { std::pair { QStringLiteral("開始的促銷單 (%1 日內)").arg(days), &starting },
            std::pair { QStringLiteral("結束的促銷單 (%1 日內)").arg(days), &ending } }) {
        h += QStringLiteral("<h2>") + escaped(caption) + QStringLiteral("</h2>\n");
        rows.clear();
        for (const DigestBill &b : *bills)
            rows.push_back({ b.billId, b.start, b.end, QString::number(b.items) });
        table({ "促銷單", "起日", "迄日", "品項" }, rows);
    }
    h += QStringLiteral("<h2>檢查錯誤</h2>\n");
    rows.clear();
    for (const Finding &f : errors)
        rows.push_back({ f.billId, f.code, f.product, f.text });
    table({ "促銷單", "代碼", "品號", "說明" }, rows);
    h += QStringLiteral("<h2>昨日以來的異動</h2>\n");
    rows.clear();
    for (const DigestChanges &c : changes)
        rows.push_back({ c.kind, c.who, QString::number(c.changes) });
    table({ "種類", "人員", "異動數" }, rows);
    h += QStringLiteral("<h2>已列印超過一天未上架</h2>\n");
    rows.clear();
    for (const ShelfRecord &r : unhung)
        rows.push_back({ r.product, r.face.bill, r.printedAt, r.printedBy, r.printedTo });
    table({ "品號", "促銷單", "列印時間", "人員", "印表機或檔案" }, rows);
    h += QStringLiteral("</body></html>\n");
    return h;
}

MorningDigest readMorningDigest(
    SqlConnection &connection, const DatabaseCapabilities &can, const QString &day, int days)
{
    MorningDigest d;
    d.date = day;
    d.days = days;
    d.shelf = readShelfDay(connection, can, day);
    const QString last = shifted(day, days);
    std::vector<DigestBill> running;
    SqlQuery q(&connection);
    inReadSnapshot(connection, [&] {
        q.setText(
            QStringLiteral("SELECT M.MASTERBILLID, M.INI_DATE, M.END_DATE, (SELECT "
                           "COUNT(DISTINCT S.PROD_ID) FROM PSALE_SUB S WHERE "
                           "S.MASTERBILLID = M.MASTERBILLID) FROM PSALE_MASTER M WHERE "
                           "%3 AND M.INI_DATE <= %1 AND M.END_DATE >= %2 "
                           "ORDER BY M.INI_DATE, M.MASTERBILLID")
                .arg(sqlQuote(last), sqlQuote(day), promotionBillCondition(QStringLiteral("M"))));
        for (q.open(); !q.eof(); q.next()) {
            const DigestBill b { q.asString(0).trimmed(), q.asString(1), q.asString(2),
                int(q.asInteger(3)) };
            running.push_back(b);
            if (b.start >= day)
                d.starting.push_back(b);
            if (b.end <= last)
                d.ending.push_back(b);
        }
        q.close();
        std::stable_sort(d.ending.begin(), d.ending.end(),
            [](const DigestBill &a, const DigestBill &b) { return a.end < b.end; });

        if (can.history()) {
            q.clear();
            // The previous day's and the day's own changes (by TP_ITEM_HISTORY_AT), not
            // those of the days after a past day.
            const auto moment = [](const QString &d) {
                return sqlQuote(QString(d).replace(QLatin1Char('/'), QLatin1Char('-')));
            };
            q.setText(QStringLiteral("SELECT CHANGE_KIND, COALESCE(OS_USER, ''), COUNT(DISTINCT "
                                     "CHANGE_ID) FROM TP_ITEM_HISTORY WHERE CHANGED_AT >= "
                                     "CAST(%1 AS TIMESTAMP) AND CHANGED_AT < CAST(%2 AS TIMESTAMP) "
                                     "GROUP BY 1, 2 ORDER BY 1, 2")
                          .arg(moment(shifted(day, -1)), moment(shifted(day, 1))));
            for (q.open(); !q.eof(); q.next())
                d.changes.push_back(
                    { q.asString(0).trimmed(), q.asString(1).trimmed(), int(q.asInteger(2)) });
            q.close();
        }
        q.clear();
        q.setText(ShelfRecordTable::select()
            + QStringLiteral(" WHERE T.HUNG_AT IS NULL AND T.DOWN_AT IS NULL AND T.PRINTED_AT < "
                             "CAST(%1 AS TIMESTAMP) ORDER BY T.PRINTED_AT, T.PROD_ID")
                  .arg(sqlQuote(shifted(day, -1).replace(QLatin1Char('/'), QLatin1Char('-')))));
        for (q.open(); !q.eof(); q.next())
            d.unhung.push_back(ShelfRecordTable::read(q));
        q.close();
    });
    for (const DigestBill &b : running) {
        for (const Finding &f : checkBill(connection, b.billId, can.rowMarks()).findings)
            if (f.severity == FindingSeverity::Error)
                d.errors.push_back(f);
    }
    return d;
}
