// Embedded backend: a folder with one SQLite file per schema, each attached
// under its schema's name.

#include "backend.h"
#include "errors.h"
#include "sqlitesession.h"
#include "target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace norva::db {

namespace {

// The page cache of each attached schema, in KiB (a negative cache_size).
// Memory-mapped I/O is left off: the pages of a mapped file count in the
// process's resident memory, which took the report of a 1M-box year from
// 253 to 454 MB.
constexpr int kCacheKiB = -16384;
constexpr int kSiblingCacheKiB = -2048; // see openSibling

const QStringList kSchemas = {QStringLiteral("NORVA"),     QStringLiteral("NORVA_FIS"),
                              QStringLiteral("NORVA_VEN"), QStringLiteral("NORVA_PCP"),
                              QStringLiteral("NORVA_MAT"), QStringLiteral("NORVA_PEC")};

struct DbCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer
{
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

[[noreturn]] void fail(sqlite3* db, const QString& display)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_extended_errcode(db);
    if ((code & 0xff) == SQLITE_INTERRUPT)
        throw InterruptedError(msg, QString::number(code), display);
    throw StatementError(msg, QString::number(code), display);
}

FieldType declaredType(const char* decl)
{
    if (decl == nullptr)
        return FieldType::Unknown;
    const QString d = QString::fromLatin1(decl).toUpper();
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return FieldType::Date;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) ||
        d.contains(QLatin1String("CLOB")))
        return FieldType::Text;
    if (d.contains(QLatin1String("BLOB")))
        return FieldType::Blob;
    if (d.contains(QLatin1String("INT")) || d.contains(QLatin1String("NUM")) ||
        d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("DEC")) ||
        d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return FieldType::Number;
    return FieldType::Unknown;
}

StmtPtr prepare(sqlite3* db, const QString& text, const QString& display)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK) {
        StmtPtr guard(raw);
        fail(db, display);
    }
    if (raw == nullptr)
        throw StatementError(QStringLiteral("Instrução vazia."), QStringLiteral("NVDB-EMPTY"),
                             display);
    return StmtPtr(raw);
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int index, const QVariant& v, const QString& display)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = isoDateTime(v.toDate()).toUtf8();
            rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = isoDateTime(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = t.isEmpty()
                     ? sqlite3_bind_null(st, index)
                     : sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(db, display);
}

void bindAll(sqlite3* db, sqlite3_stmt* st, const QVector<QVariant>& values, const QString& display)
{
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count && i <= values.size(); ++i)
        bindValue(db, st, i, values[i - 1], display);
}

QVariant columnValue(sqlite3_stmt* st, int i, FieldType declared, CellMemo& memo)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant::fromValue(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const qsizetype n = sqlite3_column_bytes(st, i);
        if (n == 0)
            return {}; // an empty text is NULL, as on the server
        if (const QVariant* known = memo.find(i, p, n))
            return *known;
        QVariant value;
        // A date by the column's declared type; a column without one (an
        // expression) by the mark of the function that gave the value.
        if (declared == FieldType::Date ||
            (declared == FieldType::Unknown &&
             sqlite3_value_subtype(sqlite3_column_value(st, i)) != sqlite::kTextSubtype))
            value = memo.dateTime(p, n);
        if (!value.isValid())
            value = QString::fromUtf8(p, n);
        return memo.store(i, p, n, std::move(value));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QByteArray(p, sqlite3_column_bytes(st, i));
    }
    default:
        return {};
    }
}

class SqliteCursor : public Cursor
{
public:
    SqliteCursor(sqlite3* db, StmtPtr st, QString display)
        : m_db(db), m_st(std::move(st)), m_display(std::move(display))
    {
        const int n = sqlite3_column_count(m_st.get());
        for (int i = 0; i < n; ++i) {
            ColumnInfo ci;
            ci.name = QString::fromUtf8(sqlite3_column_name(m_st.get(), i));
            ci.type = declaredType(sqlite3_column_decltype(m_st.get(), i));
            m_columns.append(ci);
        }
        m_memo = CellMemo(n);
    }
    int columnCount() const override { return int(m_columns.size()); }
    ColumnInfo column(int index) const override { return m_columns.at(index); }
    bool fetch(QVector<QVariant>& row) override
    {
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_st.get());
        if (rc == SQLITE_DONE) {
            m_done = true;
            m_st.reset();
            return false;
        }
        if (rc != SQLITE_ROW)
            fail(m_db, m_display);
        row.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row[i] = columnValue(m_st.get(), i, m_columns[i].type, m_memo);
        ++m_fetched;
        return true;
    }
    qint64 fetchedFromServer() const override { return m_fetched; }

