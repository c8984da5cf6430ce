/*
 * Builds the SQL text of the access upgrade step: the roles, the TP_PERSON table, the tool's
 * exceptions, the table and sequence grants to three roles, and the two triggers that enforce the
 * rules. Both triggers share the limitedBy condition and the refuseRevokedRole fragment.
 * accessSchemaStatements orders them as the engine needs: roles and exceptions before the grants
 * and triggers that name them, and triggers before the exception grants made to them. The refusal
 * texts are shared with AccessRights, so the window and the engine say the same thing.
 */
#include "access/AccessSchema.h"

#include "db/SqlText.h"

namespace {

// The condition under which the triggers limit a connection: one of the two roles below
// the manager, and neither SYSDBA nor the owner of the promotion tables.
QString limitedBy(const QString &roles)
{
    // IS DISTINCT FROM keeps the owner test true when the owner subselect yields NULL, where <>
    // would leave the whole condition unknown.
    return QStringLiteral("CURRENT_ROLE IN (%1) AND CURRENT_USER <> 'SYSDBA' AND CURRENT_USER "
                          "IS DISTINCT FROM (SELECT RDB$OWNER_NAME FROM RDB$RELATIONS WHERE "
                          "RDB$RELATION_NAME = 'PSALE_SUB')")
        .arg(roles);
}

QString limitedRoles()
{
    // Only TP_CLERK and TP_BUYER; TP_MANAGER falls only under the revoked-role check.
    return QStringLiteral("'%1', '%2'").arg(QLatin1String(kClerkRole), QLatin1String(kBuyerRole));
}

// The statement that refuses a connection under one of the tool's roles that its user no
// longer holds: the engine keeps a connection's rights until it ends, the triggers look.
QString refuseRevokedRole()
{
    // Covers TP_MANAGER as well as the two limited roles. The fragment is spliced into each
    // trigger before its early exit, so a manager whose role was revoked is still refused.
    return QStringLiteral("  IF (%1 AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES WHERE "
                          "RDB$USER = CURRENT_USER AND RDB$RELATION_NAME = CURRENT_ROLE AND "
                          "RDB$PRIVILEGE = 'M')) THEN\n"
                          "    EXCEPTION %2;\n")
        .arg(limitedBy(QStringLiteral("'%1', '%2', '%3'")
                           .arg(QLatin1String(kClerkRole), QLatin1String(kBuyerRole),
                               QLatin1String(kManagerRole))),
            QLatin1String(kRoleRevokedException));
}

QString createRoles()
{
    // DDL cannot run directly in PSQL, hence EXECUTE STATEMENT. The existence test keeps a rerun,
    // or a role made by hand, from failing. TP_DELIVERY is not among the three.
    QString block = QStringLiteral("EXECUTE BLOCK AS BEGIN\n");
    for (const char *role : { kClerkRole, kBuyerRole, kManagerRole })
        block += QStringLiteral("IF (NOT EXISTS (SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = "
                                "'%1')) THEN EXECUTE STATEMENT 'CREATE ROLE %1';\n")
                     .arg(QLatin1String(role));
    return block + QStringLiteral("END");
}

QString itemRowsTrigger()
{
    // A missing price counts as 0 through COALESCE, so a price of 10 with a cost of 10 is refused,
    // as is a NULL price with a positive cost. Updates that leave all three columns alone skip the
    // check. For TP_CLERK, the first row of a transaction stores "bill|product" in a
    // USER_TRANSACTION context variable. A later row with another key, e.g. "B1|P1" then "B1|P2",
    // raises the whole-bill exception. DONE only receives RDB$SET_CONTEXT's result.
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER TP_PSALE_SUB_ROLE FOR PSALE_SUB ACTIVE BEFORE INSERT OR "
        "UPDATE OR DELETE POSITION 0 AS\n"
        "DECLARE ITEM VARCHAR(50);\n"
        "DECLARE SEEN VARCHAR(50);\n"
        "DECLARE DONE INTEGER;\n"
        "BEGIN\n"
        "%5"
        "  IF (NOT (%1)) THEN EXIT;\n"
        "  IF (INSERTING OR (UPDATING AND (NEW.PSALE_PRICE IS DISTINCT FROM "
        "OLD.PSALE_PRICE OR NEW.VIP_PRICE IS DISTINCT FROM OLD.VIP_PRICE OR "
        "NEW.VNEW_COST IS DISTINCT FROM OLD.VNEW_COST))) THEN\n"
        "    IF (COALESCE(NEW.PSALE_PRICE, 0) <= COALESCE(NEW.VNEW_COST, 0) OR "
        "COALESCE(NEW.VIP_PRICE, 0) <= COALESCE(NEW.VNEW_COST, 0)) THEN\n"
        "      EXCEPTION %2;\n"
        "  IF (CURRENT_ROLE = '%3') THEN\n"
        "  BEGIN\n"
        "    IF (DELETING) THEN\n"
        "      ITEM = COALESCE(OLD.MASTERBILLID, '') || '|' || COALESCE(OLD.PROD_ID, '');\n"
        "    ELSE\n"
        "      ITEM = COALESCE(NEW.MASTERBILLID, '') || '|' || COALESCE(NEW.PROD_ID, '');\n"
        "    SEEN = RDB$GET_CONTEXT('USER_TRANSACTION', 'TP_CLERK_ITEM');\n"
        "    IF (SEEN IS NULL) THEN\n"
        "      DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'TP_CLERK_ITEM', ITEM);\n"
        "    ELSE IF (SEEN <> ITEM) THEN\n"
        "      EXCEPTION %4;\n"
        "  END\n"
        "END")
        .arg(limitedBy(limitedRoles()), QLatin1String(kBelowCostException),
            QLatin1String(kClerkRole), QLatin1String(kWholeBillException), refuseRevokedRole());
}

