#pragma once

// Session-private rows of a PostgreSQL session that may not write: on a hot
// standby, in a read-only transaction, or as a role without the right to
// insert into the session-private views. Such a session keeps the rows of
// norva.norva_session and norva.clausula_in in session settings (custom
// configuration parameters, which a standby accepts), one JSON array per
// table. A statement that names one of the tables is rewritten before it is
// sent: a read takes the rows from the setting, an INSERT or DELETE computes
// the new rows on the server and stores them with set_config. The rows live
// and die with the server session, follow its transactions (a rolled-back
// set_config is undone), and every connection object that shares the
// session's handle (a host and the module it hands the handle to) sees the
// same rows.

#include <QString>

namespace norva::db::pg {

// Whether the statement (PostgreSQL text) names a table kept in settings.
bool namesMemoryTable(const QString& sql);

struct MemoryStatement
{
    QString text;
    // An INSERT or DELETE: the statement returns one row whose second
    // column is the number of rows it inserted or deleted.
    bool write = false;
};

// The statement rewritten to use the rows kept in settings. Raises
// StatementError for a write it cannot run there (UPDATE, MERGE, TRUNCATE,
// COPY, DELETE ... USING or RETURNING, INSERT ... ON CONFLICT or RETURNING)
// and for a column the table does not have.
MemoryStatement rewriteForMemory(const QString& sql);

// The statement that tells whether a session must keep its rows in
// settings: one row, one boolean.
const char* memoryModeQuery();

} // namespace norva::db::pg
