#pragma once

#include <QStringList>

namespace norva::db {

class Connection;
enum class BackendKind;

// Resource paths of the schema scripts of a backend, in the order they run.
QStringList schemaScripts(BackendKind kind);

// Creates the schemas, tables, indexes, session-private views and server
// objects on an empty database, and then marks it complete.
void installSchema(Connection& conn);

// The mark of a complete database (table NORVA.BANCO_COMPLETO), written after
// everything else by whoever creates or fills a database. The embedded
// backend opens no folder without it (openSqlite).
void setDatabaseComplete(Connection& conn, bool complete);

} // namespace norva::db