private:
    sqlite3* m_db;
    StmtPtr m_st;
    QString m_display;
    QVector<ColumnInfo> m_columns;
    CellMemo m_memo;
    qint64 m_fetched = 0;
    bool m_done = false;
};

class SqliteStream : public RowStream
{
public:
    SqliteStream(sqlite3* db, StmtPtr st, QString display)
        : m_db(db), m_st(std::move(st)), m_display(std::move(display))
    {
    }
    int columnCount() const override { return sqlite3_column_count(m_st.get()); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_st.get(), column));
    }
    bool next() override
    {
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_st.get());
        if (rc == SQLITE_DONE) {
            m_done = true;
            sqlite3_reset(m_st.get());
            return false;
        }
        if (rc != SQLITE_ROW) {
            m_done = true;
            fail(m_db, m_display);
        }
        ++m_rows;
        return true;
    }
    bool isNull(int column) const override
    {
        return sqlite3_column_type(m_st.get(), column) == SQLITE_NULL;
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_st.get(), column); }
    double number(int column) const override { return sqlite3_column_double(m_st.get(), column); }
    QByteArrayView bytes(int column) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st.get(), column));
        return p ? QByteArrayView(p, sqlite3_column_bytes(m_st.get(), column)) : QByteArrayView();
    }
    bool bytesAreUtf8() const override { return true; }
    QString text(int column) const override
    {
        const QByteArrayView b = bytes(column);
        return QString::fromUtf8(b.data(), b.size());
    }
    bool dateTime(int column, DateTimeParts& out) const override
    {
        if (sqlite3_column_type(m_st.get(), column) != SQLITE_TEXT)
            return false;
        const QByteArrayView b = bytes(column);
        return parseDateTimeParts(b.data(), b.size(), true, out);
    }
    qint64 rowsRead() const override { return m_rows; }

private:
    sqlite3* m_db;
    StmtPtr m_st;
    QString m_display;
    qint64 m_rows = 0;
    bool m_done = false;
};

QString quoteIdent(const QString& name)
{
    QStringList parts = name.split(u'.');
    for (QString& p : parts)
        p = u'"' + QString(p).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return parts.join(u'.');
}

class SqliteConnection;
void pragma(sqlite3* db, const QString& sql, const QString& target);

