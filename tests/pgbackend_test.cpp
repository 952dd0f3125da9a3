// The PostgreSQL backend used directly, against a real server named by
// NORVA_TEST_PG_URI. Each run works in a scratch database of its own.

#include "backend.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QUrl>

#include <limits>

#include <unistd.h>

namespace {

using norva::db::ColumnInfo;
using norva::db::Connection;
using norva::db::ConnectionError;
using norva::db::Cursor;
using norva::db::FieldType;
using norva::db::PlannerSettings;
using norva::db::StatementError;
using Row = QVector<QVariant>;

// Creates the scratch database before the tests and drops it after them.
class PgEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString base = qEnvironmentVariable("NORVA_TEST_PG_URI");
        // Failures here are not fatal so that every test still runs and fails
        // on its own instead of being skipped.
        if (base.isEmpty()) {
            ADD_FAILURE() << "NORVA_TEST_PG_URI is not set; a PostgreSQL server is required";
            return;
        }
        try {
            m_admin = norva::db::openPostgres(base, {}, {});
        } catch (const norva::db::DatabaseError& e) {
            ADD_FAILURE() << "cannot reach the PostgreSQL server: " << e.what();
            return;
        }
        m_dbName = QStringLiteral("norva_pgb_%1_%2")
                       .arg(::getpid())
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_admin->executeScript(QStringLiteral("CREATE DATABASE %1").arg(m_dbName));
        QUrl url(base);
        url.setPath(QLatin1Char('/') + m_dbName);
        m_uri = url.toString();
        m_ready = true;
    }

    void TearDown() override
    {
        if (m_admin && !m_dbName.isEmpty())
            m_admin->executeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_dbName));
        m_admin.reset();
    }

    bool ready() const { return m_ready; }
    const QString& uri() const { return m_uri; }
    const QString& dbName() const { return m_dbName; }
    Connection& admin() { return *m_admin; }

private:
    std::unique_ptr<Connection> m_admin;
    QString m_dbName;
    QString m_uri;
    bool m_ready = false;
};

PgEnvironment* const g_env =
    static_cast<PgEnvironment*>(::testing::AddGlobalTestEnvironment(new PgEnvironment));

norva::dialect::Statement stmt(const QString& text, int params = 0)
{
    norva::dialect::Statement st;
    st.text = text;
    for (int i = 1; i <= params; ++i)
        st.params << QStringLiteral("P%1").arg(i);
    return st;
}

std::unique_ptr<Cursor> openCursor(Connection& c, const QString& sql, const Row& values = {})
{
    return c.open(stmt(sql, static_cast<int>(values.size())), values, sql);
}

qint64 exec(Connection& c, const QString& sql, const Row& values = {})
{
    return c.execute(stmt(sql, static_cast<int>(values.size())), values, sql);
}

QVector<Row> readAll(Cursor& cur)
{
    QVector<Row> rows;
    Row row;
    while (cur.fetch(row))
        rows.append(row);
    return rows;
}

QVector<Row> query(Connection& c, const QString& sql, const Row& values = {})
{
    auto cur = openCursor(c, sql, values);
    return readAll(*cur);
}

QVariant scalar(Connection& c, const QString& sql, const Row& values = {})
{
    const QVector<Row> rows = query(c, sql, values);
    if (rows.size() != 1 || rows.front().size() != 1) {
        ADD_FAILURE() << "expected one value from " << sql.toStdString();
        return {};
    }
    return rows.front().front();
}

qlonglong openCursors(Connection& c)
{
    // The cursor of this query itself is not counted.
    return scalar(c, QStringLiteral("select count(*) from pg_cursors where statement not like "
                                    "'%pg_cursors%'"))
        .toLongLong();
}

std::string show(const QVariant& v)
{
    if (!v.isValid())
        return "NULL";
    QString s = QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()),
                                             v.typeId() == QMetaType::QByteArray
                                                 ? QString::fromLatin1(v.toByteArray().toHex())
                                                 : v.toString());
    return s.toStdString();
}

// Same type and value; an invalid QVariant only matches NULL.
void expectSameValue(const QVariant& expected, const QVariant& actual)
{
    ASSERT_EQ(expected.isValid(), actual.isValid()) << show(expected) << " vs " << show(actual);
    if (!expected.isValid())
        return;
    ASSERT_EQ(expected.typeId(), actual.typeId()) << show(expected) << " vs " << show(actual);
    EXPECT_EQ(expected, actual) << show(expected) << " vs " << show(actual);
}

class PgBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_env->ready()) << "the scratch database could not be created";
        m_conn = norva::db::openPostgres(g_env->uri(), {}, {});
    }

    Connection& conn() { return *m_conn; }

    std::unique_ptr<Connection> m_conn;
};

const QDateTime kNoon(QDate(2024, 2, 29), QTime(13, 45, 59));

