/*
 * Keeps the tool's schema steps as one ordered list and brings a database up to the last of them.
 * upgradeSchema reads the starting version, makes sure TP_SCHEMA and its row exist, then takes
 * each step in its own transaction. Inside that transaction it reads the version under a row lock,
 * skips the step if it is already reached, and otherwise runs the step's statements and writes its
 * version. Lock conflicts are retried with a back-off. Metadata held by other attachments becomes
 * a DbError carrying schemaInUseMessage. The result pairs the version found at the start with the
 * one read at the end.
 */
#include "schema/SchemaUpgrade.h"

#include "access/AccessSchema.h"
#include "chain/ChainSchema.h"
#include "store/RowValues.h"
#include "item/PsaleSubColumns.h"
#include "shelf/ShelfRecord.h"

#include "db/DbConflict.h"
#include "db/DbError.h"
#include "db/SqlConnection.h"
#include "db/SqlQuery.h"
#include "db/Transactions.h"

#include <vector>

namespace {

// Engine codes of metadata that other attachments hold.
constexpr long kObjectInUse = 335544453; // isc_obj_in_use
constexpr long kNoMetaUpdate = 335544351; // isc_no_meta_update ("unsuccessful metadata update")
constexpr long kLockTimeout = 335544510; // isc_lock_timeout
// How many times one step is tried when a lock conflict refuses it; on the last failed try the
// engine's error is rethrown as it is.
constexpr int kUpgradeAttempts = 200;

// Built once on first use and returned by reference, so the span from schemaSteps stays valid.
// Versions must ascend in list order: latestSchemaVersion takes the last one, and upgradeSchema
// skips a step whenever the stored version is already at or past it.
const std::vector<SchemaStep> &steps()
{
    static const std::vector<SchemaStep> all {
        { 1, "品項列序 PSALE_SUB.TP_ITEM_ROW (each row's place in its item)",
            { QStringLiteral("ALTER TABLE PSALE_SUB ADD ") + QLatin1String(kItemRowColumn)
                + QStringLiteral(" INTEGER") } },
        { 2, "依商品索引 TP_PSALE_SUB_PRODUCT (promotion items by product across bills)",
            { QStringLiteral("CREATE INDEX TP_PSALE_SUB_PRODUCT ON PSALE_SUB (PROD_ID)") } },
        { 3, "異動紀錄 TP_ITEM_HISTORY (every change of an item, field by field)",
            { QStringLiteral("CREATE SEQUENCE TP_CHANGE_SEQ"),
                QStringLiteral("CREATE TABLE TP_ITEM_HISTORY (CHANGE_ID BIGINT NOT NULL, "
                               "MASTERBILLID VARCHAR(20) NOT NULL, PROD_ID VARCHAR(20) NOT NULL, "
                               "ITEM_ROW VARCHAR(40) NOT NULL, FIELD_NAME VARCHAR(31) NOT NULL, "
                               "OLD_VALUE VARCHAR(200), NEW_VALUE VARCHAR(200), "
                               "CHANGE_KIND VARCHAR(10) NOT NULL, OS_USER VARCHAR(64), "
                               "WORKSTATION VARCHAR(64), DB_USER VARCHAR(64), "
                               "CHANGED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL)") } },
        { 4, "異動紀錄索引 TP_ITEM_HISTORY_ITEM (an item's changes by bill and product)",
            { QStringLiteral("CREATE INDEX TP_ITEM_HISTORY_ITEM ON TP_ITEM_HISTORY "
                             "(MASTERBILLID, PROD_ID)") } },
        { 5, "標籤列印紀錄 TP_TAG_PRINTED (when each item's shelf tag was last printed)",
            { QStringLiteral(
                "CREATE TABLE TP_TAG_PRINTED (MASTERBILLID VARCHAR(20) NOT NULL, "
                "PROD_ID VARCHAR(20) NOT NULL, LAST_CHANGE BIGINT DEFAULT 0 NOT NULL, "
                "PRINTED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL, "
                "OS_USER VARCHAR(64), WORKSTATION VARCHAR(64), "
                "CONSTRAINT PK_TP_TAG_PRINTED PRIMARY KEY (MASTERBILLID, PROD_ID))") } },
        { 6,
            "異動紀錄整列 TP_ITEM_HISTORY.ROW_VALUES, UNDOES (a row added or removed in one "
            "history row; the change an undo takes back)",
            { QStringLiteral("ALTER TABLE TP_ITEM_HISTORY ADD ROW_VALUES VARCHAR(%1)")
                    .arg(kRowValuesWidth),
                QStringLiteral("ALTER TABLE TP_ITEM_HISTORY ADD UNDOES BIGINT") } },
        { 7, "異動編號索引 TP_ITEM_HISTORY_CHANGE (a change found by its number)",
            { QStringLiteral(
                "CREATE INDEX TP_ITEM_HISTORY_CHANGE ON TP_ITEM_HISTORY (CHANGE_ID)") } },
        { 8,
            "單品列索引 TP_PSALE_SUB_SINGLE (a bill's rows that may be an item's single-item "
            "row, the others not read)",
            { QStringLiteral("CREATE INDEX TP_PSALE_SUB_SINGLE ON PSALE_SUB COMPUTED BY (")
                + singleRowKey(QString()) + QLatin1Char(')') } },
        { 9,
            "上架標籤紀錄 TP_SHELF_TAG (each tag printed, what it shows, hung and taken down) "
            "and TP_PSALE_SUB_END (items by their own last day)",
            ShelfRecordTable::createStatements()
                << QStringLiteral("CREATE INDEX TP_PSALE_SUB_END ON PSALE_SUB (PEND_DATE)")
                // The morning list's changes of a day, by their time.
                << QStringLiteral(
                       "CREATE INDEX TP_ITEM_HISTORY_AT ON TP_ITEM_HISTORY (CHANGED_AT)") },
        { 10,
            "人員權限 TP_CLERK, TP_BUYER, TP_MANAGER (roles, their grants, the triggers that "
            "refuse what a role may not do, the history stamped by the engine)",
            accessSchemaStatements() },
        { 11,
            "門市連鎖 TP_CHAIN_* (head office's stores, groups, each bill's audience and "
            "versions, the delivery ledger; at a store what arrived and its local stops), "
            "the role TP_DELIVERY and the triggers that keep head office's bills",
            chainSchemaStatements() },
        { 12,
            "門市代號 TP_CHAIN_SITE.STORE_CODE (the code head office gave the store, stamped "
            "by its deliveries)",
            chainStoreCodeStatements() },
        { 13,
            "連鎖異動標記 TP_CHAIN_CHANGED (head office marks a bill whose rows changed, in "
            "the change's own transaction, so that a run reads the marks, not every bill)",
            chainChangeMarkStatements() },
        { 14, "連鎖異動標記 (the bills published or arrived before it marked, each looked at once)",
            chainPublishedMarkStatements() },
        { 15,
            "配送清除門市異動標記 (a delivery takes away a store's marks of the bill it "
            "writes: the board reads a bill back only when changed since)",
            chainMarkClearingStatements() },
    };
    return all;
}

// Returns 0 when the row is missing, as on a table not yet given its row. With lock, the read row
// stays locked until the caller's transaction ends.
int readVersion(SqlQuery &q, bool lock)
{
    q.open(QStringLiteral("SELECT VERSION FROM TP_SCHEMA WHERE ID = 1")
        + (lock ? QStringLiteral(" WITH LOCK") : QString()));
    // eof is tested before the value is read, so an empty result gives 0 instead of reading a
    // column that is not there.
    const int version = q.eof() ? 0 : int(q.asInteger(0));
    // WITH LOCK locks each row as it is fetched: read them all.
    while (!q.eof())
        q.next();
    q.close();
    return version;
}

// Runs sql in a transaction of its own; an error that says the object is already there
// (another workstation was quicker) is not one.
void runTolerating(SqlConnection &connection, const QString &sql,
    const std::function<bool(SqlQuery &)> &alreadyDone)
{
    // alreadyDone receives this same query after the rollback, so it can look for the object with
    // it.
    SqlQuery q(&connection);
    connection.startTransaction();
    try {
        q.setText(sql);
        q.execute();
        connection.commit();
    } catch (const DbError &) {
        // The refused transaction is rolled back before the check. If alreadyDone finds the
        // object, the error is dropped; otherwise it is rethrown unchanged.
        rollbackQuietly(connection);
        if (!alreadyDone(q))
            throw;
    }
}

// These errors are not retried. upgradeSchema turns them at once into the in-use message, because
// waiting does not free metadata held by another attachment. A failed metadata update counts only
// when isLockConflict also says it is a lock conflict.
bool inUse(const DbError &e)
{
    return e.hasCode(kObjectInUse) || e.hasCode(kLockTimeout)
        || (e.hasCode(kNoMetaUpdate) && isLockConflict(e));
}

// The version table and its one row, made once for any number of workstations.
void ensureVersionTable(SqlConnection &connection)
{
    // The table and its row are checked and created separately. If a workstation stopped after
    // creating the table, the next run still inserts the row, with version 0.
    SqlQuery q(&connection);
    if (!tableExists(q, QStringLiteral("TP_SCHEMA"))) {
        runTolerating(connection,
            QStringLiteral("CREATE TABLE TP_SCHEMA (ID INTEGER NOT NULL PRIMARY KEY, "
                           "VERSION INTEGER NOT NULL)"),
            [](SqlQuery &check) { return tableExists(check, QStringLiteral("TP_SCHEMA")); });
    }
    if (!statementFindsRow(q, QStringLiteral("SELECT 1 FROM TP_SCHEMA WHERE ID = 1"))) {
        runTolerating(connection,
            QStringLiteral("INSERT INTO TP_SCHEMA (ID, VERSION) VALUES (1, 0)"),
            [](SqlQuery &check) {
                return statementFindsRow(
                    check, QStringLiteral("SELECT 1 FROM TP_SCHEMA WHERE ID = 1"));
            });
    }
}

} // namespace

