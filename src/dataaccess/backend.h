#pragma once

// Internal interface between the data access layer and its two backends.
// Neither sqlite3.h nor libpq-fe.h is included here.

#include "sqldialect.h"
#include "value.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace norva::db {

enum class BackendKind
{
    Sqlite,
    Postgres
};

struct ColumnInfo
{
    QString name;
    FieldType type = FieldType::Unknown; // Unknown: typed by each value
};

// The rows of one open statement, read one at a time.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual int columnCount() const = 0;
    virtual ColumnInfo column(int index) const = 0;
    // Reads the next row into row (resized to columnCount()); false at the end.
    virtual bool fetch(QVector<QVariant>& row) = 0;
    // Rows read from the server so far.
    virtual qint64 fetchedFromServer() const = 0;
    // The next rows wanted, as a limit to what the cursor reads ahead of them
    // (a grid reads one screen); 0 lifts the limit.
    virtual void setRowsWanted(int rows) { (void)rows; }
};

// The rows of a statement read forward without building a variant per
// value, for long reads. The values of the current row are valid until the
// next call of next(). On PostgreSQL the rows come from a cursor without
// hold inside a transaction (the connection's own, or one the stream opens
// and ends), fetched in batches: every FETCH is a statement under the
// server's statement timeout and can be cancelled, and nothing is copied on
// the server at commit. The connection runs nothing else until the stream
// has read its last row or is destroyed.
class RowStream
{
public:
    virtual ~RowStream() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // Makes the next row current; false after the last one.
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    // A number of the current row (0 for NULL or a text that is no number).
    virtual qint64 integer(int column) const = 0;
    virtual double number(int column) const = 0;
    // The bytes of a text as the backend sent them (UTF-8 on the connections
    // the system opens), and the text itself.
    virtual QByteArrayView bytes(int column) const = 0;
    virtual bool bytesAreUtf8() const = 0;
    virtual QString text(int column) const = 0;
    // A date or date-time; false for NULL or a value that is no date.
    virtual bool dateTime(int column, DateTimeParts& out) const = 0;
    // Rows read so far.
    virtual qint64 rowsRead() const = 0;
};

// Rows appended to one table in bulk (COPY on PostgreSQL, a prepared INSERT on
// SQLite). Values follow the column list; finish() flushes what is pending.
class BulkSink
{
public:
    virtual ~BulkSink() = default;
    virtual void addRow(const QVector<QVariant>& values) = 0;
    virtual void finish() = 0;
};

// A connection's wait handler (see Connection::setWaitHandler), asked at
// most every 50 ms; a handler that throws says stop. Nothing is thrown
// through ask(), so a backend may call it from inside its C library.
class WaitHandler
{
public:
    void set(std::function<bool()> handler)
    {
        m_handler = std::move(handler);
        m_last = std::chrono::steady_clock::now();
    }
    explicit operator bool() const { return bool(m_handler); }
    // True when the handler says stop; false without one or within 50 ms
    // of the last question.
    bool ask() noexcept
    {
        if (!m_handler)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::milliseconds(50))
            return false;
        m_last = now;
        try {
            return m_handler();
        } catch (...) {
            return true;
        }
    }

private:
    std::function<bool()> m_handler;
    std::chrono::steady_clock::time_point m_last;
};