// Stamps DB_USER and CHANGED_AT before the limit test, so every writer is stamped. An undo is
// refused when any row of the undone change belongs to another user. For TP_CLERK, a stop or
// resume is refused once the same CHANGE_ID already holds a row for a different PROD_ID, e.g.
// change 12 stopping P1 and then P2.
QString historyTrigger()
{
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER TP_ITEM_HISTORY_STAMP FOR TP_ITEM_HISTORY ACTIVE BEFORE "
        "INSERT POSITION 0 AS\n"
        "BEGIN\n"
        "  NEW.DB_USER = CURRENT_USER;\n"
        "  NEW.CHANGED_AT = CURRENT_TIMESTAMP;\n"
        "%5"
        "  IF (NOT (%1)) THEN EXIT;\n"
        "  IF (NEW.UNDOES IS NOT NULL AND EXISTS (SELECT 1 FROM TP_ITEM_HISTORY H WHERE "
        "H.CHANGE_ID = NEW.UNDOES AND H.DB_USER IS DISTINCT FROM CURRENT_USER)) THEN\n"
        "    EXCEPTION %2;\n"
        "  IF (CURRENT_ROLE = '%3' AND (NEW.CHANGE_KIND IN ('import', 'roll') OR "
        "(NEW.CHANGE_KIND IN ('stop', 'resume') AND EXISTS (SELECT 1 FROM TP_ITEM_HISTORY "
        "H WHERE H.CHANGE_ID = NEW.CHANGE_ID AND H.PROD_ID <> NEW.PROD_ID)))) THEN\n"
        "    EXCEPTION %4;\n"
        "END")
        .arg(limitedBy(limitedRoles()), QLatin1String(kUndoOthersException),
            QLatin1String(kClerkRole), QLatin1String(kWholeBillException), refuseRevokedRole());
}

} // namespace

