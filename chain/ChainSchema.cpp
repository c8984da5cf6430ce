/*
 * Builds the SQL text of the chain's schema-upgrade steps: the tables, the delivery role and its
 * grants, the guard triggers on a store's head-office bills, and the triggers that mark changed
 * bills. Each public function returns its step's statements in the order they must run. The
 * helpers only assemble trigger bodies, splicing in the role name, the exception name and the
 * column list from psaleSubColumns().
 */
#include "chain/ChainSchema.h"

#include "access/AccessSchema.h"
#include "item/PsaleSubColumns.h"

namespace {

// Not limited by the chain's triggers: the delivery role, SYSDBA, the tables' owner.
QString unlimited()
{
    // Spliced into both guard triggers so that they exit at once for these connections. The owner
    // is looked up from PSALE_SUB, so the PSALE_MASTER trigger uses that same owner.
    return QStringLiteral("CURRENT_ROLE = '%1' OR CURRENT_USER = 'SYSDBA' OR CURRENT_USER = "
                          "(SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE "
                          "RDB$RELATION_NAME = 'PSALE_SUB')")
        .arg(QLatin1String(kDeliveryRole));
}

// Every column of a row but the stop flag and the stamps a stop writes: unchanged.
QString onlyStopChanged()
{
    // IS NOT DISTINCT FROM counts two NULLs as equal, so a column that stays NULL keeps the
    // condition true. Any other column that changes makes the whole conjunction false, and the row
    // trigger refuses the update.
    QStringList same;
    for (const PsaleSubColumn &c : psaleSubColumns()) {
        const QLatin1String name(c.name);
        if (name == QLatin1String("STOP_SALE") || name == QLatin1String("CHG_DATE")
            || name == QLatin1String("CHG_USER") || name == QLatin1String("KEYINTIME"))
            continue;
        same << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(name);
    }
    // The column named by kItemRowColumn must also stay unchanged, in addition to the ones
    // psaleSubColumns() lists.
    same << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(QLatin1String(kItemRowColumn));
    return same.join(QStringLiteral(" AND "));
}

// Runs before the change, so a refusal stops it. The bill is looked up by OLD first, then by NEW.
// An insert into a delivered bill, or an update that moves a row into or out of one, therefore
// finds a LOCAL_RULE and is refused. A SELECT INTO that finds no row leaves RULE_TEXT NULL, so
// rows of a shop's own bills pass untouched.
QString rowsTrigger()
{
    // With LOCAL_RULE 'none', every change is refused. Example for 'stop': a clerk changes
    // STOP_SALE from 'N' to 'Y' plus CHG_DATE; the stop row is written with CURRENT_USER and the
    // update goes through. An update that leaves STOP_SALE as it was and changes only the stamps
    // passes without touching TP_CHAIN_LOCAL_STOP.
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER TP_PSALE_SUB_CHAIN FOR PSALE_SUB ACTIVE BEFORE INSERT OR "
        "UPDATE OR DELETE POSITION 1 AS\n"
        "DECLARE RULE_TEXT VARCHAR(4);\n"
        "BEGIN\n"
        "  IF (%1) THEN EXIT;\n"
        "  IF (NOT INSERTING) THEN\n"
        "    SELECT LOCAL_RULE FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = OLD.MASTERBILLID "
        "INTO RULE_TEXT;\n"
        "  IF (RULE_TEXT IS NULL AND NOT DELETING) THEN\n"
        "    SELECT LOCAL_RULE FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = NEW.MASTERBILLID "
        "INTO RULE_TEXT;\n"
        "  IF (RULE_TEXT IS NULL) THEN EXIT;\n"
        "  IF (UPDATING AND RULE_TEXT = 'stop' AND NEW.MASTERBILLID IS NOT DISTINCT FROM "
        "OLD.MASTERBILLID AND NEW.PROD_ID IS NOT DISTINCT FROM OLD.PROD_ID AND %2) THEN\n"
        "  BEGIN\n"
        "    IF (NEW.STOP_SALE = 'Y' AND OLD.STOP_SALE IS DISTINCT FROM 'Y') THEN\n"
        "      UPDATE OR INSERT INTO TP_CHAIN_LOCAL_STOP (MASTERBILLID, PROD_ID, STOPPED_BY, "
        "STOPPED_AT) VALUES (NEW.MASTERBILLID, NEW.PROD_ID, CURRENT_USER, CURRENT_TIMESTAMP) "
        "MATCHING (MASTERBILLID, PROD_ID);\n"
        "    ELSE IF (NEW.STOP_SALE IS DISTINCT FROM 'Y' AND OLD.STOP_SALE = 'Y') THEN\n"
        "      DELETE FROM TP_CHAIN_LOCAL_STOP WHERE MASTERBILLID = NEW.MASTERBILLID AND "
        "PROD_ID = NEW.PROD_ID;\n"
        "    EXIT;\n"
        "  END\n"
        "  EXCEPTION %3;\n"
        "END")
        .arg(unlimited(), onlyStopChanged(), QLatin1String(kHeadOfficeBillException));
}

