#pragma once

#include "db/RowSink.h"

#include <QtGlobal>

// A row sink that reads every value of the rows it is given and keeps nothing: the
// reference of a fetch through the statement layer alone.
struct TouchSink : RowSink
{
    qint64 rows = 0;
    qint64 sum = 0;
    void putNull(int) override { }
    void putText(int, const char *p, int n) override
    {
        sum += n ? static_cast<unsigned char>(p[n - 1]) + n : 0;
    }
    void putInteger(int, qint64 v) override { sum += v & 1; }
    void putNumber(int, double v) override { sum += v > 0; }
    void endRow() override { ++rows; }
};