QString createException(const char *name, const QString &text)
{
    // The text goes through sqlQuote because this statement is assembled as plain text.
    return QStringLiteral("CREATE OR ALTER EXCEPTION %1 %2")
        .arg(QLatin1String(name), sqlQuote(text));
}

QString belowCostRefusalText()
{
    return QStringLiteral("促銷售價低於成本, 需要店長權限..!");
}

QString wholeBillRefusalText()
{
    return QStringLiteral("匯入、複製檔期、整檔停止或回復, 需要採購或店長權限..!");
}

QString undoOthersRefusalText()
{
    return QStringLiteral("還原他人的異動, 需要店長權限..!");
}

QString roleRevokedRefusalText()
{
    return QStringLiteral("人員權限已取消, 請重新登入..!");
}

QString headOfficeBillRefusalText()
{
    return QStringLiteral("總部促銷, 請由總部修改");
}

QString setUpPeopleRefusalText()
{
    return QStringLiteral("設定人員, 需要資料庫擁有者或 SYSDBA..!");
}

// Every role receives the same table rights, and the triggers make the differences.
// TP_ITEM_HISTORY gets only SELECT and INSERT, so no role can rewrite history.
QList<TableGrant> accessTableGrants()
{
    return {
        { "PRODUCT", "SELECT" },
        { "PROD_SALE", "SELECT" },
        { "PROVIDER", "SELECT" },
        { "PSALE_MASTER", "SELECT, INSERT, UPDATE" },
        { "PSALE_SUB", "SELECT, INSERT, UPDATE, DELETE" },
        { "TEMP_PSALEID", "SELECT, INSERT, UPDATE" },
        { "TP_SCHEMA", "SELECT" },
        { "TP_ITEM_HISTORY", "SELECT, INSERT" },
        { "TP_TAG_PRINTED", "SELECT, INSERT, UPDATE" },
        { "TP_PERSON", "SELECT" },
        { "TP_SHELF_TAG", "SELECT, INSERT, UPDATE" },
    };
}

QStringList accessSchemaStatements()
{
    // Roles come first, then the table and four exceptions; CREATE OR ALTER lets the exceptions be
    // run again.
    QStringList out { createRoles(),
        QStringLiteral("CREATE TABLE TP_PERSON (USER_NAME VARCHAR(63) NOT NULL PRIMARY KEY, "
                       "FULL_NAME VARCHAR(32))"),
        createException(kBelowCostException, belowCostRefusalText()),
        createException(kWholeBillException, wholeBillRefusalText()),
        createException(kUndoOthersException, undoOthersRefusalText()),
        createException(kRoleRevokedException, roleRevokedRefusalText()) };
    // Each GRANT names the three roles at once; TP_DELIVERY receives none of these grants.
    const QString roles = QStringLiteral("ROLE %1, ROLE %2, ROLE %3")
                              .arg(QLatin1String(kClerkRole), QLatin1String(kBuyerRole),
                                  QLatin1String(kManagerRole));
    for (const TableGrant &g : accessTableGrants())
        out << QStringLiteral("GRANT %1 ON %2 TO %3")
                   .arg(QLatin1String(g.rights), QLatin1String(g.table), roles);
    for (const char *sequence : { "TP_CHANGE_SEQ", "TP_SHELF_TAG_SEQ" })
        out << QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2")
                   .arg(QLatin1String(sequence), roles);
    // The triggers follow the exceptions they raise and precede the GRANT USAGE statements below,
    // which name them.
    out << itemRowsTrigger() << historyTrigger();
    // The triggers raise the exceptions for whoever wrote the row.
    for (const char *e : { kBelowCostException, kWholeBillException, kRoleRevokedException })
        out << QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO TRIGGER TP_PSALE_SUB_ROLE")
                   .arg(QLatin1String(e));
    for (const char *e : { kUndoOthersException, kWholeBillException, kRoleRevokedException })
        out << QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO TRIGGER TP_ITEM_HISTORY_STAMP")
                   .arg(QLatin1String(e));
    return out;
}
