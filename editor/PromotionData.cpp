/*
 * Builds the promotion window's database objects from three name tables and hands each one out as
 * a named member. Two connections share the site's connection section. Statements come next, then
 * record sets, each with its provider and its own statement, then data sources bound to those
 * record sets. Every object is owned by a vector of unique pointers, and the destructor frees them
 * in the reverse order of dependence. open() connects and starts filling the product browser
 * (ClientDataSet1) in chunks in the background. It also keeps the browser's row total from one
 * start to the next.
 */
#include "editor/PromotionData.h"

#include "item/BillKind.h"
#include "item/SiteSettings.h"

#include "editor/BrowserTotal.h"
#include "editor/FieldTables.h"

#include "recordset/DataSetProvider.h"
#include "recordset/DataSource.h"
#include "recordset/RecordSet.h"
#include "recordset/RecordSetFill.h"

#include "db/SqlConnection.h"
#include "db/SqlQuery.h"

#include <QHash>
#include <QString>

#include <span>
#include <stdexcept>
#include <string>

namespace {

// A client record set, the provider it takes its rows from and the provider's
// statement, with the command text it starts with.
struct RecordSetRow
{
    const char *recordSet;
    const char *provider; // nullptr: filled by copying or loading
    const char *statement; // nullptr: none of its own
    const char *commandText; // %1: the condition of promotion bills (promotionBillCondition)
    int packetRecords = -1; // rows per fetch; -1: all
};

struct DataSourceRow
{
    const char *dataSource;
    const char *recordSet; // nullptr: bound at run time
};

struct StatementRow
{
    const char *statement;
    int connection; // 1: SQLConnection1, 2: SQLConnection2
};

// Statements that no record set owns. Only SQL_ID runs on the second connection; every other
// statement here, and every record set's statement, uses SQLConnection1.
const StatementRow statementTable[] = {
    { "SQLQuery1", 1 },
    { "SQLQuery2", 1 },
    { "SQLQuery3", 1 },
    { "SQLQuery_PSALE", 1 },
    { "SQL_QueryPrice", 1 },
    { "SQL_UPDATE", 1 },
    { "SQL_Stop", 1 },
    { "SQL_Resume", 1 },
    { "SQL_PackQty", 1 },
    { "SQL_Provider", 1 },
    { "SQL_ID", 2 },
};

// Aliases each unit's regular price, member price and cost as its promotion columns. A pack row
// therefore starts with promotion values equal to its regular ones until the stored item's values
// replace them.
const char *const packSelect = "select PROD_SALE.*,SAL_PRICE as PSALE_PRICE,VIP_PRICE AS "
                               "PVIP_PRICE,STD_COST AS PNEW_COST from PROD_SALE";

// Each row makes one record set. CDS_DataSub2 has neither provider nor statement, so it only holds
// rows copied into it. CDS_PRODUCT fetches 1000 rows per packet, and every other record set
// fetches all of its rows at once.
const RecordSetRow recordSetTable[] = {
    { "CDS_PRODLIST", "DSP_PRODLIST", "SQL_PRODLIST", "select * from PRODUCT" },
    { "CDS_DataSub", "DSP_DataSub", "SQL_DataSub", packSelect },
    { "CDS_DataSub2", nullptr, nullptr, nullptr },
    { "CDS_DataMQTY", "DSP_DataMQTY", "SQL_DataMQTY", packSelect },
    { "CDS_PRODUCT", "DSP_Product", "SQL_Product",
        "select First 1000 skip 0 * from PRODUCT\n"
        "order by PROD_ID",
        1000 },
    { "CDS_Fac", "DSP_Fac", "SQL_Fac",
        "select PROVIDER_ID, PROVIDER_NAME, PROVIDER_SNAME, INVO_HEAD, BUSINESS_NUM, "
        "PROVIDER_BOSS, CON_PHONE, CON_ADD, PROVIDER_PHONE, PROVIDER_FAX, PROVIDER_ID2, "
        "PROVIDER_IDAC from PROVIDER\n"
        "order by PROVIDER_ID" },
    { "CDS_PSaleMaster", "DSP_PSaleMaster", "SQL_PSaleMaster",
        "select MASTERBILLID, BILL_DATE, INI_DATE, END_DATE, REASON, PINI_DATE, PEND_DATE, "
        "BILL_TYPE, BILL_KIND from PSALE_MASTER\n"
        "WHERE %1" },
    { "CDS_PSaleSub", "DSP_PSaleSub", "SQL_PSaleSub",
        "select MASTERBILLID, TEMPPRODID, PROD_ID, PROD_NAME, PROD_BARCODE, INI_DATE, END_DATE, "
        "PSALE_FLAG, PSALE_PRICE, VIP_PRICE, BILL_KIND, STOP_SALE, PLIMIT_QTY from PSALE_SUB\n"
        "WHERE %1\n"
        "order by INI_DATE" },
    { "ClientDataSet1", "DataSetProvider1", "SQLDataSet1",
        "select PROD_ID,PROD_BARCODE,PROD_NAME,PROVIDER_ID,PROVIDER_NAME,UNITNAME,PSALE_PRICE  "
        "from PRODUCT\n"
        "ORDER BY PROD_BARCODE" },
};

// DS_Search starts with no record set; whoever uses it binds one at run time.
const DataSourceRow dataSourceTable[] = {
    { "DS_ProdList", "CDS_PRODLIST" },
    { "DS_SUB2", "CDS_DataSub2" },
    { "DS_SUBMQTY", "CDS_DataMQTY" },
    { "DS_Search", nullptr },
    { "DataSource1", "ClientDataSet1" },
};

// Looks a name up in the maps built by the constructor. A name missing from the tables throws
// std::logic_error at construction, so a renamed table row cannot leave a member null.
template<typename T> T *pick(const QHash<QString, T *> &objects, const char *name)
{
    T *object = objects.value(QLatin1String(name));
    if (!object)
        throw std::logic_error(std::string("the promotion data have no member ") + name);
    return object;
}

// The product browser's chunks: a first screen, then chunks that the window appends in
// a few milliseconds each.
constexpr int BrowserFirstRows = 200;
// The first screen shows 200 rows, and each chunk after it adds up to 16384 rows.
constexpr int BrowserChunkRows = 16384;
const char *const BrowserCountSql = "select count(*) from PRODUCT";

} // namespace

