#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace norva::dialect {

enum class Backend
{
    Sqlite,
    Postgres
};

// One statement ready for a backend. Placeholders are numbered from 1
// ("$n" on PostgreSQL, "?n" on SQLite); params[n - 1] names the parameter
// whose value placeholder n takes.
struct Statement
{
    QString text;
    QStringList params;
    bool returnsRows = false;
    // Values that the rewriting took out of the text (the password of SET
    // ROLE), by parameter name; they are bound like parameters so that they
    // never appear in a statement's text.
    QHash<QString, QString> literals;

    // A statement sent as written, without parameters.
    static Statement plain(const QString& text, bool returnsRows = false)
    {
        Statement st;
        st.text = text;
        st.returnsRows = returnsRows;
        return st;
    }
};

// The backend form of one Oracle-dialect statement. An anonymous block
// becomes one statement per call or DML statement, run in order as a unit.
struct Rewritten
{
    std::vector<Statement> statements;
    bool isBlock = false;
};

// Rewrites one statement written in Oracle's dialect for a backend.
// Constructs it does not know pass through unchanged.
Rewritten rewrite(const QString& oracleSql, Backend backend);

// The statement with the password of "SET ROLE ... IDENTIFIED BY" masked,
// for error messages and logs.
QString redact(const QString& sql);

// Backend name of a server routine written as SCHEMA.ROUTINE or
// SCHEMA.PACKAGE.ROUTINE, or an empty text when the name is not a known
// routine.
QString routineName(const QString& qualifiedName, Backend backend);

// Known server routines, upper case, as the module's SQL writes them.
const QStringList& knownRoutines();

} // namespace norva::dialect