class SqliteBulk : public BulkSink
{
public:
    SqliteBulk(sqlite3* db, const QString& table, const QStringList& columns)
        : m_db(db), m_display(QStringLiteral("INSERT INTO %1").arg(table))
    {
        QStringList quoted;
        QStringList marks;
        for (const QString& c : columns) {
            quoted << quoteIdent(c);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quoteIdent(table), quoted.join(u','), marks.join(u','));
        m_ownTransaction = sqlite3_get_autocommit(db) != 0;
        if (m_ownTransaction)
            exec("BEGIN");
        m_st = prepare(db, sql, m_display);
    }
    ~SqliteBulk() override
    {
        m_st.reset();
        if (m_ownTransaction && !m_finished)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void addRow(const QVector<QVariant>& values) override
    {
        sqlite3_stmt* st = m_st.get();
        bindAll(m_db, st, values, m_display);
        if (sqlite3_step(st) != SQLITE_DONE) {
            sqlite3_reset(st);
            fail(m_db, m_display);
        }
        sqlite3_reset(st);
    }
    void finish() override
    {
        m_st.reset();
        if (m_ownTransaction && !m_finished)
            exec("COMMIT");
        m_finished = true;
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(m_db, QString::fromLatin1(sql));
    }
    sqlite3* m_db;
    QString m_display;
    StmtPtr m_st;
    bool m_ownTransaction = false;
    bool m_finished = false;
};

class SqliteConnection : public Connection
{
public:
    SqliteConnection(DbPtr owned, sqlite3* adopted, QString target)
        : m_owned(std::move(owned)), m_db(m_owned ? m_owned.get() : adopted),
          m_target(std::move(target))
    {
    }
    BackendKind kind() const override { return BackendKind::Sqlite; }
    std::unique_ptr<Cursor> open(const dialect::Statement& st, const QVector<QVariant>& values,
                                 const QString& display) override
    {
        StmtPtr stmt = prepare(m_db, st.text, display);
        bindAll(m_db, stmt.get(), values, display);
        return std::make_unique<SqliteCursor>(m_db, std::move(stmt), display);
    }
    std::unique_ptr<RowStream> stream(const dialect::Statement& st, const QVector<QVariant>& values,
                                      const QString& display, const PlannerSettings&) override
    {
        StmtPtr stmt = prepare(m_db, st.text, display);
        bindAll(m_db, stmt.get(), values, display);
        return std::make_unique<SqliteStream>(m_db, std::move(stmt), display);
    }
    qint64 execute(const dialect::Statement& st, const QVector<QVariant>& values,
                   const QString& display) override
    {
        StmtPtr stmt = prepare(m_db, st.text, display);
        bindAll(m_db, stmt.get(), values, display);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(m_db, display);
        return sqlite3_changes(m_db);
    }
    void executeScript(const QString& sql) override
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
            sqlite3_free(err);
            const int code = sqlite3_extended_errcode(m_db);
            if ((code & 0xff) == SQLITE_INTERRUPT)
                throw InterruptedError(msg, QString::number(code), sql.left(200));
            throw StatementError(msg, QString::number(code), sql.left(200));
        }
    }
    void begin() override { simple("BEGIN"); }
    void commit() override { simple("COMMIT"); }
    void rollback() override { simple("ROLLBACK"); }
    bool inTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }
    std::unique_ptr<BulkSink> bulkInsert(const QString& table, const QStringList& columns) override
    {
        return std::make_unique<SqliteBulk>(m_db, table, columns);
    }
    QString target() const override { return m_target; }
    void* nativeHandle() const override { return m_db; }
    bool isAdopted() const override { return !m_owned; }
    const dialect::Schema* schema() const override { return &m_schema; }
    void setSchema(dialect::Schema schema) { m_schema = std::move(schema); }

    // sqlite3_interrupt only sets a flag that the running statement reads.
    void interrupt() override
    {
        sqlite3_interrupt(m_db);
        interruptPartner();
    }

    // Also what the progress handler asks while a statement runs.
    bool pollWaitHandler() noexcept override { return m_waitHandler.ask(); }

    // The folder and user this connection was opened with; a sibling is
    // opened the same way.
    void setOrigin(QString folder, QString user)
    {
        m_folder = std::move(folder);
        m_user = std::move(user);
    }

    std::unique_ptr<Connection> openSibling() override
    {
        if (!m_owned || m_folder.isEmpty())
            return nullptr;
        auto sibling = openSqlite(m_folder, m_user, false);
        // A sibling reads a share of a long statement's pages once, or at
        // random over far more pages than a cache holds: a small cache per
        // schema serves it as well (a year's report: 0.98× the time with
        // 2 MiB instead of 16 MiB, and 14 MB less at its peak).
        for (const QString& schema : kSchemas)
            pragma(static_cast<sqlite3*>(sibling->nativeHandle()),
                   QStringLiteral("PRAGMA \"%1\".cache_size=%2").arg(schema).arg(kSiblingCacheKiB),
                   m_target);
        return sibling;
    }

    // Debian's SQLite has no snapshot functions (sqlite3_snapshot_open), so
    // a third connection takes the write lock of every schema while the two
    // readers start: nothing can be committed between their starts, and each
    // then keeps reading what it first saw (write-ahead log), or keeps
    // writers from committing until it ends (rollback journal). The lock is
    // held for a few milliseconds; when a writer has it, the reads are not
    // shared rather than wait.
    bool beginSharedRead(Connection& other) override
    {
        auto* sibling = dynamic_cast<SqliteConnection*>(&other);
        if (!sibling || sibling == this || inTransaction() || sibling->inTransaction())
            return false;
        std::unique_ptr<Connection> locker;
        try {
            locker = openSibling();
        } catch (const ConnectionError&) {
            return false;
        }
        if (!locker)
            return false;
        auto* lock = static_cast<sqlite3*>(locker->nativeHandle());
        sqlite3_busy_timeout(lock, kLockWaitMs);
        if (sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false; // a writer has the lock, or the files are read-only
        try {
            startRead();
            try {
                sibling->startRead();
            } catch (...) {
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const InterruptedError&) {
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        } catch (const DatabaseError&) {
            sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
        return true;
    }

    void setWaitHandler(std::function<bool()> handler) override
    {
        m_waitHandler.set(std::move(handler));
        if (m_waitHandler) {
            sqlite3_progress_handler(m_db, kWaitSteps, &SqliteConnection::onProgress, this);
        } else {
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        }
    }

    ~SqliteConnection() override
    {
        if (m_waitHandler)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }

private:
    // Virtual machine steps between looks at the clock: a few microseconds
    // of work, so that a statement calling slow functions is still stopped
    // promptly; reading the clock costs about 20 ns.
    static constexpr int kWaitSteps = 1000;

    // Runs inside sqlite3_step: a non-zero return stops the statement with
    // SQLITE_INTERRUPT. Nothing may be thrown through SQLite.
    static int onProgress(void* self) noexcept
    {
        return static_cast<SqliteConnection*>(self)->pollWaitHandler() ? 1 : 0;
    }

    // Milliseconds the shared read's lock waits for a writer to finish.
    static constexpr int kLockWaitMs = 100;

    // Opens a transaction and reads from every schema, so that each schema's
    // data as of now is what the transaction reads until it ends.
    void startRead()
    {
        simple("BEGIN");
        try {
            for (const QString& schema : kSchemas) {
                const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_master")
                                           .arg(schema)
                                           .toUtf8();
                simple(sql.constData());
            }
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void simple(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(m_db, QString::fromLatin1(sql));
    }
    DbPtr m_owned;
    sqlite3* m_db;
    QString m_target;
    dialect::Schema m_schema;
    WaitHandler m_waitHandler;
    QString m_folder;
    QString m_user;
};

void pragma(sqlite3* db, const QString& sql, const QString& target)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw ConnectionError(QStringLiteral("%1: %2").arg(target, msg),
                              QString::number(sqlite3_extended_errcode(db)));
    }
}

bool hasFunctions(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT norva_session_key()", -1, &st, nullptr);
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

// The session-private tables are temporary tables of the connection (the
// rewriting sends NORVA.CLAUSULA_IN and the others to temp.<NAME>): their
// rows are the connection's own, never touch the shared files, and go with
// the connection, also when its process dies. temp_store=MEMORY keeps them
// out of any file.
const char* const kSessionTablesSql = R"(
CREATE TEMP TABLE IF NOT EXISTS NORVA_SESSION (
    NAME VARCHAR(100), C_VALUE VARCHAR(4000), N_VALUE NUMERIC);
CREATE TEMP TABLE IF NOT EXISTS CLAUSULA_IN (
    CHAVE INTEGER, NUMERO NUMERIC, DATA DATE, CARACTER VARCHAR(4000));
CREATE INDEX IF NOT EXISTS temp.IX_CLAUSULA_IN ON CLAUSULA_IN (CHAVE, NUMERO);
CREATE TEMP TABLE IF NOT EXISTS INCONSISTENCIA_CONTABILIZACAO (
    CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE VARCHAR(100), ESPECIE VARCHAR(60),
    DOCUMENTO VARCHAR(100), DESCRICAO_ERRO VARCHAR(4000));
CREATE TEMP TABLE IF NOT EXISTS INCONSISTENCIA_PENDENTE (
    CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE VARCHAR(100), ESPECIE VARCHAR(60),
    DOCUMENTO VARCHAR(100), DESCRICAO_ERRO VARCHAR(4000));
)";

void createSessionTables(sqlite3* db, const QString& target)
{
    char* err = nullptr;
    if (sqlite3_exec(db, kSessionTablesSql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw ConnectionError(QStringLiteral("%1: %2").arg(target, msg),
                              QString::number(sqlite3_extended_errcode(db)));
    }
}

// The names of the columns declared as dates in every schema of the
// connection, for the rewriting.
dialect::Schema readSchema(sqlite3* db)
{
    dialect::Schema schema;
    QStringList names;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &raw, nullptr) == SQLITE_OK) {
        StmtPtr list(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
    }
    for (const QString& name : std::as_const(names)) {
        const QString quoted = u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
        const QByteArray sql = QStringLiteral("SELECT p.name, p.type FROM %1.sqlite_master m, "
                                              "pragma_table_info(m.name, ?1) p "
                                              "WHERE m.type IN ('table', 'view')")
                                   .arg(quoted)
                                   .toUtf8();
        raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            continue;
        }
        StmtPtr st(raw);
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(raw, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(raw) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            if (declaredType(type) == FieldType::Date)
                schema.dateColumns.insert(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)))
                        .toUpper());
        }
    }
    return schema;
}

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// True when the file's header says it is in write-ahead-log mode (its read
// and write versions are 2).
bool isWalFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

