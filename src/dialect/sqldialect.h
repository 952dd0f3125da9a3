#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <stdexcept>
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

// Deepest nesting of parentheses a statement may have. The module's SQL stays
// far below it; a deeper text is refused with a RewriteError instead of
// exhausting the stack of the recursive steps.
inline constexpr int kMaxNesting = 256;

// A statement that the rewriting refuses (nested deeper than kMaxNesting).
class RewriteError : public std::runtime_error
{
public:
    explicit RewriteError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// What the rewriting knows of the database it writes for.
struct Schema
{
    // Upper-case names of the columns declared as dates. On the embedded
    // backend such a column given to "||", SUBSTR, LPAD, TO_CHAR or the
    // traceability reformatting is marked as a date (ora_date), so that it
    // is converted to text as a date; any other text is kept as it is.
    QSet<QString> dateColumns;
};

// Rewrites one statement written in Oracle's dialect for a backend.
// Constructs it does not know pass through unchanged. Time and size are
// linear in the text's size; a text nested deeper than kMaxNesting raises
// RewriteError.
Rewritten rewrite(const QString& oracleSql, Backend backend, const Schema* schema = nullptr);

// The session-private tables as the module's SQL names them (upper case,
// schema-qualified). On the embedded backend they are temporary tables of
// the connection, temp.<NAME>.
const QStringList& sessionTables();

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