TEST_F(PgBackendTest, TypedParametersRoundTripThroughColumns)
{
    conn().executeScript(QStringLiteral(
        "drop table if exists pgb_types;"
        "create table pgb_types (n numeric, i bigint, s varchar(200), t timestamp, d date, "
        "b bytea)"));
    struct Case
    {
        const char* name;
        const char* column;
        QVariant in;
        QVariant out;
    };
    const QByteArray bytes("\x00\xff\\\t'A\x01", 7);
    const Case cases[] = {
        {"null", "s", QVariant(), QVariant()},
        {"int", "i", QVariant(qlonglong(-42)), QVariant(qlonglong(-42))},
        {"int into numeric", "n", QVariant(7), QVariant(qlonglong(7))},
        {"double 0.1", "n", QVariant(0.1), QVariant(0.1)},
        {"integral double", "i", QVariant(3.0), QVariant(qlonglong(3))},
        {"large integral double", "n", QVariant(1e20), QVariant(1e20)},
        {"text", "s", QVariant(QStringLiteral("abc")), QVariant(QStringLiteral("abc"))},
        {"empty text is NULL", "s", QVariant(QString(QLatin1String(""))), QVariant()},
        {"unicode text", "s", QVariant(QStringLiteral("Vitória – São João")),
         QVariant(QStringLiteral("Vitória – São João"))},
        {"text into number", "n", QVariant(QStringLiteral("12.5")), QVariant(12.5)},
        {"date", "t", QVariant(QDate(2024, 2, 29)),
         QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0)))},
        {"date into date", "d", QVariant(QDate(1999, 12, 31)),
         QVariant(QDateTime(QDate(1999, 12, 31), QTime(0, 0)))},
        {"datetime drops milliseconds", "t",
         QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 59, 870))), QVariant(kNoon)},
        {"bytea", "b", QVariant(bytes), QVariant(bytes)},
        {"bool", "i", QVariant(true), QVariant(qlonglong(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(conn(), QStringLiteral("delete from pgb_types"));
        const QString col = QString::fromLatin1(c.column);
        EXPECT_EQ(
            exec(conn(), QStringLiteral("insert into pgb_types (%1) values ($1)").arg(col), {c.in}),
            1);
        expectSameValue(c.out, scalar(conn(), QStringLiteral("select %1 from pgb_types").arg(col)));
    }
}

TEST_F(PgBackendTest, ParametersTravelWithTheirTypeAndExactText)
{
    struct Case
    {
        const char* name;
        QVariant in;
        const char* text; // nullptr: NULL
        const char* type;
    };
    const Case cases[] = {
        {"int", QVariant(qlonglong(9223372036854775807LL)), "9223372036854775807", "bigint"},
        {"double 0.1 is exact", QVariant(0.1), "0.1", "numeric"},
        {"integral double", QVariant(-3.0), "-3", "bigint"},
        {"beyond 2^53", QVariant(1e20), "100000000000000000000", "numeric"},
        {"tiny double", QVariant(1.5e-7), "0.00000015", "numeric"},
        {"text", QVariant(QStringLiteral("Vitória")), "Vitória", "text"},
        {"date", QVariant(QDate(2024, 2, 29)), "2024-02-29 00:00:00",
         "timestamp without time zone"},
        {"datetime", QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 59, 999))),
         "2024-02-29 13:45:59", "timestamp without time zone"},
        {"bytea",
         QVariant(QByteArray("\x00\xff"
                             "A",
                             3)),
         "\\x00ff41", "bytea"},
        {"null", QVariant(), nullptr, nullptr},
        {"empty text", QVariant(QString(QLatin1String(""))), nullptr, nullptr},
        {"invalid date", QVariant(QDate()), nullptr, nullptr},
    };
    EXPECT_THROW(query(conn(), QStringLiteral("select $1::text"),
                       {QVariant(QVariantMap{{QStringLiteral("k"), 1}})}),
                 norva::db::ParameterError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<Row> rows =
            query(conn(), QStringLiteral("select $1::text, pg_typeof($1)::text"), {c.in});
        ASSERT_EQ(rows.size(), 1);
        if (!c.text) {
            EXPECT_FALSE(rows[0][0].isValid()) << show(rows[0][0]);
            continue;
        }
        EXPECT_EQ(rows[0][0].toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(rows[0][1].toString(), QString::fromLatin1(c.type));
    }
}

TEST_F(PgBackendTest, TextParameterTakesItsTypeFromTheContext)
{
    struct Case
    {
        const char* sql;
        const char* value;
        int rows;
    };
    const Case cases[] = {
        {"select 1 where 12 = $1", "12", 1},
        {"select 1 where 12 = $1", "13", 0},
        {"select 1 where 12.5 = $1", "12.50", 1},
        {"select 1 where date '2024-01-31' = $1", "2024-01-31", 1},
        {"select 1 where 'abc' = $1", "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query(conn(), QString::fromLatin1(c.sql), {QVariant(QString::fromUtf8(c.value))})
                      .size(),
                  c.rows);
    }
}

