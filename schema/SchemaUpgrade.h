#pragma once

#include "item/SchemaStatus.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

class SqlConnection;

// The tool's own additions to a shop's database, in numbered steps. The suite's tables
// keep the meaning of every existing column; a step only adds (a nullable column, an
// index, a table of the tool's own). The version reached is kept in TP_SCHEMA, a table
// of one row (ID 1, VERSION), which the first upgrade creates.

struct SchemaStep
{
    int version; // the version the database has once the step is applied
    const char *title; // what it adds, for `tarn-promo status` and messages
    QStringList statements;
};

// Every step, in order; the last one's version is the latest (kLatestSchemaVersion).
std::span<const SchemaStep> schemaSteps();
int latestSchemaVersion();

struct UpgradeResult
{
    int before = 0;
    int after = 0;
};

// Applies the missing steps in order, each in a transaction of its own that also
// records its version: the database is always at the last complete step. Idempotent;
// two workstations running it at once serialise on TP_SCHEMA's row (the second finds
// nothing left to do). A step that the engine refuses because other connections hold
// the table in use throws DbError with a plain Traditional Chinese message that says to
// close the tool on the other workstations; any other refusal passes the engine's text
// on. No transaction may be open on the connection. applied, when given, is told each
// step once it is committed.
UpgradeResult upgradeSchema(
    SqlConnection &connection, const std::function<void(const SchemaStep &)> &applied = {});

// The message of a step refused because the table is in use elsewhere.
QString schemaInUseMessage(const SchemaStep &step);