// Covers updates and deletes only, with no local-rule exception, so outside the unlimited
// connections a delivered bill's master row cannot change at all. Only OLD is checked, so an
// insert into PSALE_MASTER is not refused here.
QString masterTrigger()
{
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER TP_PSALE_MASTER_CHAIN FOR PSALE_MASTER ACTIVE BEFORE "
        "UPDATE OR DELETE POSITION 1 AS\n"
        "BEGIN\n"
        "  IF (%1) THEN EXIT;\n"
        "  IF (EXISTS (SELECT 1 FROM TP_CHAIN_ARRIVED WHERE MASTERBILLID = OLD.MASTERBILLID)) "
        "THEN\n"
        "    EXCEPTION %2;\n"
        "END")
        .arg(unlimited(), QLatin1String(kHeadOfficeBillException));
}

} // namespace

// The tables, role and exception come before the grants and triggers that name them. The roles
// string lets a single GRANT reach the clerk, buyer and manager roles at once.
QStringList chainSchemaStatements()
{
    const QString roles = QStringLiteral("ROLE %1, ROLE %2, ROLE %3")
                              .arg(QLatin1String(kClerkRole), QLatin1String(kBuyerRole),
                                  QLatin1String(kManagerRole));
    const QString delivery = QStringLiteral("ROLE ") + QLatin1String(kDeliveryRole);
    // The EXECUTE BLOCK creates the delivery role only when RDB$ROLES lacks it, so a database that
    // already has the role still gets through this step.
    QStringList out {
        QStringLiteral(
            "CREATE TABLE TP_CHAIN_SITE (ID INTEGER NOT NULL PRIMARY KEY, KIND CHAR(1))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_STORE (CODE VARCHAR(10) NOT NULL PRIMARY KEY, "
                       "NAME VARCHAR(50) NOT NULL, DATABASE_NAME VARCHAR(255) NOT NULL, "
                       "DELIVERY_USER VARCHAR(63) NOT NULL, REMOVED CHAR(1) DEFAULT 'N' NOT NULL, "
                       "ADDED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL)"),
        QStringLiteral("CREATE TABLE TP_CHAIN_GROUP (GROUP_NAME VARCHAR(31) NOT NULL, "
                       "CODE VARCHAR(10) NOT NULL, CONSTRAINT PK_TP_CHAIN_GROUP PRIMARY KEY "
                       "(GROUP_NAME, CODE))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_AUDIENCE (MASTERBILLID VARCHAR(20) NOT NULL, "
                       "KIND CHAR(1) NOT NULL, NAME VARCHAR(31) NOT NULL, CONSTRAINT "
                       "PK_TP_CHAIN_AUDIENCE PRIMARY KEY (MASTERBILLID, KIND, NAME))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_VERSION (MASTERBILLID VARCHAR(20) NOT NULL, "
                       "VERSION INTEGER NOT NULL, CHECKSUM VARCHAR(64) NOT NULL, "
                       "LOCAL_RULE VARCHAR(4) NOT NULL, MASTER_VALUES VARCHAR(2000), "
                       "MADE_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL, "
                       "MADE_BY VARCHAR(63), CONSTRAINT PK_TP_CHAIN_VERSION PRIMARY KEY "
                       "(MASTERBILLID, VERSION))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_VERSION_ROW (MASTERBILLID VARCHAR(20) NOT NULL, "
                       "VERSION INTEGER NOT NULL, ROW_NO INTEGER NOT NULL, PROD_ID VARCHAR(20), "
                       "ROW_VALUES VARCHAR(4000) NOT NULL, CONSTRAINT PK_TP_CHAIN_VERSION_ROW "
                       "PRIMARY KEY (MASTERBILLID, VERSION, ROW_NO))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_DELIVERY (CODE VARCHAR(10) NOT NULL, "
                       "MASTERBILLID VARCHAR(20) NOT NULL, VERSION INTEGER, CHECKSUM VARCHAR(64), "
                       "STATE VARCHAR(10) NOT NULL, REASON VARCHAR(1000), LEFT_OUT VARCHAR(2000), "
                       "TRIED_AT TIMESTAMP, PENDING_SINCE TIMESTAMP, DELIVERED_AT TIMESTAMP, "
                       "CONSTRAINT PK_TP_CHAIN_DELIVERY PRIMARY KEY (CODE, MASTERBILLID))"),
        QStringLiteral("CREATE TABLE TP_CHAIN_ARRIVED (MASTERBILLID VARCHAR(20) NOT NULL "
                       "PRIMARY KEY, VERSION INTEGER NOT NULL, CHECKSUM VARCHAR(64) NOT NULL, "
                       "LOCAL_RULE VARCHAR(4) NOT NULL, LEFT_OUT VARCHAR(2000), "
                       "ARRIVED_AT TIMESTAMP NOT NULL, ARRIVED_BY VARCHAR(63) NOT NULL)"),
        QStringLiteral("CREATE TABLE TP_CHAIN_LOCAL_STOP (MASTERBILLID VARCHAR(20) NOT NULL, "
                       "PROD_ID VARCHAR(20) NOT NULL, STOPPED_BY VARCHAR(63), "
                       "STOPPED_AT TIMESTAMP, CONSTRAINT PK_TP_CHAIN_LOCAL_STOP PRIMARY KEY "
                       "(MASTERBILLID, PROD_ID))"),
        QStringLiteral("EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$ROLES WHERE "
                       "RDB$ROLE_NAME = '%1')) THEN EXECUTE STATEMENT 'CREATE ROLE %1'; END")
            .arg(QLatin1String(kDeliveryRole)),
        createException(kHeadOfficeBillException, headOfficeBillRefusalText()),
    };
    // The delivery person may only read these tables. TP_CHAIN_LOCAL_STOP gets DELETE below, but
    // no INSERT or UPDATE.
    for (const char *table : { "PRODUCT", "PROD_SALE", "PROVIDER", "TP_SCHEMA", "TP_PERSON",
             "TP_SHELF_TAG", "TP_TAG_PRINTED", "TP_CHAIN_LOCAL_STOP" })
        out << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(table), delivery);
    for (const char *table : { "PSALE_MASTER", "PSALE_SUB", "TP_CHAIN_ARRIVED" })
        out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2")
                   .arg(QLatin1String(table), delivery);
    // TP_CHAIN_SITE gets INSERT and UPDATE so a delivery can write the store's 'S' row.
    // TP_ITEM_HISTORY gets no UPDATE or DELETE, so a delivery can only add history.
    out << QStringLiteral("GRANT SELECT, INSERT, UPDATE ON TP_CHAIN_SITE TO %1").arg(delivery)
        << QStringLiteral("GRANT SELECT, INSERT ON TP_ITEM_HISTORY TO %1").arg(delivery)
        << QStringLiteral("GRANT DELETE ON TP_CHAIN_LOCAL_STOP TO %1").arg(delivery)
        << QStringLiteral("GRANT USAGE ON SEQUENCE TP_CHANGE_SEQ TO %1").arg(delivery);
    // The store's people read what arrived and the local stops (the window marks the
    // bill, the board shows the stops); the trigger writes the stops for them.
    for (const char *table : { "TP_CHAIN_SITE", "TP_CHAIN_ARRIVED", "TP_CHAIN_LOCAL_STOP" })
        out << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(table), roles);
    out << rowsTrigger() << masterTrigger();
    // Grants to the triggers themselves, so they can read TP_CHAIN_ARRIVED and raise the exception
    // whatever rights the changing connection holds.
    for (const char *trigger : { "TP_PSALE_SUB_CHAIN", "TP_PSALE_MASTER_CHAIN" }) {
        out << QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO TRIGGER %2")
                   .arg(QLatin1String(kHeadOfficeBillException), QLatin1String(trigger))
            << QStringLiteral("GRANT SELECT ON TP_CHAIN_ARRIVED TO TRIGGER %1")
                   .arg(QLatin1String(trigger));
    }
    out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON TP_CHAIN_LOCAL_STOP TO "
                          "TRIGGER TP_PSALE_SUB_CHAIN");
    return out;
}