PromotionData::PromotionData()
{
    // Both connections are built from the same site section, so SQL_ID gets a session of its own
    // against the same database.
    m_connections.push_back(std::make_unique<SqlConnection>(siteConnectionSection()));
    SQLConnection1 = m_connections.back().get();
    m_connections.push_back(std::make_unique<SqlConnection>(siteConnectionSection()));
    SQLConnection2 = m_connections.back().get();

    QHash<QString, SqlQuery *> statements;
    auto newStatement = [&](const char *name, SqlConnection *connection) {
        m_statements.push_back(std::make_unique<SqlQuery>(connection));
        statements.insert(QLatin1String(name), m_statements.back().get());
        return m_statements.back().get();
    };
    for (const StatementRow &row : statementTable)
        newStatement(row.statement, row.connection == 2 ? SQLConnection2 : SQLConnection1);

    QHash<QString, DataSetProvider *> providers;
    QHash<QString, RecordSet *> recordSets;
    // The tables are read in order, so a statement is created before the provider that wraps it. A
    // record set's fields are declared before any data source is bound to it.
    for (const RecordSetRow &row : recordSetTable) {
        SqlQuery *statement = nullptr;
        if (row.statement) {
            statement = newStatement(row.statement, SQLConnection1);
            QString text = QString::fromUtf8(row.commandText);
            // The promotion-bill condition is substituted once, here at construction, into the two
            // PSALE command texts; later changes to the texts must keep %1 or lose the condition.
            if (text.contains(QLatin1String("%1")))
                text = text.arg(promotionBillCondition({}));
            statement->setText(text);
        }
        DataSetProvider *provider = nullptr;
        if (row.provider) {
            // A provider name met again reuses the first provider and the statement it was made
            // with. In that case the later row's statement is created but never given to a
            // provider.
            provider = providers.value(QLatin1String(row.provider));
            if (!provider) {
                m_providers.push_back(std::make_unique<DataSetProvider>(statement));
                provider = m_providers.back().get();
                providers.insert(QLatin1String(row.provider), provider);
            }
        }
        m_recordSets.push_back(std::make_unique<RecordSet>(QLatin1String(row.recordSet)));
        RecordSet *recordSet = m_recordSets.back().get();
        recordSet->setProvider(provider);
        // Only a positive count is set; the default of -1 leaves the record set's own packet
        // setting.
        if (row.packetRecords > 0)
            recordSet->setPacketRecords(row.packetRecords);
        FieldTables::declare(*recordSet, FieldTables::of(row.recordSet));
        recordSets.insert(QLatin1String(row.recordSet), recordSet);
    }

    QHash<QString, DataSource *> dataSources;
    for (const DataSourceRow &row : dataSourceTable) {
        m_dataSources.push_back(std::make_unique<DataSource>());
        DataSource *source = m_dataSources.back().get();
        // An unknown record-set name throws here through pick, before any member is assigned.
        if (row.recordSet)
            source->setDataSet(pick(recordSets, row.recordSet));
        dataSources.insert(QLatin1String(row.dataSource), source);
    }

    SQLQuery1 = pick(statements, "SQLQuery1");
    SQLQuery2 = pick(statements, "SQLQuery2");
    SQLQuery3 = pick(statements, "SQLQuery3");
    SQLQuery_PSALE = pick(statements, "SQLQuery_PSALE");
    SQL_QueryPrice = pick(statements, "SQL_QueryPrice");
    SQL_UPDATE = pick(statements, "SQL_UPDATE");
    SQL_Stop = pick(statements, "SQL_Stop");
    SQL_Resume = pick(statements, "SQL_Resume");
    SQL_PackQty = pick(statements, "SQL_PackQty");
    SQL_Provider = pick(statements, "SQL_Provider");
    SQL_ID = pick(statements, "SQL_ID");
    SQL_PRODLIST = pick(statements, "SQL_PRODLIST");
    SQL_DataSub = pick(statements, "SQL_DataSub");
    SQL_DataMQTY = pick(statements, "SQL_DataMQTY");
    SQL_Product = pick(statements, "SQL_Product");
    SQL_Fac = pick(statements, "SQL_Fac");
    SQL_PSaleMaster = pick(statements, "SQL_PSaleMaster");
    SQL_PSaleSub = pick(statements, "SQL_PSaleSub");
    SQLDataSet1 = pick(statements, "SQLDataSet1");

    DSP_PRODLIST = pick(providers, "DSP_PRODLIST");
    DSP_DataSub = pick(providers, "DSP_DataSub");
    DSP_DataMQTY = pick(providers, "DSP_DataMQTY");
    DSP_Product = pick(providers, "DSP_Product");
    DSP_Fac = pick(providers, "DSP_Fac");
    DSP_PSaleMaster = pick(providers, "DSP_PSaleMaster");
    DSP_PSaleSub = pick(providers, "DSP_PSaleSub");
    DataSetProvider1 = pick(providers, "DataSetProvider1");

    CDS_PRODLIST = pick(recordSets, "CDS_PRODLIST");
    CDS_DataSub = pick(recordSets, "CDS_DataSub");
    CDS_DataSub2 = pick(recordSets, "CDS_DataSub2");
    CDS_DataMQTY = pick(recordSets, "CDS_DataMQTY");
    CDS_PRODUCT = pick(recordSets, "CDS_PRODUCT");
    CDS_Fac = pick(recordSets, "CDS_Fac");
    CDS_PSaleMaster = pick(recordSets, "CDS_PSaleMaster");
    CDS_PSaleSub = pick(recordSets, "CDS_PSaleSub");
    ClientDataSet1 = pick(recordSets, "ClientDataSet1");

    DS_ProdList = pick(dataSources, "DS_ProdList");
    DS_SUB2 = pick(dataSources, "DS_SUB2");
    DS_SUBMQTY = pick(dataSources, "DS_SUBMQTY");
    DS_Search = pick(dataSources, "DS_Search");
    DataSource1 = pick(dataSources, "DataSource1");
}

