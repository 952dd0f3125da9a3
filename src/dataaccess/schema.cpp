/*
 * Lists a backend's schema scripts from the compiled-in resources and runs them in order on a
 * connection, then writes the completion mark. For SQLite the scripts follow a fixed order that
 * puts the base schema first; any file not in that order comes after, by name. A failing script is
 * rethrown with its path, and the mark is written only after every script succeeds.
 */
#include "schema.h"

#include "backend.h"
#include "errors.h"

#include <QDir>
#include <QFile>

static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace norva::db {

QStringList schemaScripts(BackendKind kind)
{
    // Registers the schema resource so that the ":/sql" folders below can be listed.
    initSchemaResources();
    // Any kind other than Postgres reads the SQLite scripts.
    const QString folder = kind == BackendKind::Postgres ? QStringLiteral(":/sql/postgres")
                                                         : QStringLiteral(":/sql/sqlite");
    QStringList files = QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (kind == BackendKind::Sqlite) {
        // The base schema first: the others only need it to be attached.
        const QStringList order = {
            QStringLiteral("norva.sql"),     QStringLiteral("norva_fis.sql"),
            QStringLiteral("norva_ven.sql"), QStringLiteral("norva_pcp.sql"),
            QStringLiteral("norva_mat.sql"), QStringLiteral("norva_pec.sql")};
        // Example: files {a.sql, norva_ven.sql, norva.sql} become norva.sql, norva_ven.sql, a.sql.
        QStringList sorted;
        for (const QString& f : order)
            if (files.contains(f))
                sorted << f;
        for (const QString& f : files)
            if (!sorted.contains(f))
                sorted << f;
        files = sorted;
    }
    QStringList paths;
    for (const QString& f : files)
        paths << folder + u'/' + f;
    return paths;
}

void installSchema(Connection& conn)
{
    const QStringList scripts = schemaScripts(conn.kind());
    if (scripts.isEmpty())
        throw DatabaseError(QStringLiteral("Scripts do esquema não encontrados."),
                            QStringLiteral("NVDB-SCHEMA"));
    for (const QString& path : scripts) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw DatabaseError(QStringLiteral("Não foi possível ler %1.").arg(path),
                                QStringLiteral("NVDB-SCHEMA"));
        const QString sql = QString::fromUtf8(f.readAll());
        try {
            conn.executeScript(sql);
        } catch (const DatabaseError& e) {
            // Prefixes the script's path while keeping the code and statement; earlier scripts'
            // work is not undone.
            throw StatementError(QStringLiteral("%1: %2").arg(path, e.message()), e.code(),
                                 e.statement());
        }
    }
    // A failed script leaves no mark, so the embedded backend will not open the folder.
    setDatabaseComplete(conn, true);
}

void setDatabaseComplete(Connection& conn, bool complete)
{
    // Removes every existing mark row first, so passing false simply clears the mark.
    const QString clear = QStringLiteral("DELETE FROM NORVA.BANCO_COMPLETO");
    conn.execute(dialect::Statement::plain(clear), {}, clear);
    if (complete) {
        const QString mark = QStringLiteral(
            "INSERT INTO NORVA.BANCO_COMPLETO (DATA_CONCLUSAO) VALUES (CURRENT_TIMESTAMP)");
        conn.execute(dialect::Statement::plain(mark), {}, mark);
    }
}

} // namespace norva::db