TEST_F(PgBackendTest, ColumnsAreDescribedBeforeTheFirstFetch)
{
    auto cur = openCursor(
        conn(), QStringLiteral(
                    "select 1::int2 as a, 2::int4 as b, 3::int8 as c, 1.5::numeric as d, "
                    "2.5::float8 as e, true as f, 'x'::varchar as g, 'y'::char(2) as h, "
                    "'z'::text as i, date '2024-01-02' as j, timestamp '2024-01-02 03:04:05' as k, "
                    "timestamptz '2024-01-02 03:04:05+00' as l, '\\x0102'::bytea as m, "
                    "'{}'::json as n, interval '1 day' as o, null as p"));
    const QStringList names = {
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
        QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
        QStringLiteral("i"), QStringLiteral("j"), QStringLiteral("k"), QStringLiteral("l"),
        QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("o"), QStringLiteral("p")};
    const FieldType N = FieldType::Number, T = FieldType::Text, D = FieldType::Date,
                    B = FieldType::Blob;
    const std::vector<FieldType> types = {N, N, N, N, N, N, T, T, T, D, D, D, B, T, T, T};
    ASSERT_EQ(cur->columnCount(), names.size());
    EXPECT_EQ(cur->fetchedFromServer(), 0);
    for (int i = 0; i < cur->columnCount(); ++i) {
        SCOPED_TRACE(i);
        const ColumnInfo ci = cur->column(i);
        EXPECT_EQ(ci.name, names[i]);
        EXPECT_EQ(ci.type, types[static_cast<size_t>(i)]);
    }
    Row row;
    ASSERT_TRUE(cur->fetch(row));
    ASSERT_EQ(row.size(), names.size());
    const Row expected = {qlonglong(1),
                          qlonglong(2),
                          qlonglong(3),
                          1.5,
                          2.5,
                          qlonglong(1),
                          QStringLiteral("x"),
                          QStringLiteral("y "),
                          QStringLiteral("z"),
                          QDateTime(QDate(2024, 1, 2), QTime(0, 0)),
                          QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)),
                          QVariant(), // checked below: wall-clock time of the session
                          QByteArray("\x01\x02", 2),
                          QStringLiteral("{}"),
                          QStringLiteral("1 day"),
                          QVariant()};
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        if (i != 11) {
            expectSameValue(expected[i], row[i]);
        }
    }
    EXPECT_EQ(row[11].typeId(), QMetaType::QDateTime);
    EXPECT_FALSE(cur->fetch(row));
}

TEST_F(PgBackendTest, ValuesReadBackAsQtTypes)
{
    conn().executeScript(QStringLiteral("set timezone to 'America/Sao_Paulo'"));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* expr;
        QVariant value;
    };
    const Case cases[] = {
        {"1e3::numeric", QVariant(qlonglong(1000))},
        {"'12.50'::numeric", QVariant(12.5)},
        {"12345678901234567890::numeric", QVariant(12345678901234567890.0)},
        {"'-9223372036854775808'::int8", QVariant(std::numeric_limits<qlonglong>::min())},
        {"'-Infinity'::float8", QVariant(-inf)},
        {"0.1::float4", QVariant(0.1)},
        {"false", QVariant(qlonglong(0))},
        {"4000000000::oid", QVariant(qlonglong(4000000000LL))},
        {"timestamp '2024-01-02 03:04:05.678'",
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)))},
        {"timestamptz '2024-01-02 03:04:05+00'",
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 4, 5)))},
        {"timestamptz '2024-01-02 03:04:05.5+05:30'",
         QVariant(QDateTime(QDate(2024, 1, 1), QTime(18, 34, 5, 500)))},
        {"'infinity'::timestamp", QVariant(QStringLiteral("infinity"))},
        {"''::bytea", QVariant(QByteArray(""))},
        {"'Vitória'::char(9)", QVariant(QStringLiteral("Vitória  "))},
        {"null::int", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        expectSameValue(c.value,
                        scalar(conn(), QStringLiteral("select ") + QString::fromUtf8(c.expr)));
    }
}

TEST_F(PgBackendTest, StatementsACursorCannotHoldRunAtOnce)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_eager;"
                                        "create table pgb_eager (a int)"));
    EXPECT_EQ(query(conn(), QStringLiteral("insert into pgb_eager values ($1), (2) returning a"),
                    {QVariant(qlonglong(1))})
                  .size(),
              2);
    EXPECT_EQ(query(conn(), QStringLiteral("with d as (delete from pgb_eager where a = 2 "
                                           "returning a) select a from d"))
                  .size(),
              1);
    conn().begin();
    auto locked = openCursor(conn(), QStringLiteral("select a from pgb_eager for update"));
    ASSERT_EQ(locked->columnCount(), 1);
    EXPECT_EQ(readAll(*locked).size(), 1);
    conn().commit();
    auto none = openCursor(conn(), QStringLiteral("update pgb_eager set a = 5"));
    EXPECT_EQ(none->columnCount(), 0);
    Row row;
    EXPECT_FALSE(none->fetch(row));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select a from pgb_eager")), QVariant(qlonglong(5)));
}

TEST_F(PgBackendTest, TextFollowsTheClientEncoding)
{
    const QString word = QStringLiteral("Vitória");
    const char* encodings[] = {"WIN1252", "LATIN1", "UTF8"};
    for (const char* enc : encodings) {
        SCOPED_TRACE(enc);
        conn().executeScript(QStringLiteral("set client_encoding to '%1'").arg(QLatin1String(enc)));
        auto adopted = norva::db::adoptPostgres(conn().nativeHandle());
        const QVector<Row> rows =
            query(*adopted, QStringLiteral("select $1::text, length($1), 'Vitória'::text"), {word});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), word);
        EXPECT_EQ(rows[0][1].toLongLong(), 7);
        EXPECT_EQ(rows[0][2].toString(), word);
    }
    conn().executeScript(QStringLiteral("set client_encoding to 'EUC_TW'"));
    EXPECT_THROW(norva::db::adoptPostgres(conn().nativeHandle()), ConnectionError);
}

