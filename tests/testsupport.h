#pragma once

#include "backend.h"

#include <QCryptographicHash>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace norva::test {

// URI of the PostgreSQL server of the tests (NORVA_TEST_PG_URI). Fails the
// calling test when it is not set.
QString pgServerUri();

// A scratch PostgreSQL database, dropped when the object goes away. With
// schema, it is a copy of a template that holds the installed schema.
class PgDatabase
{
public:
    explicit PgDatabase(bool withSchema = true);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;
    const QString& uri() const { return m_uri; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QString m_uri;
};

// A scratch embedded database folder with the schema installed.
class SqliteFolder
{
public:
    explicit SqliteFolder(bool withSchema = true);
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// URI of another database on the same server.
QString pgUriFor(const QString& database);

} // namespace norva::test

#include "database.h"

#include <gtest/gtest.h>

namespace norva::test {

// A test that runs once per backend on a fresh database with the schema,
// with the connection "Data_Base" registered and connected.
class BackendTest : public ::testing::TestWithParam<db::BackendKind>
{
protected:
    void SetUp() override;
    void TearDown() override;
    bool isPostgres() const { return GetParam() == db::BackendKind::Postgres; }
    // "SERVER NAME" of this test's database.
    QString server() const;
    // User whose company permissions apply on this backend.
    QString sessionUser() const
    {
        return m_pg ? QStringLiteral("POSTGRES") : QStringLiteral("NORVA");
    }
    // A further connection to the same database (another session).
    std::unique_ptr<db::Database> newSession(const QString& name) const;

    std::unique_ptr<PgDatabase> m_pg;
    std::unique_ptr<SqliteFolder> m_lite;
    std::unique_ptr<db::Database> m_db;
};

std::string backendName(const ::testing::TestParamInfo<db::BackendKind>& info);

} // namespace norva::test

#define NORVA_BOTH_BACKENDS(Suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Backends, Suite,                                                                           \
        ::testing::Values(norva::db::BackendKind::Sqlite, norva::db::BackendKind::Postgres),       \
        norva::test::backendName)
