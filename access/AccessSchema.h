#pragma once

#include <QString>
#include <QStringList>

// Who may do what, kept by the database engine itself: the roles of the shop's people,
// the table rights each role is granted, and the triggers that refuse, with exceptions of
// the tool's own, what a role may not do. Added by a step of the schema upgrade.
//
//   TP_CLERK    reads everything; opens periods, saves, stops and resumes single items,
//               prints tags; undoes its own changes.
//   TP_BUYER    also imports, rolls forward, stops or resumes a whole bill.
//   TP_MANAGER  also saves a price at or below its cost and undoes anyone's change.
//
// A connection as SYSDBA, as the owner of the promotion tables, or under any other role
// (or none) is not limited by the triggers: only the grants of its user apply.
//
// The rules as the triggers apply them:
// - Both triggers, for the three roles: a connection whose user no longer holds the role
//   it connected with (revoked meanwhile: the engine keeps a connection's rights until it
//   ends) is refused with TP_ROLE_REVOKED.
// - PSALE_SUB (TP_PSALE_SUB_ROLE), for TP_CLERK and TP_BUYER: a row inserted, or updated
//   in PSALE_PRICE, VIP_PRICE or VNEW_COST, whose PSALE_PRICE or VIP_PRICE is at or below
//   its VNEW_COST (the row's own cost, in the row's unit) is refused with TP_BELOW_COST.
//   For TP_CLERK the rows one transaction writes are those of one item (one bill and
//   product): rows of a second item refuse the transaction with TP_WHOLE_BILL.
// - TP_ITEM_HISTORY (TP_ITEM_HISTORY_STAMP), for everyone: DB_USER and CHANGED_AT are the
//   engine's CURRENT_USER and CURRENT_TIMESTAMP, whatever the client sent (OS_USER and
//   WORKSTATION stay as sent). For TP_CLERK and TP_BUYER: an undo (UNDOES) of a change
//   another user made is refused with TP_UNDO_OTHERS. For TP_CLERK: a change of kind
//   "import" or "roll", and a stop or resume of more than one item as one change, are
//   refused with TP_WHOLE_BILL.
// - History is never updated or deleted by a role (no right granted).
// - TP_PERSON (USER_NAME, FULL_NAME): the full name of each of the shop's people, written
//   by whoever sets them up (StaffAccounts), read by everyone to name who changed what.

inline constexpr const char *kClerkRole = "TP_CLERK";
inline constexpr const char *kBuyerRole = "TP_BUYER";
inline constexpr const char *kManagerRole = "TP_MANAGER";
// 配送: at a store of a chain, the one role that writes the rows of head office's bills
// (made by the chain's schema step, chain/ChainSchema).
inline constexpr const char *kDeliveryRole = "TP_DELIVERY";

// The exceptions: their names and their texts, the ones the tool shows.
inline constexpr const char *kBelowCostException = "TP_BELOW_COST";
inline constexpr const char *kWholeBillException = "TP_WHOLE_BILL";
inline constexpr const char *kUndoOthersException = "TP_UNDO_OTHERS";
inline constexpr const char *kRoleRevokedException = "TP_ROLE_REVOKED";
// At a store: a change of a head-office bill's rows by anyone but the delivery role.
inline constexpr const char *kHeadOfficeBillException = "TP_HEAD_OFFICE_BILL";
QString belowCostRefusalText(); // "促銷售價低於成本, 需要店長權限..!"
QString wholeBillRefusalText();
QString undoOthersRefusalText();
QString roleRevokedRefusalText(); // "人員權限已取消, 請重新登入..!"
QString setUpPeopleRefusalText();
QString headOfficeBillRefusalText(); // "總部促銷, 請由總部修改"

// The statements of the upgrade step, in order, each idempotent within the step's
// transaction (a role made by hand already is kept).
QStringList accessSchemaStatements();

// "CREATE OR ALTER EXCEPTION name 'text'" of the tool's own fixed text: the engine takes
// no parameter there, so the text is quoted (the one place besides db/'s quoting).
QString createException(const char *name, const QString &text);

// The tables each role reads only, and those it writes with the rights given.
struct TableGrant
{
    const char *table;
    const char *rights; // "SELECT", "SELECT, INSERT, UPDATE", ...
};
QList<TableGrant> accessTableGrants();
