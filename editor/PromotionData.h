#pragma once

#include <functional>
#include <memory>
#include <vector>

class DataSetProvider;
class DataSource;
class RecordSet;
class RecordSetFill;
class SqlConnection;
class SqlQuery;

// The data of the promotion window: its two connections, its statements, the providers
// and record sets that the grids and lookups show, and their data sources. Built from
// the tables in PromotionData.cpp, not connected; the window binds its controls to the
// record sets and data sources, the item editor runs the statements.
//
// Every statement has one job, named beside it. The names are those the window's design
// gives.
class PromotionData
{
public:
    PromotionData();
    ~PromotionData();
    PromotionData(const PromotionData &) = delete;
    PromotionData &operator=(const PromotionData &) = delete;

    // Opens SQLConnection1 (a failure is a DbError) and starts filling the product
    // browser (ClientDataSet1) in the background, on a connection and thread of its own.
    // The environment variable TARN_BROWSER_FILL_SLOW_MS, when set, makes the list slow
    // on purpose (tests of a list that is still filling): chunks of ten rows, each after
    // that many milliseconds.
    void open();
    // The product browser's fill (its progress, its end, its failure).
    RecordSetFill *browserFill() const { return m_browserFill.get(); }
    // Waits, at most timeoutMs, for the browser's first rows (the first screen) and puts
    // them in. Returns whether any came.
    bool waitForBrowserRows(int timeoutMs = 3000);

    // Connections
    SqlConnection *SQLConnection1; // every read and write but the bill counter
    SqlConnection *SQLConnection2; // the bill counter, in transactions of its own

    // Statements of the item editor, one job each
    SqlQuery *SQLQuery1; // the bill of a period (the period bar)
    SqlQuery *SQLQuery2; // a product by number, barcode or second code (product entry)
    SqlQuery *SQLQuery3; // a save's delete of the item's rows
    SqlQuery *SQLQuery_PSALE; // whether the bill holds the entered product already
    SqlQuery *SQL_QueryPrice; // the stored item of the list's current product
    SqlQuery *SQL_UPDATE; // a save's inserts
    SqlQuery *SQL_Stop; // an item stopped (F6)
    SqlQuery *SQL_Resume; // an item resumed (the resume button)
    SqlQuery *SQL_PackQty; // whether a quantity is one of the product's selling units
    SqlQuery *SQL_Provider; // a supplier's name
    SqlQuery *SQL_ID; // the day's bill counter and a new period's bill (SQLConnection2)

    // The providers' statements (their record sets' command texts)
    SqlQuery *SQL_PRODLIST, *SQL_DataSub, *SQL_DataMQTY, *SQL_Product, *SQL_Fac, *SQL_PSaleMaster,
        *SQL_PSaleSub, *SQLDataSet1;
    DataSetProvider *DSP_PRODLIST, *DSP_DataSub, *DSP_DataMQTY, *DSP_Product, *DSP_Fac,
        *DSP_PSaleMaster, *DSP_PSaleSub, *DataSetProvider1;

    // Record sets
    RecordSet *CDS_PRODLIST; // the open bill's products (the bill pane)
    RecordSet *CDS_DataSub; // the product's selling units as read
    RecordSet *CDS_DataSub2; // the selling units with the item's promotion prices (upper grid)
    RecordSet *CDS_DataMQTY; // the item's buy-N packs (lower grid)
    RecordSet *CDS_PRODUCT; // the product lookup
    RecordSet *CDS_Fac; // the supplier lookup
    RecordSet *CDS_PSaleMaster; // the bill lookup
    RecordSet *CDS_PSaleSub; // the promoted-product lookup
    RecordSet *ClientDataSet1; // the product browser

    // Data sources
    DataSource *DS_ProdList; // CDS_PRODLIST: the bill pane's grid and the navigation buttons
    DataSource *DS_SUB2; // CDS_DataSub2: the upper pack grid
    DataSource *DS_SUBMQTY; // CDS_DataMQTY: the lower pack grid
    DataSource *DS_Search; // the record set a lookup shows (set for each lookup)
    DataSource *DataSource1; // ClientDataSet1: the product browser and its search box

private:
    std::vector<std::unique_ptr<SqlConnection>> m_connections;
    std::vector<std::unique_ptr<SqlQuery>> m_statements;
    std::vector<std::unique_ptr<DataSetProvider>> m_providers;
    std::vector<std::unique_ptr<RecordSet>> m_recordSets;
    std::vector<std::unique_ptr<DataSource>> m_dataSources;
    std::unique_ptr<RecordSetFill> m_browserFill;
};