bool onReadOnlyFileSystem(const QString& folder)
{
    struct statvfs st
    {
    };
    return ::statvfs(nativePath(folder).constData(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
}

// How a schema file is attached.
struct AttachMode
{
    bool readOnly = false;  // mode=ro (or immutable)
    bool immutable = false; // no locks and no log read: for media that cannot change
    bool wal = false;       // a read-only file in write-ahead-log mode
};

// A file that this process may write is opened for writing. Otherwise it is
// opened with mode=ro, which takes the usual locks and reads the
// write-ahead log, so a reader sees one committed state while another
// process writes. immutable (no locks, no log) is only for a file system
// mounted read-only, where nothing can change the files, and only when
// mode=ro cannot read it: a file in write-ahead-log mode whose -wal and
// -shm files are missing and cannot be created there.
AttachMode attachMode(const QString& file, const QString& folder)
{
    AttachMode m;
    const QByteArray native = nativePath(file);
    m.readOnly = ::access(nativePath(folder).constData(), W_OK) != 0 ||
                 (::access(native.constData(), W_OK) != 0 && errno != ENOENT);
    if (!m.readOnly)
        return m;
    m.wal = isWalFile(file);
    const bool logFiles = QFileInfo::exists(file + QStringLiteral("-wal")) &&
                          QFileInfo::exists(file + QStringLiteral("-shm"));
    if (m.wal && !logFiles && onReadOnlyFileSystem(folder))
        m.immutable = true;
    return m;
}

QByteArray attachName(const QString& file, const AttachMode& mode, bool create)
{
    if (create && !mode.readOnly)
        return nativePath(file);
    const QByteArray uri = QByteArrayLiteral("file:") +
                           QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/");
    if (!mode.readOnly)
        return uri + "?mode=rw"; // never creates a file
    return uri + (mode.immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

// The -wal and -shm files of a schema stay beside its file when the last
// connection closes (the log emptied, journal_size_limit=0), so that readers
// without write permission can open it with mode=ro.
void keepLogFiles(sqlite3* db, const QString& schema)
{
    int persist = 1;
    const QByteArray name = schema.toUtf8();
    sqlite3_file_control(db, name.constData(), SQLITE_FCNTL_PERSIST_WAL, &persist);
}

// Why a read-only reader cannot read a file in write-ahead-log mode.
QString walReadOnlyReason(const QString& file)
{
    return QStringLiteral(
               "%1 está no modo WAL e, sem permissão de gravação na pasta, só pode ser lido "
               "quando os arquivos %2-wal e %2-shm existem ao lado dele e podem ser lidos (o "
               "arquivo -shm precisa de permissão de leitura; sem eles a leitura exigiria "
               "permissão de gravação). Peça a quem pode gravar a pasta que abra o banco uma "
               "vez com esta versão, que os mantém.")
        .arg(file, QFileInfo(file).fileName());
}

// An existing database needs every schema file, readable; none is created.
// A folder or file that cannot be reached gives the system's reason.
void requireSchemaFiles(const QString& folder)
{
    QStringList missing;
    for (const QString& schema : kSchemas) {
        const QString file = QDir(folder).filePath(schema + QStringLiteral(".db"));
        struct stat st
        {
        };
        if (::stat(nativePath(file).constData(), &st) != 0) {
            if (errno == ENOENT) {
                missing << schema + QStringLiteral(".db");
                continue;
            }
            throw ConnectionError(QStringLiteral("%1: %2").arg(file, systemReason(errno)),
                                  QStringLiteral("NVDB-ACCESS"));
        }
        if (!S_ISREG(st.st_mode)) {
            missing << schema + QStringLiteral(".db");
            continue;
        }
        if (::access(nativePath(file).constData(), R_OK) != 0)
            throw ConnectionError(QStringLiteral("%1: %2").arg(file, systemReason(errno)),
                                  QStringLiteral("NVDB-ACCESS"));
    }
    if (missing.size() == kSchemas.size())
        throw ConnectionError(
            QStringLiteral("A pasta %1 não contém um banco de dados (NORVA.db).").arg(folder),
            QStringLiteral("NVDB-NOTFOUND"));
    if (!missing.isEmpty())
        throw ConnectionError(
            QStringLiteral("A pasta %1 não contém um banco de dados completo: %2 %3.")
                .arg(folder,
                     missing.size() == 1 ? QStringLiteral("falta") : QStringLiteral("faltam"),
                     missing.join(QStringLiteral(", "))),
            QStringLiteral("NVDB-INCOMPLETE"));
}

// A folder that exists and can be listed; otherwise the system's reason, or
// "not found" when it does not exist.
void requireFolder(const QString& folder)
{
    struct stat st
    {
    };
    if (::stat(nativePath(folder).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ConnectionError(
                QStringLiteral("Pasta do banco de dados não encontrada: %1").arg(folder),
                QStringLiteral("NVDB-NOTFOUND"));
        throw ConnectionError(QStringLiteral("%1: %2").arg(folder, systemReason(errno)),
                              QStringLiteral("NVDB-ACCESS"));
    }
    if (!S_ISDIR(st.st_mode))
        throw ConnectionError(QStringLiteral("%1 não é uma pasta de banco de dados.").arg(folder),
                              QStringLiteral("NVDB-NOTFOUND"));
    if (::access(nativePath(folder).constData(), R_OK | X_OK) != 0)
        throw ConnectionError(QStringLiteral("%1: %2").arg(folder, systemReason(errno)),
                              QStringLiteral("NVDB-ACCESS"));
}

// True when the creator of the database has finished (NORVA.BANCO_COMPLETO
// holds its row).
bool hasCompleteMark(sqlite3* db, const QString& target)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM NORVA.BANCO_COMPLETO LIMIT 1", -1, &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        // No such table: the schema was never finished. Any other failure
        // is the reason the file cannot be read.
        if (sqlite3_extended_errcode(db) == SQLITE_ERROR)
            return false;
        throw ConnectionError(
            QStringLiteral("%1: %2").arg(target, QString::fromUtf8(sqlite3_errmsg(db))),
            QString::number(sqlite3_extended_errcode(db)));
    }
    StmtPtr st(raw);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw ConnectionError(
            QStringLiteral("%1: %2").arg(target, QString::fromUtf8(sqlite3_errmsg(db))),
            QString::number(sqlite3_extended_errcode(db)));
    return rc == SQLITE_ROW;
}

std::shared_ptr<sqlite::Session> newSession(const QString& user)
{
    auto s = std::make_shared<sqlite::Session>();
    s->key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s->user = user.isEmpty() ? QStringLiteral("NORVA") : user.toUpper();
    return s;
}

} // namespace

std::unique_ptr<Connection> openSqlite(const QString& folder, const QString& user, bool create)
{
    // A text that looks like a connection string never becomes a folder.
    if (targetKind(folder) != TargetKind::Folder)
        throw ConnectionError(connectionStringMessage(folder), QStringLiteral("NVDB-TARGET"));
    const QString target = QStringLiteral("banco embutido em \"%1\"").arg(folder);
    QDir dir(folder);
    if (create && !dir.exists() && !QDir().mkpath(folder))
        throw ConnectionError(
            QStringLiteral("Não foi possível criar a pasta do banco de dados %1.").arg(folder),
            QStringLiteral("NVDB-NOTFOUND"));
    requireFolder(folder);
    if (!create)
        requireSchemaFiles(folder);
    sqlite3* raw = nullptr;
    // A connection is used by one thread at a time (the system runs no
    // threads of its own): without its mutex, reading a value of a row does
    // not lock and unlock it (several percent of a long read).
    const int rc = sqlite3_open_v2(":memory:", &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    DbPtr db(raw);
    if (rc != SQLITE_OK)
        throw ConnectionError(QStringLiteral("%1: não foi possível abrir.").arg(target),
                              QString::number(rc));
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), 15000);
    QStringList writable;
    for (const QString& schema : kSchemas) {
        const QString file = dir.absoluteFilePath(schema + QStringLiteral(".db"));
        const AttachMode mode = attachMode(file, dir.absolutePath());
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.get(), "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
        StmtPtr attach(st);
        const QByteArray f = attachName(file, mode, create);
        const QByteArray s = schema.toUtf8();
        sqlite3_bind_text(st, 1, f.constData(), int(f.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        // A read-only reader finds out only on its first read whether it
        // can read the file (the write-ahead log's index in -shm).
        const QByteArray probe =
            QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_master").arg(schema).toUtf8();
        if (sqlite3_step(st) != SQLITE_DONE ||
            (mode.readOnly &&
             sqlite3_exec(db.get(), probe.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)) {
            const QString reason = QString::fromUtf8(sqlite3_errmsg(db.get()));
            throw ConnectionError(
                mode.wal ? QStringLiteral("%1: %2. %3").arg(target, reason, walReadOnlyReason(file))
                         : QStringLiteral("%1: %2").arg(target, reason),
                QString::number(sqlite3_extended_errcode(db.get())));
        }
        if (!mode.readOnly) {
            // Log files that are there already stay, also when the open is
            // refused below.
            const bool logFiles = QFileInfo::exists(file + QStringLiteral("-wal")) ||
                                  QFileInfo::exists(file + QStringLiteral("-shm"));
            pragma(db.get(), QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(schema), target);
            pragma(db.get(), QStringLiteral("PRAGMA %1.synchronous=NORMAL").arg(schema), target);
            pragma(db.get(), QStringLiteral("PRAGMA %1.journal_size_limit=0").arg(schema), target);
            if (logFiles)
                keepLogFiles(db.get(), schema);
            writable << schema;
        }
        // Each attached schema has its own page cache (the pragma without a
        // schema reaches only main, and the others kept SQLite's 2 MB).
        pragma(db.get(), QStringLiteral("PRAGMA %1.cache_size=%2").arg(schema).arg(kCacheKiB),
               target);
    }
    if (!create && !hasCompleteMark(db.get(), target))
        throw ConnectionError(
            QStringLiteral("A pasta %1 não contém um banco de dados completo: a criação do banco "
                           "não terminou (falta a marca de conclusão em NORVA.db). Crie-o de novo.")
                .arg(folder),
            QStringLiteral("NVDB-INCOMPLETE"));
    for (const QString& schema : std::as_const(writable))
        keepLogFiles(db.get(), schema);
    pragma(db.get(), QStringLiteral("PRAGMA case_sensitive_like=ON"), target);
    pragma(db.get(), QStringLiteral("PRAGMA temp_store=MEMORY"), target);
    pragma(db.get(), QStringLiteral("PRAGMA cache_size=-65536"), target);
    sqlite::registerFunctions(db.get(), newSession(user));
    createSessionTables(db.get(), target);
    auto conn = std::make_unique<SqliteConnection>(std::move(db), nullptr, target);
    conn->setSchema(readSchema(static_cast<sqlite3*>(conn->nativeHandle())));
    conn->setOrigin(folder, user);
    return conn;
}

std::unique_ptr<Connection> adoptSqlite(void* handle, const QString& user)
{
    auto* db = static_cast<sqlite3*>(handle);
    if (db == nullptr)
        throw ConnectionError(QStringLiteral("Conexão do aplicativo inválida."),
                              QStringLiteral("NVDB-HANDLE"));
    // The schemas must be attached on the host's connection.
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (name &&
                QString::fromUtf8(name).compare(QLatin1String("NORVA"), Qt::CaseInsensitive) == 0)
                found = true;
        }
    }
    sqlite3_finalize(st);
    if (!found)
        throw ConnectionError(
            QStringLiteral("A conexão do aplicativo não tem o esquema NORVA anexado."),
            QStringLiteral("NVDB-HANDLE"));
    const char* file = sqlite3_db_filename(db, "NORVA");
    const QString where = file ? QFileInfo(QString::fromUtf8(file)).absolutePath() : QString();
    const QString target =
        QStringLiteral("banco embutido em \"%1\" (conexão do aplicativo)").arg(where);
    if (!hasFunctions(db)) {
        // A handle that this layer did not open: it gets the functions and
        // its session-private tables now.
        sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
        sqlite::registerFunctions(db, newSession(user));
        createSessionTables(db, target);
    }
    auto conn = std::make_unique<SqliteConnection>(DbPtr(), db, target);
    conn->setSchema(readSchema(db));
    return conn;
}

} // namespace norva::db