TEST_F(PgBackendTest, CursorReadsLazilyInGrowingBatches)
{
    auto cur = openCursor(conn(), QStringLiteral("select x from generate_series(1, 1000) x"));
    ASSERT_EQ(cur->columnCount(), 1);
    EXPECT_EQ(cur->fetchedFromServer(), 0);
    Row row;
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(cur->fetchedFromServer(), 1);
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(row.value(0), QVariant(qlonglong(2)));
    EXPECT_EQ(cur->fetchedFromServer(), 2);
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(cur->fetchedFromServer(), 4); // the third batch holds two rows
    qlonglong expected = 4;
    while (cur->fetch(row))
        ASSERT_EQ(row.value(0).toLongLong(), expected++);
    EXPECT_EQ(expected, 1001);
    EXPECT_EQ(cur->fetchedFromServer(), 1000);
    EXPECT_FALSE(cur->fetch(row));
    EXPECT_EQ(openCursors(conn()), 0) << "a cursor read to the end is closed";
}

// A stream asks for its next batch before its current one is read, so that
// the server computes while the client reads: every row still comes once and
// in order, and a stream left early, a failing batch or the end of the rows
// leave the connection free for the next statement.
TEST_F(PgBackendTest, StreamReadsAheadAndLeavesTheConnectionFree)
{
    const QString series = QStringLiteral("select x from generate_series(1, 25000) x");
    auto all = conn().stream(stmt(series), {}, series, {});
    qint64 expected = 1;
    while (all->next())
        ASSERT_EQ(all->integer(0), expected++);
    EXPECT_EQ(expected, 25001);
    EXPECT_EQ(all->rowsRead(), 25000);
    EXPECT_FALSE(all->next());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 1")), QVariant(qlonglong(1)));
    EXPECT_EQ(openCursors(conn()), 0);

    // Left after the first batch (the second one is on its way), alone and
    // inside the caller's transaction.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        if (inTransaction)
            conn().begin();
        auto part = conn().stream(stmt(series), {}, series, {});
        for (int i = 0; i < 10001; ++i)
            ASSERT_TRUE(part->next());
        EXPECT_EQ(part->integer(0), 10001);
        part.reset();
        EXPECT_EQ(scalar(conn(), QStringLiteral("select 2")), QVariant(qlonglong(2)));
        // Planned for all its rows without changing the transaction's setting.
        EXPECT_EQ(scalar(conn(), QStringLiteral("select current_setting('cursor_tuple_fraction')")),
                  QVariant(QStringLiteral("0.1")));
        EXPECT_EQ(openCursors(conn()), 0);
        if (inTransaction)
            conn().commit();
    }

    // The caller's planner settings hold while the plan is made, and only
    // then: rows stored in the opposite order of their key come in the key's
    // order when the scan of the table is priced out, and the session keeps
    // its own settings.
    conn().executeScript(
        QStringLiteral("drop table if exists pgb_planned;"
                       "create table pgb_planned (k integer primary key);"
                       "insert into pgb_planned select 1001 - x from generate_series(1, 1000) x;"
                       "analyze pgb_planned"));
    const QString planned = QStringLiteral("select k from pgb_planned where k > 0");
    for (const bool priced : {false, true}) {
        SCOPED_TRACE(priced);
        PlannerSettings settings;
        if (priced)
            settings = {{"enable_seqscan", "off"}, {"enable_bitmapscan", "off"}};
        auto s = conn().stream(stmt(planned), {}, planned, settings);
        ASSERT_TRUE(s->next());
        EXPECT_EQ(s->integer(0), priced ? 1 : 1000);
        while (s->next()) {
        }
        EXPECT_EQ(scalar(conn(), QStringLiteral("select current_setting('enable_seqscan')")),
                  QVariant(QStringLiteral("on")));
    }
    // A setting the server does not know fails the read, not the connection.
    const PlannerSettings unknown{{"no_such_setting_here", "1"}};
    EXPECT_THROW(conn().stream(stmt(planned), {}, planned, unknown), StatementError);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 4")), QVariant(qlonglong(4)));
    conn().executeScript(QStringLiteral("drop table pgb_planned"));

    // The server's statement timeout ends the batch sent ahead with its error.
    conn().executeScript(QStringLiteral("set statement_timeout = 300"));
    const QString slow = QStringLiteral("select x, case when x = 15000 then pg_sleep(2) end "
                                        "from generate_series(1, 30000) x");
    auto timed = conn().stream(stmt(slow), {}, slow, {});
    QString code;
    qint64 read = 0;
    try {
        while (timed->next())
            ++read;
    } catch (const StatementError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, QStringLiteral("57014"));
    EXPECT_EQ(read, 10000);
    timed.reset();
    conn().executeScript(QStringLiteral("set statement_timeout = 0"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 3")), QVariant(qlonglong(3)));
}

TEST_F(PgBackendTest, TwoCursorsInterleaveWithOtherStatements)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_log;"
                                        "create table pgb_log (a bigint, b text)"));
    auto a = openCursor(conn(), QStringLiteral("select x from generate_series(1, 300) x"));
    auto b = openCursor(conn(),
                        QStringLiteral("select 'b' || x from generate_series(1, 200) x"
                                       " where x > $1"),
                        {QVariant(qlonglong(100))});
    Row ra, rb;
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(a->fetch(ra));
        ASSERT_TRUE(b->fetch(rb));
        ASSERT_EQ(ra.value(0).toLongLong(), i);
        ASSERT_EQ(rb.value(0).toString(), QStringLiteral("b%1").arg(100 + i));
        ASSERT_EQ(exec(conn(), QStringLiteral("insert into pgb_log values ($1, $2)"),
                       {ra.value(0), rb.value(0)}),
                  1);
    }
    EXPECT_FALSE(b->fetch(rb));
    EXPECT_EQ(readAll(*a).size(), 200);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_log where b = 'b' || (a + "
                                            "100)")),
              QVariant(qlonglong(100)));
}

