/*
 * Creates scratch databases for tests, plus the fixture that runs each test on both backends.
 * PgDatabase makes a uniquely named PostgreSQL database, copied from a schema template when asked,
 * and drops it on destruction. SqliteFolder installs the schema into a temporary directory.
 * ensureTemplate builds the template at most once per process, under a server-wide advisory lock.
 * BackendTest::SetUp creates one of the two databases by parameter and then opens the "Data_Base"
 * session on it.
 */
#include "testsupport.h"

#include "errors.h"
#include "schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <gtest/gtest.h>

namespace norva::test {

namespace {

// The template's name carries a digest of the schema scripts, so that a
// changed schema gets a template of its own.
QString templateName()
{
    // Computed once, on the first call. A script that cannot be opened adds nothing to the digest,
    // and only the first 12 hex digits of the SHA-1 are kept.
    static const QString name = [] {
        QCryptographicHash h(QCryptographicHash::Sha1);
        for (const QString& path : db::schemaScripts(db::BackendKind::Postgres)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                h.addData(f.readAll());
        }
        return QStringLiteral("norva_tpl_") + QString::fromLatin1(h.result().toHex().left(12));
    }();
    return name;
}

std::unique_ptr<db::Connection> adminConnection()
{
    return db::openPostgres(pgServerUri(), {}, {});
}

void execOn(db::Connection& c, const QString& sql)
{
    c.execute(dialect::Statement::plain(sql), {}, sql);
}

// Builds the template database once per server; concurrent test processes
// serialise on an advisory lock.
void ensureTemplate()
{
    static bool done = false;
    if (done)
        return;
    auto admin = adminConnection();
    // Blocks while another process holds the same key, so the existence check and the build below
    // run one at a time per server.
    execOn(*admin, QStringLiteral("SELECT pg_advisory_lock(774411)"));
    // The guard unlocks on every way out, including a throw from the build. Its own errors are
    // swallowed because a destructor must not throw.
    struct Unlock
    {
        db::Connection& c;
        ~Unlock()
        {
            try {
                execOn(c, QStringLiteral("SELECT pg_advisory_unlock(774411)"));
            } catch (...) {
            }
        }
    } unlock{*admin};
    auto cur =
        admin->open(dialect::Statement::plain(
                        QStringLiteral("SELECT datname FROM pg_database WHERE datname = '%1'")
                            .arg(templateName()),
                        true),
                    {}, QString());
    QVector<QVariant> row;
    const bool exists = cur->fetch(row);
    cur.reset();
    if (!exists) {
        // Building under a side name and renaming last means the template name appears only once
        // the schema is fully installed. A half-built copy left by a failed run is dropped and
        // built again.
        const QString building = QStringLiteral("%1_building").arg(templateName());
        execOn(*admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(building));
        execOn(*admin, QStringLiteral("CREATE DATABASE %1").arg(building));
        {
            // Scoped so this connection closes before the rename, which PostgreSQL refuses while
            // the database has sessions.
            auto c = db::openPostgres(pgUriFor(building), {}, {});
            db::installSchema(*c);
        }
        execOn(*admin,
               QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, templateName()));
    }
    done = true;
}

} // namespace

QString pgServerUri()
{
    const QString uri = qEnvironmentVariable("NORVA_TEST_PG_URI");
    if (uri.isEmpty()) {
        ADD_FAILURE() << "NORVA_TEST_PG_URI is not set: start the test server with "
                         "scripts/start-postgres.sh";
        throw std::runtime_error("NORVA_TEST_PG_URI is not set");
    }
    return uri;
}

QString pgUriFor(const QString& database)
{
    QUrl url(pgServerUri());
    // Only the path changes: database "x" gives the server URI with path "/x".
    url.setPath(u'/' + database);
    return url.toString();
}

PgDatabase::PgDatabase(bool withSchema)
{
    // The pid plus 24 random bits keep names apart across processes and within one. For example,
    // pid 4321 and value 0x1A2B3C give "norva_t_4321_1715004".
    m_name = QStringLiteral("norva_t_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->generate() & 0xffffff);
    if (withSchema)
        ensureTemplate();
    auto admin = adminConnection();
    execOn(*admin,
           withSchema ? QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_name, templateName())
                      : QStringLiteral("CREATE DATABASE %1").arg(m_name));
    m_uri = pgUriFor(m_name);
}

PgDatabase::~PgDatabase()
{
    try {
        auto admin = adminConnection();
        // WITH (FORCE) ends sessions still attached, so a leftover connection does not block the
        // drop.
        execOn(*admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (...) {
        // A database left behind is only clutter on the test server.
    }
}

SqliteFolder::SqliteFolder(bool withSchema)
{
    if (withSchema) {
        auto c = db::openSqlite(m_dir.path(), {}, true);
        db::installSchema(*c);
    }
}

} // namespace norva::test

namespace norva::test {

void BackendTest::SetUp()
{
    if (GetParam() == db::BackendKind::Postgres)
        m_pg = std::make_unique<PgDatabase>(true);
    else
        m_lite = std::make_unique<SqliteFolder>(true);
    // newSession reads the database through server(), so it must come after the database is
    // created.
    m_db = newSession(QStringLiteral("Data_Base"));
    m_db->open();
}

void BackendTest::TearDown()
{
    // The session goes first, so no connection remains on the database being dropped or deleted.
    m_db.reset();
    m_pg.reset();
    m_lite.reset();
}

QString BackendTest::server() const
{
    return m_pg ? m_pg->uri() : m_lite->path();
}

std::unique_ptr<db::Database> BackendTest::newSession(const QString& name) const
{
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    QStringList params{QStringLiteral("SERVER NAME=") + server()};
    // This matches sessionUser, which names NORVA on the embedded backend.
    if (!m_pg)
        params << QStringLiteral("USER NAME=NORVA");
    d->setParams(params);
    return d;
}

std::string backendName(const ::testing::TestParamInfo<db::BackendKind>& info)
{
    return info.param == db::BackendKind::Postgres ? "Postgres" : "Sqlite";
}

} // namespace norva::test
