/*
 * Keeps every Database in a process-wide registry that find() searches by name without regard to
 * case. A Database owns at most one Connection, made by open() from its parameter lines or taken
 * from a host handle, and each change of connection first closes the queries registered through
 * the friend functions. The destructor detaches the remaining queries before the connection goes.
 */
#include "database.h"

#include "backend.h"
#include "errors.h"
#include "query.h"
#include "target.h"

#include <QDir>
#include <QMutex>

namespace norva::db {

namespace {

// Built on first use, shared by every Database in the process.
QList<Database*>& registry()
{
    static QList<Database*> list;
    return list;
}

// The name part of a NAME=VALUE line, trimmed; a line without '=' is all name. Example: " User
// Name = x" gives "User Name".
QString lineName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

} // namespace

Database::Database(QObject* parent) : QObject(parent)
{
    // Without TZ the C library reads /etc/localtime again for every local
    // date it converts, which makes reading dates many times slower. Naming
    // the same zone file explicitly lets it keep the zone.
    static const bool zoneCached = [] {
        // Runs once per process, on the first Database constructed; a TZ already set is left as it
        // is.
        if (qEnvironmentVariableIsEmpty("TZ"))
            qputenv("TZ", ":/etc/localtime");
        return true;
    }();
    Q_UNUSED(zoneCached);
    // Registered at once, so find() sees it under the default name until setDatabaseName is
    // called.
    registry().append(this);
}

Database::~Database()
{
    // Leaves the registry first so find() cannot return it during teardown; queries are closed
    // before the connection they run on is reset.
    registry().removeAll(this);
    closeDataSets();
    for (Query* q : std::as_const(m_queries))
        q->detachFromDatabase();
    m_queries.clear();
    m_conn.reset();
}

void Database::setDatabaseName(const QString& name)
{
    m_name = name;
}

void Database::setParams(const QStringList& lines)
{
    if (isHandleAdopted())
        throw DatabaseError(
            QStringLiteral("Os parâmetros da conexão não podem mudar enquanto ela usa a conexão do "
                           "aplicativo."),
            QStringLiteral("NVDB-PARAMS"));
    m_params = lines;
}

QString Database::paramValue(const QString& name) const
{
    for (const QString& line : m_params) {
        if (lineName(line).compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            const qsizetype eq = line.indexOf(u'=');
            // The first matching line wins and its value is not trimmed: "PASSWORD = x" yields "
            // x".
            return eq < 0 ? QString() : line.mid(eq + 1);
        }
    }
    return {};
}

bool Database::hasParam(const QString& name) const
{
    for (const QString& line : m_params)
        if (lineName(line).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Database::adoptHandle(const NorvaDbHandle* handle)
{
    // The handle is checked before anything else; the user text is passed only to the SQLite
    // backend.
    if (handle == nullptr || handle->magic != NORVA_DB_HANDLE_MAGIC || handle->native == nullptr)
        throw ConnectionError(QStringLiteral("Conexão do aplicativo inválida."),
                              QStringLiteral("NVDB-HANDLE"));
    std::unique_ptr<Connection> conn;
    const QString user = handle->user ? QString::fromUtf8(handle->user) : QString();
    if (handle->kind == NORVA_DB_SQLITE)
        conn = adoptSqlite(handle->native, user);
    else if (handle->kind == NORVA_DB_POSTGRES)
        conn = adoptPostgres(handle->native);
    else
        throw ConnectionError(
            QStringLiteral("Tipo de conexão do aplicativo desconhecido: %1.").arg(handle->kind),
            QStringLiteral("NVDB-HANDLE"));
    // Data sets are closed only after the new connection exists, so a failed adoption leaves the
    // previous connection and its queries as they were.
    closeDataSets();
    m_conn = std::move(conn);
}

void Database::releaseHandle()
{
    // An own connection is not ended here; close() does that.
    if (!isHandleAdopted())
        return;
    closeDataSets();
    m_conn.reset();
}

bool Database::isHandleAdopted() const
{
    return m_conn && m_conn->isAdopted();
}

void Database::open()
{
    // Already connected, own or adopted: nothing happens and the hook does not run again.
    if (m_conn)
        return;
    const QString server = paramValue(QStringLiteral("SERVER NAME")).trimmed();
    const QString user = paramValue(QStringLiteral("USER NAME")).trimmed();
    // Server and user are trimmed, the password is not; a password set through setPassword wins
    // over the PASSWORD line.
    const QString password =
        m_password.isEmpty() ? paramValue(QStringLiteral("PASSWORD")) : m_password;
    if (server.isEmpty())
        throw ConnectionError(
            QStringLiteral("Conexão \"%1\": o parâmetro SERVER NAME não foi informado.")
                .arg(m_name),
            QStringLiteral("NVDB-TARGET"));
    std::unique_ptr<Connection> conn;
    switch (targetKind(server)) {
    case TargetKind::PostgresUri:
        conn = openPostgres(server, user, password);
        break;
    case TargetKind::Folder:
        // Opened without create, so a missing or incomplete embedded database fails instead of
        // being made.
        conn = openSqlite(server, user, false);
        break;
    case TargetKind::ConnectionString:
        throw ConnectionError(connectionStringMessage(server), QStringLiteral("NVDB-TARGET"));
    }
    // The connection is stored before the hook runs, so the hook can use connection() without
    // reopening; a hook that throws leaves it connected, and Reset clears m_connecting either way.
    m_conn = std::move(conn);
    if (m_afterConnect) {
        m_connecting = true;
        struct Reset
        {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_connecting};
        m_afterConnect(*this);
    }
}

void Database::close()
{
    closeDataSets();
    m_conn.reset();
}

void Database::closeDataSets()
{
    // Works on a copy, so the loop is not disturbed if closing a query changes m_queries.
    const auto queries = m_queries;
    for (Query* q : queries)
        q->close();
}

Connection& Database::connection()
{
    if (!m_conn)
        open();
    return *m_conn;
}

void Database::attachConnection(std::unique_ptr<Connection> conn)
{
    closeDataSets();
    m_conn = std::move(conn);
}

void Database::startTransaction()
{
    connection().begin();
}

void Database::commit()
{
    connection().commit();
}

void Database::rollback()
{
    connection().rollback();
}

bool Database::inTransaction() const
{
    return m_conn && m_conn->inTransaction();
}

Database* Database::find(const QString& name)
{
    for (Database* db : std::as_const(registry()))
        if (db->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

void Database::registerQuery(Query* q)
{
    // A query registered twice still appears once.
    if (!m_queries.contains(q))
        m_queries.append(q);
}

void Database::unregisterQuery(Query* q)
{
    m_queries.removeAll(q);
}

} // namespace norva::db