TEST_F(PgBackendTest, CursorSurvivesCommitAndClosesWhenDropped)
{
    conn().begin();
    auto cur = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    Row row;
    ASSERT_TRUE(cur->fetch(row));
    conn().commit();
    EXPECT_EQ(readAll(*cur).size(), 49);

    auto open = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    ASSERT_TRUE(open->fetch(row));
    EXPECT_EQ(openCursors(conn()), 1);
    open.reset();
    EXPECT_EQ(openCursors(conn()), 0);
}

TEST_F(PgBackendTest, DroppingCursorsNeverHarmsTheTransaction)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_tx;"
                                        "create table pgb_tx (a int)"));
    // A cursor declared in a block that was rolled back is gone; dropping it in
    // a later transaction must not abort that transaction.
    conn().begin();
    auto gone = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    conn().rollback();
    conn().begin();
    exec(conn(), QStringLiteral("insert into pgb_tx values (1)"));
    gone.reset();
    exec(conn(), QStringLiteral("insert into pgb_tx values (2)"));
    conn().commit();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_tx")),
              QVariant(qlonglong(2)));

    // A held cursor dropped while the transaction has failed is closed once
    // the block ends.
    auto held = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    Row row;
    ASSERT_TRUE(held->fetch(row));
    conn().begin();
    EXPECT_THROW(exec(conn(), QStringLiteral("select 1/0")), StatementError);
    held.reset();
    conn().rollback();
    EXPECT_EQ(openCursors(conn()), 0);
}

TEST_F(PgBackendTest, ServerErrorsCarryMessageCodeAndStatement)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_err;"
                                        "create table pgb_err (a int primary key);"
                                        "insert into pgb_err values (1)"));
    struct Case
    {
        bool cursor;
        const char* sql;
        const char* code;
        const char* message; // nullptr: not checked
    };
    const Case cases[] = {
        {true, "select * from pgb_missing", "42P01", "relation \"pgb_missing\" does not exist"},
        {false, "update pgb_missing set a = 1", "42P01", "relation \"pgb_missing\" does not exist"},
        {true, "select 1/0", "22012", "division by zero"},
        {false, "insert into pgb_err values (1)", "23505",
         "duplicate key value violates unique constraint \"pgb_err_pkey\""},
        {true, "selec 1", "42601", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString display = QStringLiteral("shown: ") + QString::fromLatin1(c.sql);
        try {
            if (c.cursor) {
                auto cur = conn().open(stmt(QString::fromLatin1(c.sql)), {}, display);
                Row row;
                cur->fetch(row);
            } else {
                conn().execute(stmt(QString::fromLatin1(c.sql)), {}, display);
            }
            ADD_FAILURE() << "no error";
        } catch (const StatementError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
            if (c.message) {
                EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
            }
            EXPECT_EQ(e.statement(), display);
        }
    }
    // The connection is still usable.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 5")), QVariant(qlonglong(5)));
}

TEST_F(PgBackendTest, ExecuteCountsRowsAndScriptsRunWhole)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_exec;"
                                        "create table pgb_exec (a int);"
                                        "insert into pgb_exec select generate_series(1, 5);"));
    EXPECT_EQ(exec(conn(), QStringLiteral("update pgb_exec set a = a + 1 where a > $1"),
                   {QVariant(qlonglong(2))}),
              3);
    EXPECT_EQ(exec(conn(), QStringLiteral("select pg_sleep(0)")), 1);
    EXPECT_EQ(exec(conn(), QStringLiteral("create temp table pgb_t (a int)")), 0);
    // A COPY started by a plain statement is refused and leaves the connection usable.
    for (const char* sql : {"copy pgb_exec to stdout", "copy pgb_exec from stdin"}) {
        SCOPED_TRACE(sql);
        try {
            exec(conn(), QString::fromLatin1(sql));
            ADD_FAILURE() << "no error";
        } catch (const StatementError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("NVDB-COPY"));
        }
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_exec")),
                  QVariant(qlonglong(5)));
    }
    try {
        conn().executeScript(QStringLiteral("insert into pgb_exec values (10); select * from "
                                            "pgb_nowhere; insert into pgb_exec values (11)"));
        ADD_FAILURE() << "no error";
    } catch (const StatementError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("42P01"));
    }
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_exec where a >= 10")),
              QVariant(qlonglong(0)))
        << "a script runs as one unit";
}

