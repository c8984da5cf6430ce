/*
 * Gathers and renders a morning report on promotions. readMorningDigest fills a MorningDigest for
 * a day and a number of days ahead: the day's shelf-label work, the bills running in that window
 * (split into those starting and those ending in it), the history changes of the day before and
 * the day itself, labels printed but never hung, and the error findings from checking each running
 * bill. text and html render the same sections as plain lines and as an HTML page, listing the
 * stores of an optional chain only where they need work. pending tells whether anything calls for
 * action.
 */
#include "shelf/MorningDigest.h"

#include "item/BillCheck.h"
#include "item/BillKind.h"
#include "item/DatabaseCapabilities.h"
#include "item/SchemaStatus.h"

#include "db/Conversions.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"
#include "db/Transactions.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

// Moves a day's text by a number of days (negative for earlier) through QDate, so month and year
// ends roll over.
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
    // A missing tag face shows as -, so every field of the line stays in place.
    const auto face
        = [](const std::optional<TagFace> &f) { return f ? f->text() : QStringLiteral("-"); };
    return QStringLiteral("%1 %2 %3 %4 %5: %6 -> %7")
        .arg(l.place.isEmpty() ? QStringLiteral("-") : l.place, l.product, l.name,
            actionCaption(l.due.action), stateCaption(l.due.state), face(l.shows()), face(l.must));
}

// "S01 台北店: 無法讀取 (unreachable): ..., 逾期 (late) HQ..., 不符 HQ...: 1001,1002, 待上架 3"
QString storeText(const DigestStore &s)
{
    // Each part matches one condition of needsWork, so a store listed because it needs work never
    // yields an empty part list.
    QStringList parts;
    if (!s.reason.isEmpty())
        parts << QStringLiteral("無法讀取 (unreachable): ") + s.reason;
    if (!s.late.isEmpty())
        parts << QStringLiteral("逾期 (late) ") + s.late.join(QLatin1Char(' '));
    for (const DigestStore::Mismatch &m : s.mismatches)
        parts << QStringLiteral("不符 %1: %2").arg(m.bill, m.products.join(QLatin1Char(',')));
    if (s.unhung > 0)
        parts << QStringLiteral("待上架 %1").arg(s.unhung);
    return QStringLiteral("%1 %2: %3").arg(s.code, s.name, parts.join(QStringLiteral(", ")));
}

} // namespace

bool DigestStore::needsWork() const
{
    return !reason.isEmpty() || !late.isEmpty() || !mismatches.empty() || unhung > 0;
}

bool DigestChain::needsWork() const
{
    // A chain needs work when it could not be read at all or when any of its stores does. An empty
    // store list with no reason does not.
    return !reason.isEmpty() || std::any_of(stores.begin(), stores.end(), [](const DigestStore &s) {
        return s.needsWork();
    });
}

bool MorningDigest::pending() const
{
    // Only these count. Bills starting or ending and history changes are reported but never make
    // the digest pending on their own.
    return shelf.counts().pending > 0 || !errors.empty() || !unhung.empty()
        || (chain && chain->needsWork());
}

