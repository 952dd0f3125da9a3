#pragma once

#include <QStringList>

namespace norva::db {

class Connection;
enum class BackendKind;

// Resource paths of the schema scripts of a backend, in the order they run.
QStringList schemaScripts(BackendKind kind);

// Creates the schemas, tables, indexes, session-private views and server
// objects on an empty database.
void installSchema(Connection& conn);

} // namespace norva::db