TEST_F(PgBackendTest, TransactionsCommitRollBackAndReportFailedBlocks)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_txn;"
                                        "create table pgb_txn (a int)"));
    EXPECT_FALSE(conn().inTransaction());
    conn().begin();
    EXPECT_TRUE(conn().inTransaction());
    exec(conn(), QStringLiteral("insert into pgb_txn values (1)"));
    conn().rollback();
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_txn")),
              QVariant(qlonglong(0)));

    conn().begin();
    exec(conn(), QStringLiteral("insert into pgb_txn values (2)"));
    conn().commit();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_txn")),
              QVariant(qlonglong(1)));

    conn().begin();
    exec(conn(), QStringLiteral("insert into pgb_txn values (3)"));
    EXPECT_THROW(exec(conn(), QStringLiteral("select * from pgb_missing")), StatementError);
    EXPECT_TRUE(conn().inTransaction());
    try {
        exec(conn(), QStringLiteral("insert into pgb_txn values (4)"));
        ADD_FAILURE() << "no error";
    } catch (const StatementError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("25P02"));
    }
    try {
        conn().commit();
        ADD_FAILURE() << "a commit that rolled back must be reported";
    } catch (const StatementError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("25P02"));
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_txn")),
              QVariant(qlonglong(1)));
}

TEST_F(PgBackendTest, BulkCopyRoundTripsAwkwardValues)
{
    conn().executeScript(QStringLiteral(
        "drop table if exists pgb_bulk;"
        "create table pgb_bulk (id bigint, s text, n numeric, d timestamp, b bytea)"));
    const QStringList texts = {QStringLiteral("tab\there"),   QStringLiteral("line\nbreak"),
                               QStringLiteral("back\\slash"), QStringLiteral("cr\rlf\r\n"),
                               QStringLiteral("\\N"),         QStringLiteral("Vitória"),
                               QStringLiteral("\\."),         QStringLiteral("plain")};
    const int rows = 10000;
    auto expectedRow = [&](int i) {
        Row r(5);
        r[0] = qlonglong(i);
        if (i % 11 != 0) // every eleventh text is NULL
            r[1] = texts[i % texts.size()] + QString::number(i);
        r[2] = i % 2 ? QVariant(i + 0.25) : QVariant(qlonglong(i));
        if (i % 7 != 0)
            r[3] = QDateTime(QDate(2020, 1, 1).addDays(i % 1000), QTime(i % 24, i % 60, i % 60));
        if (i % 5 != 0)
            r[4] = QByteArray("\x00\\\t\n", 4) + QByteArray::number(i);
        return r;
    };
    {
        auto sink =
            conn().bulkInsert(QStringLiteral("pgb_bulk"),
                              {QStringLiteral("id"), QStringLiteral("s"), QStringLiteral("n"),
                               QStringLiteral("d"), QStringLiteral("b")});
        for (int i = 0; i < rows; ++i) {
            Row r = expectedRow(i);
            if (i % 11 == 0 && i % 2 == 0)
                r[1] = QString(QLatin1String("")); // empty text goes in as NULL
            sink->addRow(r);
        }
        sink->finish();
    }
    auto cur =
        openCursor(conn(), QStringLiteral("select id, s, n, d, b from pgb_bulk order by id"));
    Row row;
    int i = 0;
    for (; cur->fetch(row); ++i) {
        SCOPED_TRACE(i);
        const Row want = expectedRow(i);
        for (int c = 0; c < 5; ++c)
            expectSameValue(want[c], row[c]);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(i, rows);
}

TEST_F(PgBackendTest, BulkCopyFailuresLeaveNothingBehind)
{
    conn().executeScript(QStringLiteral("drop table if exists pgb_bulk2;"
                                        "create table pgb_bulk2 (a int, s text)"));
    const QStringList cols = {QStringLiteral("a"), QStringLiteral("s")};
    // Bad data is reported by finish() with the server's code.
    {
        auto sink = conn().bulkInsert(QStringLiteral("pgb_bulk2"), cols);
        sink->addRow({QVariant(qlonglong(1)), QVariant(QStringLiteral("ok"))});
        sink->addRow({QVariant(QStringLiteral("not a number")), QVariant()});
        try {
            sink->finish();
            ADD_FAILURE() << "no error";
        } catch (const StatementError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("22P02"));
        }
    }
    // A sink dropped without finish() abandons its rows.
    {
        auto sink = conn().bulkInsert(QStringLiteral("pgb_bulk2"), cols);
        sink->addRow({QVariant(qlonglong(2)), QVariant(QStringLiteral("lost"))});
    }
    // Names that are not identifiers are refused before anything is sent.
    const QString badTables[] = {QStringLiteral("pgb_bulk2; drop table pgb_bulk2"),
                                 QStringLiteral("pgb_bulk2 (a) from program 'x' --"),
                                 QStringLiteral("\"pgb\"bulk2\"")};
    for (const QString& t : badTables) {
        SCOPED_TRACE(t.toStdString());
        try {
            conn().bulkInsert(t, cols);
            ADD_FAILURE() << "no error";
        } catch (const StatementError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("NVDB-NAME"));
        }
    }
    EXPECT_THROW(conn().bulkInsert(QStringLiteral("pgb_bulk2"),
                                   {QStringLiteral("a"), QStringLiteral("s) from program 'x")}),
                 StatementError);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_bulk2")),
              QVariant(qlonglong(0)));
    // Schema-qualified and quoted names are accepted.
    auto sink = conn().bulkInsert(QStringLiteral("public.\"pgb_bulk2\""), cols);
    sink->addRow({QVariant(qlonglong(3)), QVariant(QStringLiteral("kept"))});
    sink->finish();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select s from pgb_bulk2")),
              QVariant(QStringLiteral("kept")));
}

