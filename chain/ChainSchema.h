#pragma once

#include <QStringList>

// The chain's tables, one schema for head office and its stores (a step of the schema
// upgrade adds them to every database; what a database is, is its TP_CHAIN_SITE row):
//
// Every database:
//   TP_CHAIN_SITE (ID 1, KIND, STORE_CODE): 'H' head office (written by the first
//     `store add`, refused on a database that holds delivered bills), 'S' a store
//     (written by its first delivery, with the code head office gives the store, in the
//     delivery's own transaction; a delivery under another code renames it); no row: a database of
//     one shop alone. At a store the row is also the lock every delivery takes first, so that two
//     deliveries to one store run one after the other. STORE_CODE came in a later step than the
//     rest.
// At head office:
//   TP_CHAIN_STORE (CODE, NAME, DATABASE_NAME, DELIVERY_USER, REMOVED 'N'|'Y')
//   TP_CHAIN_GROUP (GROUP_NAME, CODE): the stores of each group
//   TP_CHAIN_AUDIENCE (MASTERBILLID, KIND 'A' all | 'G' group | 'S' store, NAME)
//   TP_CHAIN_VERSION (MASTERBILLID, VERSION, CHECKSUM, LOCAL_RULE 'stop'|'none',
//     MASTER_VALUES, MADE_AT, MADE_BY) and TP_CHAIN_VERSION_ROW (MASTERBILLID, VERSION,
//     ROW_NO, PROD_ID, ROW_VALUES): each version is the bill's rows as they stood
//   TP_CHAIN_DELIVERY (CODE, MASTERBILLID, VERSION, CHECKSUM, STATE, REASON, LEFT_OUT,
//     TRIED_AT, PENDING_SINCE, DELIVERED_AT): the ledger, one row per store and bill,
//     written only after the store has committed, with the checksum read back from it
// At a store:
//   TP_CHAIN_ARRIVED (MASTERBILLID, VERSION, CHECKSUM, LOCAL_RULE, LEFT_OUT, ARRIVED_AT,
//     ARRIVED_BY): the head-office bills it holds, stamped in the delivery's transaction
//   TP_CHAIN_LOCAL_STOP (MASTERBILLID, PROD_ID, STOPPED_BY, STOPPED_AT): the items the
//     store's own people stopped, kept by the trigger below
//
// The role TP_DELIVERY (配送) reads the catalogue and writes PSALE_MASTER, PSALE_SUB, the
// history and TP_CHAIN_ARRIVED. The triggers TP_PSALE_SUB_CHAIN and TP_PSALE_MASTER_CHAIN
// refuse, with TP_HEAD_OFFICE_BILL, any change of a row of a bill in TP_CHAIN_ARRIVED by
// a connection that is not under TP_DELIVERY, SYSDBA or the owner of the tables, except,
// when the bill's LOCAL_RULE is 'stop', a change of STOP_SALE alone (with CHG_DATE,
// CHG_USER, KEYINTIME): that is a local stop or resume, and goes on TP_CHAIN_LOCAL_STOP
// (stopped: the product, who, when; resumed: removed).

inline constexpr const char *kChainSiteTable = "TP_CHAIN_SITE";
inline constexpr const char *kArrivedTable = "TP_CHAIN_ARRIVED";

// The statements of the step, in order.
QStringList chainSchemaStatements();
// The later step: the store's code on its site row (the grants on the table cover it).
QStringList chainStoreCodeStatements();

// The step after it:
//   TP_CHAIN_CHANGED (MASTERBILLID, TX_ID, CHANGED_AT): a bill whose master or rows
//     changed, one row per bill and changing transaction, written by the triggers
//     TP_PSALE_SUB_CHANGED and TP_PSALE_MASTER_CHANGED in the change's own transaction
//     (every writer counts: the tool, tarn-promo, isql). At head office: every bill. At a
//     store: a head-office bill changed by anyone but TP_DELIVERY (a local stop, a change
//     behind the tool); the board reads back the rows of those bills only, the others
//     are as their delivery left them, and a delivery takes the bill's marks away in its
//     own transaction (from step 15). Making a version (publish, BillVersions::refresh) deletes
//     the bill's marks it can see before it reads the bill's rows: a change committed after that
//     read has a mark of its own, so no change goes unseen.
QStringList chainChangeMarkStatements();
// And the step after that (the table committed first): every bill published already
// marked, so that the first run after the upgrade looks at each of them once; at a store,
// every bill that arrived, so that the board goes on reading each back as before.
QStringList chainPublishedMarkStatements();
// The delivery may take a store's marks of a bill away: the rows it writes are the
// version's, and the board then reads them back only when changed again.
QStringList chainMarkClearingStatements();
