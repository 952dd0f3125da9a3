#pragma once

#include <QString>
#include <stdexcept>

namespace norva::db {

// A failure reported by a database server or by the data access layer.
// message() is the server's text unchanged except that whatever looks like a
// password is masked (maskSecrets); code() is the SQLSTATE on
// PostgreSQL, the extended result code on SQLite, or a code of this layer
// ("NVDB-...") for failures found before anything is sent.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString& message, const QString& code, const QString& statement = {});

    const QString& message() const noexcept { return m_message; }
    const QString& code() const noexcept { return m_code; }
    const QString& statement() const noexcept { return m_statement; }

private:
    QString m_message;
    QString m_code;
    QString m_statement;
};

// The target could not be opened or reached, or the login was refused.
class ConnectionError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A parameter is missing, unknown or unbound; raised before the statement
// is sent.
class ParameterError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A statement failed on the server (constraint, syntax, raised by a routine).
class StatementError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A statement stopped on request (Connection::interrupt() or a wait handler
// that asked to stop) rather than by a fault; the connection stays usable.
class InterruptedError : public StatementError
{
public:
    using StatementError::StatementError;
};

} // namespace norva::db