// One connection to a backend. Values passed to open/execute are indexed by
// placeholder number - 1; a null QVariant is NULL. Errors are DatabaseError
// subclasses whose statement is the display text given.
class Connection
{
public:
    virtual ~Connection() = default;
    virtual BackendKind kind() const = 0;
    dialect::Backend dialect() const
    {
        return kind() == BackendKind::Sqlite ? dialect::Backend::Sqlite
                                             : dialect::Backend::Postgres;
    }
    virtual std::unique_ptr<Cursor>
    open(const dialect::Statement& st, const QVector<QVariant>& values, const QString& display) = 0;
    // The rows of a query read forward (see RowStream), its plan made under
    // the given planner settings (see PlannerSettings).
    virtual std::unique_ptr<RowStream> stream(const dialect::Statement& st,
                                              const QVector<QVariant>& values,
                                              const QString& display,
                                              const PlannerSettings& planner) = 0;
    // Runs a statement and returns the number of rows it changed.
    virtual qint64 execute(const dialect::Statement& st, const QVector<QVariant>& values,
                           const QString& display) = 0;
    // Runs a script in the backend's own dialect (several statements, no
    // parameters, no rewriting).
    virtual void executeScript(const QString& sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual std::unique_ptr<BulkSink> bulkInsert(const QString& table,
                                                 const QStringList& columns) = 0;
    // The target in words, without secrets.
    virtual QString target() const = 0;
    // The native handle (sqlite3* or PGconn*).
    virtual void* nativeHandle() const = 0;
    // True when the connection only uses a handle that somebody else owns.
    virtual bool isAdopted() const = 0;
    // True when the session may not write (a hot standby, a read-only
    // transaction, a role without the right to write the session-private
    // tables) and keeps its session-private rows in the connection instead.
    virtual bool keepsSessionRowsInMemory() { return false; }
    // Stops the statement running on this connection now: it fails with
    // InterruptedError and the connection stays usable for the next one.
    // Safe from another thread and from a signal handler.
    virtual void interrupt() = 0;
    // Called about every 50 ms, on the thread running a statement, while the
    // statement has not returned its next row; returning true stops it as
    // interrupt() does. It must not run statements on this connection. An
    // empty function removes it.
    virtual void setWaitHandler(std::function<bool()> handler) = 0;
    // What the rewriting needs to know of the database, or nullptr.
    virtual const dialect::Schema* schema() const { return nullptr; }

    // Another connection to the same database, made as this one was (same
    // target, user and settings), for reading beside it on another thread;
    // nullptr when this one cannot make one: a handle adopted from a host
    // belongs to the host's session.
    virtual std::unique_ptr<Connection> openSibling() { return nullptr; }
    // Starts a transaction on this connection and one on sibling (made by
    // openSibling) in which both read the same data, whatever is committed
    // meanwhile. False, with neither started, when that cannot be had now: a
    // transaction already open on either, a writer holding the embedded
    // database, a server that refuses. Each ends with commit() or rollback().
    virtual bool beginSharedRead(Connection& sibling)
    {
        (void)sibling;
        return false;
    }
    // Asks the wait handler, as a statement waiting for its rows does (at
    // most every 50 ms): true when it says stop. False without a handler.
    virtual bool pollWaitHandler() { return false; }
    // A connection whose running statement interrupt() stops as well
    // (nullptr: none). The partner must outlive the link.
    void setInterruptPartner(Connection* partner) noexcept { m_partner.store(partner); }

protected:
    // For interrupt(): safe from another thread and from a signal handler.
    void interruptPartner() noexcept
    {
        if (Connection* c = m_partner.load())
            c->interrupt();
    }

private:
    std::atomic<Connection*> m_partner{nullptr};
    static_assert(std::atomic<Connection*>::is_always_lock_free);
};

// Opens the embedded database in folder; with create, a missing folder and
// missing schema files are created. Without it the folder must hold a
// complete database: every schema file and the mark of a finished creation
// (setDatabaseComplete); otherwise nothing is created and ConnectionError
// says what is missing (code "NVDB-NOTFOUND" when the folder or its database
// is absent, "NVDB-INCOMPLETE" when it is partial or unfinished).
std::unique_ptr<Connection> openSqlite(const QString& folder, const QString& user, bool create);
// Uses a host's sqlite3* (schemas attached) without taking ownership; the
// server functions are registered on it when it does not have them yet.
std::unique_ptr<Connection> adoptSqlite(void* handle, const QString& user);

// Connects to a PostgreSQL server. uri is a postgresql:// URI; user and
// password, when not empty, take precedence over those in the URI.
std::unique_ptr<Connection> openPostgres(const QString& uri, const QString& user,
                                         const QString& password);
// Uses a host's PGconn* without taking ownership.
std::unique_ptr<Connection> adoptPostgres(void* handle);

} // namespace norva::db
