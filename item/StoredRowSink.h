#pragma once

#include "item/StoredItem.h"

#include "db/RowSink.h"

#include <string>
#include <vector>

class SqlQuery;

// Builds stored rows straight from fetched rows (SqlQuery::fetchInto), every column of
// the statement a value as SqlQuery::value gives it: numbers as doubles or integers,
// texts as strings, nulls invalid. A text equal to the same column's text in the row
// before shares that row's string: the rows of one bill repeat most of their texts
// (bill, dates, flags, user), and a list of thousands of rows keeps a fraction of the
// strings it would otherwise hold.
class StoredRowSink : public RowSink
{
public:
    // Reads the open query's remaining rows into rows() (every column of the statement a
    // value of the row), and closes it.
    void readAll(SqlQuery &query);
    std::vector<StoredRow> &rows() { return m_rows; }

    void putNull(int column) override;
    void putText(int column, const char *utf8, int length) override;
    void putInteger(int column, qint64 value) override;
    void putNumber(int column, double value) override;
    void endRow() override;

private:
    struct LastText
    {
        std::string bytes;
        QVariant value; // invalid: no text in this column yet
    };

    StoredRow m_row;
    std::vector<LastText> m_last;
    std::vector<StoredRow> m_rows;
};