TEST(PgConnectTest, FailureNamesTheTargetButNeverThePassword)
{
    struct Case
    {
        const char* name;
        const char* uri;
        const char* user;
        const char* password;
        bool namesTarget;
    };
    const Case cases[] = {
        {"password in the URI", "postgresql://postgres:s3cr3tXYZ@127.0.0.1:1/x", "", "", true},
        {"password given apart", "postgresql://127.0.0.1:1/x", "postgres", "s3cr3tXYZ", true},
        {"key/value form", "host=127.0.0.1 port=1 dbname=x user=postgres password=s3cr3tXYZ", "",
         "", true},
        {"URI libpq cannot parse", "postgresql://postgres:s3cr3tXYZ%zz@127.0.0.1:1/x", "", "",
         false},
        {"key/value form libpq cannot parse", "host=127.0.0.1 password='s3cr3tXYZ", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            norva::db::openPostgres(QString::fromLatin1(c.uri), QString::fromLatin1(c.user),
                                    QString::fromLatin1(c.password));
            ADD_FAILURE() << "connected";
        } catch (const ConnectionError& e) {
            EXPECT_FALSE(e.message().contains(QLatin1String("s3cr3tXYZ"))) << e.what();
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("s3cr3tXYZ")));
            EXPECT_EQ(e.code(), QStringLiteral("08001"));
            if (c.namesTarget) {
                EXPECT_TRUE(e.message().contains(QLatin1String("127.0.0.1:1/x"))) << e.what();
                EXPECT_TRUE(e.message().contains(QLatin1String("postgres"))) << e.what();
                EXPECT_TRUE(e.message().contains(QLatin1String("refused"))) << e.what();
            }
        }
    }
}

TEST_F(PgBackendTest, TargetNamesTheServerWithoutPassword)
{
    auto c = norva::db::openPostgres(g_env->uri(), QStringLiteral("postgres"),
                                     QStringLiteral("pw-not-shown"));
    const QString target = c->target();
    EXPECT_TRUE(target.startsWith(QLatin1String("PostgreSQL "))) << target.toStdString();
    EXPECT_TRUE(target.contains(QLatin1Char('/') + g_env->dbName())) << target.toStdString();
    EXPECT_TRUE(target.endsWith(QLatin1String("(postgres)"))) << target.toStdString();
    EXPECT_FALSE(target.contains(QLatin1String("pw-not-shown")));
    EXPECT_FALSE(c->isAdopted());
    EXPECT_NE(c->nativeHandle(), nullptr);
    EXPECT_EQ(scalar(*c, QStringLiteral("select current_setting('application_name')")),
              QVariant(QStringLiteral("norva")));
}

TEST_F(PgBackendTest, OwnConnectionRunsWithoutJitUnlessTheAddressSetsOptions)
{
    auto plain = norva::db::openPostgres(g_env->uri(), {}, {});
    EXPECT_EQ(scalar(*plain, QStringLiteral("select current_setting('jit')")),
              QVariant(QStringLiteral("off")));
    const QString uri = g_env->uri();
    const QChar sep = uri.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    auto own = norva::db::openPostgres(
        uri + sep + QStringLiteral("options=-c%20jit%3Don%20-c%20work_mem%3D5MB"), {}, {});
    EXPECT_EQ(scalar(*own, QStringLiteral("select current_setting('jit')")),
              QVariant(QStringLiteral("on")));
    EXPECT_EQ(scalar(*own, QStringLiteral("select current_setting('work_mem')")),
              QVariant(QStringLiteral("5MB")));
}

TEST_F(PgBackendTest, AdoptedHandleIsUsedButNotClosed)
{
    EXPECT_THROW(norva::db::adoptPostgres(nullptr), ConnectionError);
    {
        auto adopted = norva::db::adoptPostgres(conn().nativeHandle());
        EXPECT_TRUE(adopted->isAdopted());
        EXPECT_EQ(adopted->nativeHandle(), conn().nativeHandle());
        EXPECT_EQ(adopted->target(), conn().target());
        EXPECT_EQ(scalar(*adopted, QStringLiteral("select 7")), QVariant(qlonglong(7)));
    }
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 8")), QVariant(qlonglong(8)));
}

TEST_F(PgBackendTest, LostConnectionIsAConnectionError)
{
    const QVariant pid = scalar(conn(), QStringLiteral("select pg_backend_pid()"));
    auto other = norva::db::openPostgres(g_env->uri(), {}, {});
    EXPECT_EQ(scalar(*other, QStringLiteral("select pg_terminate_backend($1::int, 5000)"), {pid}),
              QVariant(qlonglong(1)));
    try {
        exec(conn(), QStringLiteral("select 1"));
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("08006"));
        EXPECT_FALSE(e.message().isEmpty());
    }
}

} // namespace