QStringList chainStoreCodeStatements()
{
    // A nullable column with no default, so existing rows keep it NULL. Head office's row, written
    // by ChainStores::add, also keeps it NULL.
    return { QStringLiteral("ALTER TABLE TP_CHAIN_SITE ADD STORE_CODE VARCHAR(10)") };
}

namespace {

// A mark of the bill that row's MASTERBILLID names (OLD or NEW), once per transaction.
QString markOnce(const char *row)
{
    // (MASTERBILLID, TX_ID) is the primary key. A transaction that updates 30 rows of one bill
    // writes one mark; the 29 later firings find it through NOT EXISTS. A NULL MASTERBILLID marks
    // nothing.
    return QStringLiteral(
        "  IF (%1.MASTERBILLID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TP_CHAIN_CHANGED "
        "WHERE MASTERBILLID = %1.MASTERBILLID AND TX_ID = CURRENT_TRANSACTION)) THEN\n"
        "    INSERT INTO TP_CHAIN_CHANGED (MASTERBILLID, TX_ID) VALUES (%1.MASTERBILLID, "
        "CURRENT_TRANSACTION);\n")
        .arg(QLatin1String(row));
}

// At head office every bill; at a store a head-office bill changed by anyone but its
// delivery (a local stop, or a change behind the tool).
QString changeMarkTrigger(const char *name, const char *table)
{
    // An AFTER trigger, so only changes that passed the BEFORE guards are marked. It exits when
    // there is no site row, and at a store when the connection is under TP_DELIVERY. OLD marks the
    // bill a row leaves or changes in; NEW adds inserts and moves. Moving a row at head office
    // from bill A to bill B marks both bills.
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE "
        "POSITION 2 AS\n"
        "DECLARE KIND CHAR(1);\n"
        "BEGIN\n"
        "  SELECT KIND FROM TP_CHAIN_SITE WHERE ID = 1 INTO KIND;\n"
        "  IF (KIND IS DISTINCT FROM 'H' AND (KIND IS DISTINCT FROM 'S' OR CURRENT_ROLE = "
        "'%5')) THEN EXIT;\n"
        "  IF (NOT INSERTING AND (KIND = 'H' OR EXISTS (SELECT 1 FROM TP_CHAIN_ARRIVED WHERE "
        "MASTERBILLID = OLD.MASTERBILLID))) THEN\n  BEGIN\n%3  END\n"
        "  IF (NOT DELETING AND (INSERTING OR NEW.MASTERBILLID IS DISTINCT FROM "
        "OLD.MASTERBILLID) AND (KIND = 'H' OR EXISTS (SELECT 1 FROM TP_CHAIN_ARRIVED WHERE "
        "MASTERBILLID = NEW.MASTERBILLID))) THEN\n  BEGIN\n%4  END\n"
        "END")
        .arg(QLatin1String(name), QLatin1String(table), markOnce("OLD"), markOnce("NEW"),
            QLatin1String(kDeliveryRole));
}

} // namespace

