#pragma once

#include <QString>

namespace norva::db {

// What a database target text names.
enum class TargetKind
{
    Folder,           // an embedded database folder
    PostgresUri,      // a postgresql:// or postgres:// URI
    ConnectionString, // looks like a connection string or a mistyped URI; never a folder
};

// Classifies a target as given on a command line or in "SERVER NAME". A text
// with a URI scheme other than postgresql:// and postgres:// (a mistyped one
// such as "postgresql:/..." or "postgresq://..."), with "user:password@", or
// with libpq keywords ("host=... password=...") is a ConnectionString, so
// that it never becomes the name of a folder.
TargetKind targetKind(const QString& target);

// The text with whatever looks like a password replaced by "***": the
// password of "scheme://user:password@" (any scheme, also mistyped ones),
// "password=..." (connection strings, URI queries, NAME=VALUE lines,
// PGPASSWORD=...) and "IDENTIFIED BY ...". Every message that may carry a
// target or a connection parameter goes through it.
QString maskSecrets(const QString& text);

// The refusal of a target that looks like a connection string, with its
// password masked.
QString connectionStringMessage(const QString& target);

} // namespace norva::db
