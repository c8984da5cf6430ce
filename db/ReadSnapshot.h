#pragma once

#include <functional>

class SqlConnection;

// Runs read in one consistent view of the database: a read-only snapshot transaction of
// its own, committed afterwards (rolled back when read throws, and the error passed
// on), or the connection's transaction when one is open already.
void inReadSnapshot(SqlConnection &connection, const std::function<void()> &read);