QStringList chainChangeMarkStatements()
{
    QStringList out {
        QStringLiteral("CREATE TABLE TP_CHAIN_CHANGED (MASTERBILLID VARCHAR(20) NOT NULL, "
                       "TX_ID BIGINT NOT NULL, CHANGED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP "
                       "NOT NULL, CONSTRAINT PK_TP_CHAIN_CHANGED PRIMARY KEY (MASTERBILLID, "
                       "TX_ID))"),
        changeMarkTrigger("TP_PSALE_SUB_CHANGED", "PSALE_SUB"),
        changeMarkTrigger("TP_PSALE_MASTER_CHANGED", "PSALE_MASTER"),
    };
    for (const char *trigger : { "TP_PSALE_SUB_CHANGED", "TP_PSALE_MASTER_CHANGED" })
        out << QStringLiteral("GRANT SELECT ON TP_CHAIN_SITE TO TRIGGER %1")
                   .arg(QLatin1String(trigger))
            << QStringLiteral("GRANT SELECT ON TP_CHAIN_ARRIVED TO TRIGGER %1")
                   .arg(QLatin1String(trigger))
            << QStringLiteral("GRANT SELECT, INSERT ON TP_CHAIN_CHANGED TO TRIGGER %1")
                   .arg(QLatin1String(trigger));
    // The board reads a store's marks as its delivery person.
    out << QStringLiteral("GRANT SELECT ON TP_CHAIN_CHANGED TO ROLE %1")
               .arg(QLatin1String(kDeliveryRole));
    return out;
}

// A step of its own that adds DELETE, so the delivery role can take marks away; the step before
// gave that role SELECT alone.
QStringList chainMarkClearingStatements()
{
    return { QStringLiteral("GRANT DELETE ON TP_CHAIN_CHANGED TO ROLE %1")
                 .arg(QLatin1String(kDeliveryRole)) };
}

// DISTINCT is needed because TP_CHAIN_VERSION holds one row per version. Without it, a bill with
// versions 1 and 2 would get two rows with the same MASTERBILLID and TX_ID and break the key.
// TP_CHAIN_ARRIVED is keyed by MASTERBILLID, so its rows are already distinct.
QStringList chainPublishedMarkStatements()
{
    // At a store, every bill that arrived: the board reads each back once more.
    return { QStringLiteral("INSERT INTO TP_CHAIN_CHANGED (MASTERBILLID, TX_ID) SELECT DISTINCT "
                            "MASTERBILLID, CURRENT_TRANSACTION FROM TP_CHAIN_VERSION"),
        QStringLiteral("INSERT INTO TP_CHAIN_CHANGED (MASTERBILLID, TX_ID) SELECT MASTERBILLID, "
                       "CURRENT_TRANSACTION FROM TP_CHAIN_ARRIVED") };
}