QString MorningDigest::text() const
{
    QStringList out;
    out << QStringLiteral("促銷晨報 %1 (之後 %2 日)").arg(date).arg(days) << QString();
    out << QStringLiteral("標籤工作 ") + shelf.summary();
    // Only shelf lines whose due work is not done are listed.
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
    // The plain text leaves out printedTo, which the HTML table shows.
    for (const ShelfRecord &r : unhung)
        out << QStringLiteral("  %1 %2 %3 %4")
                   .arg(r.product, r.face.bill, r.printedAt, r.printedBy);
    if (chain) {
        // Counts the stores needing work, so the header gives both the total and how many are
        // listed below.
        const long needing = std::count_if(chain->stores.begin(), chain->stores.end(),
            [](const DigestStore &s) { return s.needsWork(); });
        out << QString()
            << QStringLiteral("門市: %1 家, 待處理 %2")
                   .arg(int(chain->stores.size()))
                   .arg(int(needing));
        if (!chain->reason.isEmpty())
            out << QStringLiteral("  未讀取門市 (the stores were not read): ") + chain->reason;
        for (const DigestStore &s : chain->stores)
            if (s.needsWork())
                out << QStringLiteral("  ") + storeText(s);
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MorningDigest::html() const
{
    QString h;
    // Writes one table into h, escaping every title and cell. With no rows it writes a grey 無
    // paragraph instead, so an empty section shows no column titles.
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
    // The title is escaped both in the head and in the heading. The style keeps the first five
    // columns of each table on one line.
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
    // rows is reused by every table and cleared before each one after the first.
    std::vector<QStringList> rows;
    for (const ShelfLine &l : shelf.lines)
        if (!l.due.done())
            rows.push_back({ l.place, l.product, l.name, actionCaption(l.due.action),
                stateCaption(l.due.state), l.shows() ? l.shows()->text() : QString(),
                l.must ? l.must->text() : QString() });
    table({ "儲位", "品號", "品名", "動作", "狀態", "貨架上", "應顯示" }, rows);
    // Both bill sections share one layout, so they are looped over as a caption paired with a
    // pointer to their list.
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
    if (chain) {
        h += QStringLiteral("<h2>門市</h2>\n");
        if (!chain->reason.isEmpty())
            h += QStringLiteral("<p class=\"counts\">") + escaped(chain->reason)
                + QStringLiteral("</p>\n");
        rows.clear();
        // Only stores needing work become rows, so a chain whose stores are all fine shows the 無
        // paragraph under its heading.
        for (const DigestStore &s : chain->stores) {
            if (!s.needsWork())
                continue;
            QStringList mismatched;
            for (const DigestStore::Mismatch &m : s.mismatches)
                mismatched << m.bill + QStringLiteral(": ") + m.products.join(QLatin1Char(','));
            rows.push_back({ s.code, s.name, s.reason, s.late.join(QLatin1Char(' ')),
                mismatched.join(QStringLiteral("; ")), QString::number(s.unhung) });
        }
        table({ "門市", "名稱", "無法讀取", "逾期", "不符", "待上架" }, rows);
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

MorningDigest readMorningDigest(SqlConnection &connection, const DatabaseCapabilities &can,
    const QString &day, int days, const BillAudiences &audiences)
{
    MorningDigest d;
    d.date = day;
    d.days = days;
    // The shelf work is read before, and outside, the snapshot below.
    d.shelf = readShelfDay(connection, can, day);
    // The window runs from day to last, both included: with days 7, last is seven days after day.
    const QString last = shifted(day, days);
    std::vector<DigestBill> running;
    SqlQuery q(&connection);
    // The three queries run inside inReadSnapshot's callback, reusing one SqlQuery that is cleared
    // before each new text. The bill checks run after the callback.
    inReadSnapshot(connection, [&] {
        // A bill is running when it overlaps the window, starting no later than last and ending no
        // earlier than day. Its item count is the number of distinct products on its lines.
        q.setText(QStringLiteral("SELECT M.MASTERBILLID, M.INI_DATE, M.END_DATE, (SELECT "
                                 "COUNT(DISTINCT S.PROD_ID) FROM PSALE_SUB S WHERE "
                                 "S.MASTERBILLID = M.MASTERBILLID) FROM PSALE_MASTER M WHERE "
                                 "%1 AND M.INI_DATE <= :LAST_DAY AND M.END_DATE >= :FIRST_DAY "
                                 "ORDER BY M.INI_DATE, M.MASTERBILLID")
                      .arg(promotionBillCondition(QStringLiteral("M"))));
        q.setParamText(QStringLiteral("LAST_DAY"), last);
        q.setParamText(QStringLiteral("FIRST_DAY"), day);
        for (q.open(); !q.eof(); q.next()) {
            const DigestBill b { q.asString(0).trimmed(), q.asString(1), q.asString(2),
                int(q.asInteger(3)) };
            running.push_back(b);
            // Dates are compared as text, so the bill columns and the day must share a form that
            // sorts like the dates. A bill running from before day to after last lands in neither
            // list; one lying wholly inside the window lands in both.
            if (b.start >= day)
                d.starting.push_back(b);
            if (b.end <= last)
                d.ending.push_back(b);
        }
        q.close();
        // The query orders by start and bill id, and the stable sort by end keeps that order among
        // bills ending on the same day.
        std::stable_sort(d.ending.begin(), d.ending.end(),
            [](const DigestBill &a, const DigestBill &b) { return a.end < b.end; });

        if (can.history()) {
            q.clear();
            // The previous day's and the day's own changes (by TP_ITEM_HISTORY_AT), not
            // those of the days after a past day.
            q.setText(QStringLiteral("SELECT CHANGE_KIND, COALESCE(OS_USER, ''), COUNT(DISTINCT "
                                     "CHANGE_ID) FROM TP_ITEM_HISTORY WHERE CHANGED_AT >= "
                                     "CAST(:FROM_DAY AS TIMESTAMP) AND CHANGED_AT < "
                                     "CAST(:TO_DAY AS TIMESTAMP) GROUP BY 1, 2 ORDER BY 1, 2"));
            // Each kind and user pair counts distinct CHANGE_ID values, so rows sharing a change
            // id count once.
            q.setParamText(QStringLiteral("FROM_DAY"), dayStampText(shifted(day, -1)));
            q.setParamText(QStringLiteral("TO_DAY"), dayStampText(shifted(day, 1)));
            for (q.open(); !q.eof(); q.next())
                d.changes.push_back(
                    { q.asString(0).trimmed(), q.asString(1).trimmed(), int(q.asInteger(2)) });
            q.close();
        }
        q.clear();
        // Labels neither hung nor taken down and printed before the stamp of the day before, which
        // means printed over a day ago, oldest first.
        q.setText(ShelfRecordTable::select()
            + QStringLiteral(" WHERE T.HUNG_AT IS NULL AND T.DOWN_AT IS NULL AND T.PRINTED_AT < "
                             "CAST(:BEFORE_DAY AS TIMESTAMP) ORDER BY T.PRINTED_AT, T.PROD_ID"));
        q.setParamText(QStringLiteral("BEFORE_DAY"), dayStampText(shifted(day, -1)));
        for (q.open(); !q.eof(); q.next())
            d.unhung.push_back(ShelfRecordTable::read(q));
        q.close();
    });
    // Every running bill is checked, not only those starting or ending. Only Error findings are
    // kept, in the order of the bills.
    for (const DigestBill &b : running) {
        for (const Finding &f : checkBill(connection, b.billId, can.rowMarks(), audiences).findings)
            if (f.severity == FindingSeverity::Error)
                d.errors.push_back(f);
    }
    return d;
}