// Exposes the static list as a read-only span, in application order.
std::span<const SchemaStep> schemaSteps()
{
    return steps();
}

int latestSchemaVersion()
{
    // Never empty, so back() always has an element.
    return steps().back().version;
}

static_assert(kLatestSchemaVersion > 0);

// upgradeSchema appends the engine's own message to this text after a newline.
QString schemaInUseMessage(const SchemaStep &step)
{
    return QStringLiteral("資料庫升級第 %1 步無法執行: 其他工作站正在使用促銷資料表。"
                          "請關閉其他工作站的促銷維護程式後再執行一次。"
                          "(close the tool on the other workstations and run it again)")
        .arg(step.version);
}

UpgradeResult upgradeSchema(
    SqlConnection &connection, const std::function<void(const SchemaStep &)> &applied)
{
    // Each step starts and commits its own transaction, so this refuses to run inside a caller's
    // transaction.
    if (connection.inTransaction())
        throw DbError(QStringLiteral("The schema upgrade needs a connection without an open "
                                     "transaction"));
    UpgradeResult result;
    {
        SqlQuery q(&connection);
        // Read without a lock and before ensureVersionTable. A database without TP_SCHEMA
        // therefore reports before = 0, not the row that is about to be inserted.
        result.before = tableExists(q, QStringLiteral("TP_SCHEMA")) ? readVersion(q, false) : 0;
    }
    ensureVersionTable(connection);
    for (const SchemaStep &step : steps()) {
        // Counts from 1 for each step. A break ends the retries and moves on to the next step.
        for (int attempt = 1;; ++attempt) {
            SqlQuery q(&connection);
            connection.startTransaction();
            try {
                // The row lock makes a second workstation wait here until the first has
                // committed its step; it then finds the step done.
                const int version = readVersion(q, true);
                // For example, with version 12 stored, steps 1 to 12 each commit here, which
                // releases the lock, and break. Step 13 is the first one run.
                if (version >= step.version) {
                    connection.commit();
                    break;
                }
                // All of a step's statements and the version update below share one transaction. A
                // refusal part way rolls back the whole step, and the version stays at the
                // previous step.
                for (const QString &sql : step.statements) {
                    q.clear();
                    q.setText(sql);
                    q.execute();
                }
                q.clear();
                q.setText(QStringLiteral("UPDATE TP_SCHEMA SET VERSION = %1 WHERE ID = 1")
                              .arg(step.version));
                q.execute();
                connection.commit();
                // Called only after the commit and only for steps actually run, never for ones
                // found already done.
                if (applied)
                    applied(step);
                break;
            } catch (const DbError &e) {
                rollbackQuietly(connection);
                // The original statement and engine code are kept on the new error, with the
                // original message after the in-use text.
                if (inUse(e))
                    throw DbError(schemaInUseMessage(step) + QLatin1Char('\n') + e.message(),
                        e.statement(), e.gdsCode());
                // Any other error, or a conflict on the last allowed try, is rethrown. Other
                // conflicts wait conflictBackOff(attempt) and retry the step from the locked read.
                if (!isLockConflict(e) || attempt >= kUpgradeAttempts)
                    throw;
                conflictBackOff(attempt);
            }
        }
    }
    SqlQuery q(&connection);
    // Read unlocked once every step has committed or been found done.
    result.after = readVersion(q, false);
    return result;
}
