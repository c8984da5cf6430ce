#pragma once

#include "item/SchemaStatus.h"

#include <QString>

class SqlConnection;

// What the connected database can do, asked once per connection: every "may this run
// here?" of the tool is answered from here, the window's and tarn-promo's alike.
class DatabaseCapabilities
{
public:
    DatabaseCapabilities() = default;
    DatabaseCapabilities(SchemaStatus schema, bool onServer);
    // Reads the schema of the connection (a database whose additions cannot be read
    // counts as not upgraded: the tool works as it did before them).
    static DatabaseCapabilities of(SqlConnection &connection);

    const SchemaStatus &schema() const { return m_schema; }
    // Rows know their place in their item (PSALE_SUB.TP_ITEM_ROW).
    bool rowMarks() const { return m_schema.itemRowColumn; }
    // Items are found by product across bills by an index of their own.
    bool productIndex() const { return m_schema.productIndex; }
    // Every change is put on record and can be read back: the history in its present
    // form, and rows that know their place.
    bool history() const { return m_schema.recordsHistory(); }
    // A change can be taken back: the history and its change index.
    bool undo() const { return history() && m_schema.changeIndex; }
    // When each item's tag was last printed is on record.
    bool tagRecord() const { return history() && m_schema.tagPrintedTable; }
    // The tags on the shelf are on record: printed, hung, taken down (TP_SHELF_TAG).
    bool shelfRecord() const { return m_schema.shelfTagTable; }
    // The people's full names are on record (TP_PERSON, made with the roles).
    bool personNames() const { return m_schema.accessRoles; }
    // Other workstations' changes can be followed as they happen: a server (nobody else
    // opens a file the embedded engine has open) and the history that says what changed.
    bool events() const { return m_onServer && history(); }
    bool onServer() const { return m_onServer; }
    // Head office of a chain: plans bills for its stores (TP_CHAIN_STORE).
    bool headOffice() const { return m_schema.chainKind == SchemaStatus::ChainKind::HeadOffice; }
    // A store of a chain: holds bills delivered from head office, read-only to its people.
    bool chainStore() const { return m_schema.chainKind == SchemaStatus::ChainKind::Store; }
    bool upToDate() const { return m_schema.upToDate(); }

private:
    SchemaStatus m_schema;
    bool m_onServer = false;
};
