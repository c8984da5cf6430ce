#pragma once

#include <QString>

class DataSource;
class RecordSet;
class SqlConnection;

// What the lookup dialog searches and where it shows its rows.
struct LookupRequest
{
    // The search runs on it.
    SqlConnection *connection = nullptr;
    // The caller's: the grid shows the caller's rows through it, then each search's
    // result. It shows nothing once the dialog is gone.
    DataSource *source = nullptr;
    // The caller's open record set: its fields, in their order, make the select list
    // and the field list (by display label); its rows are shown before any search.
    RecordSet *dataSet = nullptr;
    // Written after FROM.
    QString table;
    // The statement's last line, beginning with a blank (" ORDER BY PROD_ID").
    QString tail;
};