namespace {

// A held cursor is filled when its implicit transaction commits, after the
// server has switched its own statement timeout off; the session's timeout
// still ends such a query with the server's error, and the connection stays
// usable.
// A cursor read in batches computes only the rows it has fetched (a held
// cursor declared outside a transaction computes them all at once), inside a
// transaction of its own that the caller never sees. Another statement ends
// that transaction: the cursor goes on from the same row as a held one.
TEST_F(PgBackendTest, ACursorComputesOnlyWhatItFetchesAndGoesOnAfterOtherStatements)
{
    conn().executeScript(QStringLiteral("drop sequence if exists pgb_rows;"
                                        "create sequence pgb_rows;"
                                        "drop table if exists pgb_side;"
                                        "create table pgb_side (a bigint)"));
    const qlonglong pid = scalar(conn(), QStringLiteral("select pg_backend_pid()")).toLongLong();
    const auto observer = norva::db::openPostgres(g_env->uri(), {}, {});
    const auto computed = [&] {
        return scalar(*observer, QStringLiteral("select case when is_called then last_value else "
                                                "0 end from pgb_rows"))
            .toLongLong();
    };
    const auto state = [&] {
        return scalar(*observer,
                      QStringLiteral("select state from pg_stat_activity where pid = $1"),
                      {QVariant(pid)})
            .toString();
    };

    auto cur = openCursor(conn(), QStringLiteral("select x, nextval('pgb_rows') from "
                                                 "generate_series(1, 1000) x"));
    Row row;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(cur->fetch(row));
        ASSERT_EQ(row.value(0).toLongLong(), i);
    }
    // The rows fetched and at most a few ahead, never the thousand.
    EXPECT_LE(computed(), 8);
    EXPECT_EQ(state(), QStringLiteral("idle in transaction"));
    EXPECT_FALSE(conn().inTransaction());

    // Another statement: the transaction ends (the rest is computed at its
    // commit, as for any held cursor) and the statement is committed alone.
    ASSERT_EQ(exec(conn(), QStringLiteral("insert into pgb_side values (1)")), 1);
    EXPECT_EQ(state(), QStringLiteral("idle"));
    EXPECT_EQ(scalar(*observer, QStringLiteral("select count(*) from pgb_side")).toLongLong(), 1);
    qlonglong expected = 4;
    while (cur->fetch(row))
        ASSERT_EQ(row.value(0).toLongLong(), expected++);
    EXPECT_EQ(expected, 1001);

    // A caller's transaction ends the cursors' one as well; rolled back, it
    // leaves the cursor alone.
    auto second = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    ASSERT_TRUE(second->fetch(row));
    conn().begin();
    EXPECT_TRUE(conn().inTransaction());
    exec(conn(), QStringLiteral("insert into pgb_side values (2)"));
    conn().rollback();
    EXPECT_EQ(readAll(*second).size(), 49);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from pgb_side")).toLongLong(), 1);

    // A cursor read to its end or dropped ends the transaction.
    auto third = openCursor(conn(), QStringLiteral("select x from generate_series(1, 50) x"));
    ASSERT_TRUE(third->fetch(row));
    EXPECT_EQ(state(), QStringLiteral("idle in transaction"));
    third.reset();
    EXPECT_EQ(state(), QStringLiteral("idle"));
    EXPECT_EQ(openCursors(conn()), 0);
}

// A failing FETCH ends the cursors' transaction: the connection goes on.
TEST_F(PgBackendTest, AFailingFetchLeavesTheConnectionUsable)
{
    auto cur =
        openCursor(conn(), QStringLiteral("select 1 / (3 - x) from generate_series(1, 10) x"));
    Row row;
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_THROW(readAll(*cur), StatementError);
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 1")).toLongLong(), 1);
    cur.reset();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select 2")).toLongLong(), 2);
}

TEST_F(PgBackendTest, StatementTimeoutHoldsForHeldCursors)
{
    struct Case
    {
        const char* timeout;
        bool fails;
    };
    const Case cases[] = {{"300ms", true}, {"0", false}, {"20s", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        conn().executeScript(QStringLiteral("SET statement_timeout = '%1'").arg(c.timeout));
        try {
            const auto rows = query(conn(), QStringLiteral("select x from generate_series(1, 4) x "
                                                           "where pg_sleep(0.25) is not null"));
            EXPECT_FALSE(c.fails) << "a 1 s query finished under a 300 ms timeout";
            EXPECT_EQ(rows.size(), 4);
        } catch (const StatementError& e) {
            EXPECT_TRUE(c.fails) << e.what();
            EXPECT_EQ(e.code(), QStringLiteral("57014"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("statement timeout")))
                << e.message().toStdString();
        }
        conn().executeScript(QStringLiteral("SET statement_timeout = 0"));
        EXPECT_EQ(scalar(conn(), QStringLiteral("select 1")).toLongLong(), 1);
        EXPECT_EQ(openCursors(conn()), 0);
    }
}

} // namespace
