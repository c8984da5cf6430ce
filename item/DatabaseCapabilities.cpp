#include "item/DatabaseCapabilities.h"

#include "db/DbError.h"
#include "db/SqlConnection.h"

#include <utility>

DatabaseCapabilities::DatabaseCapabilities(SchemaStatus schema, bool onServer)
    : m_schema(std::move(schema))
    , m_onServer(onServer)
{ }

DatabaseCapabilities DatabaseCapabilities::of(SqlConnection &connection)
{
    const bool server = connection.params().onServer();
    try {
        return DatabaseCapabilities(readSchemaStatus(connection), server);
    } catch (const DbError &) {
        // Nothing of the tool's own could be read: treated as not upgraded.
        return DatabaseCapabilities(SchemaStatus(), server);
    }
}