PromotionData::~PromotionData()
{
    // The browser's fill before the record set it fills; data sources before the record
    // sets they show, record sets before their providers, providers before their
    // statements, statements before connections.
    m_browserFill.reset();
    m_dataSources.clear();
    m_recordSets.clear();
    m_providers.clear();
    m_statements.clear();
    m_connections.clear();
}

void PromotionData::open()
{
    // Only the first connection is opened here, and the browser fill is given its parameters to
    // read with.
    SQLConnection1->open();
    RecordSetFill::Options options;
    options.firstRows = BrowserFirstRows;
    options.chunkRows = BrowserChunkRows;
    // A list made slow on purpose (tests): chunks of ten rows, each after that many ms.
    if (const int slow = qEnvironmentVariableIntValue("TARN_BROWSER_FILL_SLOW_MS"); slow > 0) {
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so the
        // normal chunk sizes stay.
        options.firstRows = 10;
        options.chunkRows = 10;
        options.chunkDelayMs = slow;
    }
    const QString database = SQLConnection1->params().database;
    // The total stored for this database at the last whole read is passed to the fill. The browser
    // can then show a row count before its count query finishes.
    options.knownTotal = BrowserTotal::read(database);
    m_browserFill = std::make_unique<RecordSetFill>(*ClientDataSet1, SQLConnection1->params(),
        SQLDataSet1->text(), QString::fromLatin1(BrowserCountSql), options);
    RecordSetFill *fill = m_browserFill.get();
    // Example: with a known total of 5000, a whole read of 5003 rows writes 5003 for the next
    // start. A whole read of exactly 5000 writes nothing, and a read that was cut off or stopped
    // never writes.
    QObject::connect(
        fill, &RecordSetFill::ended, fill, [fill, database, known = options.knownTotal] {
            // A list read whole is the next start's total; one cut off or stopped is not.
            if (fill->whole() && fill->rows() != known)
                BrowserTotal::write(database, fill->rows());
        });
    // The fill runs on while the window is used; waitForBrowserRows blocks until rows arrive.
    m_browserFill->start();
}

bool PromotionData::waitForBrowserRows(int timeoutMs)
{
    // Returns false before open() has made the fill, without waiting.
    return m_browserFill && m_browserFill->waitForRows(timeoutMs);
}
