/*
 * Finds, checks and opens promotion-period bills in PSALE_MASTER. periodBillNumber looks a
 * period's bill up by its two dates through periodBillQueryLines. createPeriodBill takes a number
 * from the counter and, inside the callback takeBillNumber runs, looks the period up again on a
 * second query sharing the counter's connection, inserting with newBillInsertLines and
 * setNewBillParams only when none is found. billExists and periodBillNumber close and clear the
 * query they are handed and leave it closed, so a caller may pass one still open on other text.
 */
#include "item/PeriodBill.h"

#include "item/BillKind.h"
#include "item/BillNumber.h"
#include "item/PsaleSubColumns.h"

#include "db/SqlQuery.h"

QStringList periodBillQueryLines()
{
    return { QStringLiteral("SELECT * FROM PSALE_MASTER "),
        QStringLiteral(" WHERE INI_DATE = :INI_DATE "),
        QStringLiteral(" AND END_DATE = :END_DATE "),
        QStringLiteral(" AND ") + promotionBillCondition({}) + QStringLiteral(" ") };
}

QStringList newBillInsertLines()
{
    return { QStringLiteral("Insert into PSALE_MASTER(MASTERBILLID,BILL_DATE,INI_DATE,END_DATE,"),
        QStringLiteral("REASON,CHG_DATE,OVER_AMT,PINI_DATE,PEND_DATE,BILL_TYPE,BILL_KIND)"),
        QStringLiteral(" VALUES(:MASTERBILLID,:BILL_DATE,:INI_DATE,:END_DATE,"),
        QStringLiteral(
            ":REASON,:CHG_DATE,:OVER_AMT,:PINI_DATE,:PEND_DATE,:BILL_TYPE,:BILL_KIND) ") };
}

void setNewBillParams(SqlQuery &query, const QString &billNumber, const QString &start,
    const QString &end, const QString &today)
{
    // Only the bill number is trimmed; the dates and today are bound exactly as given.
    query.setParamText(QStringLiteral("MASTERBILLID"), billNumber.trimmed());
    query.setParamText(QStringLiteral("BILL_DATE"), today);
    query.setParamText(QStringLiteral("INI_DATE"), start);
    query.setParamText(QStringLiteral("END_DATE"), end);
    // REASON, OVER_AMT, BILL_TYPE and BILL_KIND are the same for every bill opened here, and
    // PINI_DATE and PEND_DATE repeat the period's two dates.
    query.setParamText(QStringLiteral("REASON"), QStringLiteral("群組促銷"));
    query.setParamText(QStringLiteral("CHG_DATE"), today);
    query.setParamInteger(QStringLiteral("OVER_AMT"), 0);
    query.setParamText(QStringLiteral("PINI_DATE"), start);
    query.setParamText(QStringLiteral("PEND_DATE"), end);
    query.setParamText(QStringLiteral("BILL_TYPE"), QStringLiteral("0"));
    query.setParamText(QStringLiteral("BILL_KIND"), QLatin1String(kPromotionBillKind));
}

bool billExists(SqlQuery &query, const QString &billNumber)
{
    query.close();
    query.clear();
    query.setText(QStringLiteral("SELECT 1 FROM PSALE_MASTER WHERE MASTERBILLID = :MASTERBILLID"));
    query.setParamText(QStringLiteral("MASTERBILLID"), billNumber);
    query.open();
    // eof right after open means no row matched, so found is true only when the number exists.
    const bool found = !query.eof();
    query.close();
    return found;
}

SqlStatement billProductsCommandText(const QString &billNumber)
{
    // The bill's distinct product numbers joined to PRODUCT by its key (PK_PRODUCT).
    return SqlStatement(QStringLiteral("SELECT P.* FROM ") + billProductsTable(QStringLiteral("S"))
        + QStringLiteral(" JOIN PRODUCT P ON P.PROD_ID = S.PROD_ID ORDER BY P.PROD_ID"))
        .bind(QStringLiteral("MASTERBILLID"), billNumber);
}

QString periodBillNumber(SqlQuery &query, const QString &start, const QString &end)
{
    query.close();
    query.clear();
    for (const QString &line : periodBillQueryLines())
        query.addLine(line);
    query.setParamText(QStringLiteral("INI_DATE"), start);
    query.setParamText(QStringLiteral("END_DATE"), end);
    query.open();
    // Only the first matching row is read; with no match the result is an empty string, which
    // callers test with isEmpty.
    const QString bill = query.eof() ? QString() : query.asString(QStringLiteral("MASTERBILLID"));
    query.close();
    return bill;
}

namespace {

// Inside the counter's transaction (work runs on the counter's connection): looks for
// the period's bill once more and, when there is none, inserts it numbered candidate.
// Returns false (and the bill found in *result) when another workstation had just
// opened the period, so that the caller gives the number back.
bool insertPeriodBillUnlessExists(SqlQuery &work, const QString &candidate, const QString &start,
    const QString &end, const QString &today, PeriodBill *result)
{
    const QString existing = periodBillNumber(work, start, end);
    if (!existing.isEmpty()) {
        result->number = existing;
        result->created = false;
        return false;
    }
    // clear drops the lookup's text before the insert lines are added; addLine builds on the
    // current text, so without it the lookup and the insert would run as one statement.
    work.clear();
    for (const QString &line : newBillInsertLines())
        work.addLine(line);
    setNewBillParams(work, candidate, start, end, today);
    work.execute();
    result->number = candidate;
    result->created = true;
    return true;
}

} // namespace

PeriodBill createPeriodBill(SqlQuery &counter, const QString &start, const QString &end,
    const QString &today, const QString &prefix, int mode,
    const std::function<void(const QString &bill)> &fill)
{
    PeriodBill result;
    // work uses the counter's connection, so its lookup and insert share the transaction
    // takeBillNumber drives while the counter query stays free for the number.
    SqlQuery work(counter.connection());
    takeBillNumber(counter, QStringLiteral("TEMP_PSALEID"), today, prefix, mode,
        [&](const QString &candidate) {
            // Returning false leaves result holding the existing bill with created false and skips
            // fill.
            if (!insertPeriodBillUnlessExists(work, candidate, start, end, today, &result))
                return false;
            if (fill)
                fill(candidate);
            return true;
        });
    // result is set only inside the callback; if takeBillNumber never calls it, number stays empty
    // and created false.
    return result;
}
