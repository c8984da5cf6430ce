#pragma once

#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/SqlStatement.h"
#include "db/SqlText.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <functional>

// The million-product catalogue with ten years of weekly bills when scripts/bench has
// made it (the bench then meets a realistic history), else the catalogue alone; "" when
// neither exists, which is said.
inline QString millionProductDatabase()
{
    const QString data = qEnvironmentVariable("TARN_BENCH_DATA");
    QString db = data + QStringLiteral("/history-10y-1000000.fdb");
    if (!QFileInfo::exists(db))
        db = data + QStringLiteral("/products-1000000.fdb");
    if (!QFileInfo::exists(db)) {
        std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
        return {};
    }
    std::printf("database: %s\n", qPrintable(QFileInfo(db).fileName()));
    return db;
}

// A statement alone, as a reference: opens it and reads every value of every row, each
// row also handed to eachRow when given; the rows read.
inline qint64 readEveryValue(SqlConnection &c, const SqlStatement &sql,
    const std::function<void(const SqlQuery &)> &eachRow = {})
{
    SqlQuery q(&c);
    q.setStatement(sql);
    qint64 rows = 0;
    for (q.open(); !q.eof(); q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i)
            (void)q.value(i);
        if (eachRow)
            eachRow(q);
        ++rows;
    }
    q.close();
    return rows;
}

// The million-product catalogue with ten years of weekly bills; "" when scripts/bench has
// not made it, which is said.
inline QString tenYearDatabase()
{
    const QString db
        = qEnvironmentVariable("TARN_BENCH_DATA") + QStringLiteral("/history-10y-1000000.fdb");
    if (QFileInfo::exists(db))
        return db;
    std::printf("skipped: %s not found (scripts/bench makes it)\n", qPrintable(db));
    return {};
}

// A promotion bill of kind "B" that a benchmark makes in a shared benchmark database
// and removes again, so that the database is left as it was found. A bill of the same
// number left behind by an interrupted run is removed first.
class BenchBill
{
public:
    BenchBill(
        SqlConnection &connection, const QString &number, const QString &start, const QString &end)
        : m_connection(connection)
        , m_number(number)
    {
        remove();
        SqlQuery q(&m_connection);
        q.setText(QStringLiteral("INSERT INTO PSALE_MASTER (MASTERBILLID, INI_DATE, END_DATE, "
                                 "BILL_KIND) VALUES (")
            + sqlQuote(number) + QStringLiteral(", ") + sqlQuote(start) + QStringLiteral(", ")
            + sqlQuote(end) + QStringLiteral(", 'B')"));
        q.execute();
    }
    // Removes the bill and its items (an error is printed, not thrown); a transaction
    // that an error left open is rolled back first.
    ~BenchBill()
    {
        try {
            if (m_connection.inTransaction())
                m_connection.rollback();
            remove();
        } catch (const DbError &e) {
            std::printf("error: the bill %s was not removed: %s\n", qPrintable(m_number),
                qPrintable(e.message()));
        }
    }
    BenchBill(const BenchBill &) = delete;
    BenchBill &operator=(const BenchBill &) = delete;

    const QString &number() const { return m_number; }

    // Deletes every item row, their history and the bill's own row.
    void remove() { remove(m_connection, m_number); }
    // The same for any bill: its item rows, their history (when the database has the
    // history table) and its own row.
    static void remove(SqlConnection &connection, const QString &number)
    {
        SqlQuery q(&connection);
        const QString where = QStringLiteral(" WHERE MASTERBILLID = ") + sqlQuote(number);
        q.setText(QStringLiteral("DELETE FROM PSALE_SUB") + where);
        q.execute();
        q.setText(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                 "WHERE RDB$RELATION_NAME = 'TP_ITEM_HISTORY'"));
        q.open();
        const bool history = q.asInteger(0) > 0;
        q.close();
        if (history) {
            q.setText(QStringLiteral("DELETE FROM TP_ITEM_HISTORY") + where);
            q.execute();
        }
        q.setText(QStringLiteral("DELETE FROM PSALE_MASTER") + where);
        q.execute();
    }

private:
    SqlConnection &m_connection;
    QString m_number;
};

// Opens q and reads every row, each column as text (as a box shows it); returns the
// rows read.
inline int fetchAll(SqlQuery &q)
{
    int rows = 0;
    qint64 chars = 0;
    for (q.open(); !q.eof(); q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i)
            chars += q.asString(i).size();
        ++rows;
    }
    q.close();
    return chars < 0 ? -1 : rows;
}
