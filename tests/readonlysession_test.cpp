// PostgreSQL sessions that may not write (a read-only transaction, a hot
// standby, a role with SELECT grants only) keep the hand-over and selection
// rows in the connection: the module's statements run unchanged, the rows
// follow the session's transactions, another connection object on the same
// handle sees them, the shared tables stay untouched, and the inconsistency
// list's write path fails with a code that names the primary.

#include "database.h"
#include "databasehelpers.h"
#include "errorreport.h"
#include "errors.h"
#include "query.h"
#include "sessionmemory.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QUrl>

using namespace norva;

namespace {

// The database's address with every transaction read-only, as on a standby.
QString readOnlyUri(const QString& uri)
{
    // The options parameter carries "-c default_transaction_read_only=on" in percent-encoded form,
    // and the server applies it when the session starts. It is appended with "?", so the address
    // passed in must not already have a query string.
    return uri + QStringLiteral("?options=-c%20default_transaction_read_only%3Don");
}

// The returned object is already open and is owned by the caller. The server address travels in
// the "SERVER NAME" parameter rather than in the database name, which only labels the connection.
std::unique_ptr<db::Database> connect(const QString& name, const QString& server)
{
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    d->setParams({QStringLiteral("SERVER NAME=") + server});
    d->open();
    return d;
}

// Each row is flattened into one string, with cells joined by "|" and NULL written as "-", so a
// whole result can be compared with one QStringList. For example, a row (1, 42, NULL, NULL)
// becomes "1|42|-|-".
QStringList rows(db::Database& d, const QString& sql)
{
    db::Query q(&d);
    q.setSqlText(sql);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c)
            cells << (q.field(c).isNull() ? QStringLiteral("-") : q.field(c).asString());
        out << cells.join(u'|');
    }
    return out;
}

// Runs a statement that returns no rows and gives back the row count the query reports, which the
// tests use to check how many rows a DELETE removed.
qint64 exec(db::Database& d, const QString& sql)
{
    db::Query q(&d);
    q.setSqlText(sql);
    q.execSql();
    return q.rowsAffected();
}

// A login role with USAGE and SELECT on the schemas only; dropped at the end.
class SelectOnlyRole
{
public:
    // A random 32-bit suffix keeps the role name apart from roles left by other runs. The role is
    // created through a separate "admin" connection on the plain address, which has the rights to
    // create roles and grant.
    explicit SelectOnlyRole(const test::PgDatabase& pg) : m_pg(pg)
    {
        m_name = QStringLiteral("norva_leitura_%1").arg(QRandomGenerator::global()->generate());
        auto admin = connect(QStringLiteral("admin"), pg.uri());
        exec(*admin, QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
        const QString schemas =
            QStringLiteral("norva, norva_fis, norva_ven, norva_pcp, norva_mat, norva_pec, ora");
        // PostgreSQL accepts a list of schemas in both GRANT forms. Only USAGE and SELECT are
        // granted, so any write this role attempts is refused by the server.
        exec(*admin, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schemas, m_name));
        exec(*admin,
             QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schemas, m_name));
    }
    // DROP OWNED BY removes the role's grants first, because DROP ROLE fails while privileges
    // still refer to the role. Every exception is swallowed because a destructor must not throw.
    ~SelectOnlyRole()
    {
        try {
            auto admin = connect(QStringLiteral("admin"), m_pg.uri());
            exec(*admin, QStringLiteral("DROP OWNED BY %1").arg(m_name));
            exec(*admin, QStringLiteral("DROP ROLE %1").arg(m_name));
        } catch (...) {
        }
    }
    // Only the user name in the fixture's address changes; host, port and database stay the same.
    QString uri() const
    {
        QUrl url(m_pg.uri());
        url.setUserName(m_name);
        return url.toString();
    }

private:
    const test::PgDatabase& m_pg;
    QString m_name;
};

TEST(SessionMemoryRewrite, FindsTheTablesAndRefusesWritesItCannotKeep)
{
    struct Case
    {
        const char* sql;
        bool names;
    };
    // Only the exact table names in a table position count, in any letter case. A name inside a
    // string literal, one that is the prefix of a longer table name, one used as a column, or a
    // table in another schema must not match.
    const Case cases[] = {
        {"SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1", true},
        {"select * from norva.norva_session where name like '*BDE*%'", true},
        {"DELETE FROM norva.clausula_in WHERE chave = $1", true},
        {"SELECT 'NORVA.CLAUSULA_IN' FROM x", false},
        {"SELECT * FROM norva.clausula_in_dados", false},
        {"SELECT c.clausula_in FROM t c", false},
        {"SELECT * FROM norva_fis.inconsistencia_contabilizacao", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::pg::namesMemoryTable(QString::fromUtf8(c.sql)), c.names) << c.sql;

    // These write forms cannot be kept in the session. Each must fail with SQLSTATE 25006
    // (read_only_sql_transaction), the same code the server gives a write in a read-only
    // transaction.
    for (const char* sql :
         {"UPDATE norva.clausula_in SET numero = 1",
          "DELETE FROM norva.clausula_in USING t WHERE t.a = chave",
          "INSERT INTO norva.clausula_in (chave) VALUES (1) RETURNING chave",
          "INSERT INTO norva.clausula_in DEFAULT VALUES", "TRUNCATE norva.clausula_in"}) {
        try {
            db::pg::rewriteForMemory(QString::fromUtf8(sql));
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const db::StatementError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("25006")) << sql;
        }
    }
    // VALOR is not among the columns the tests read (CHAVE, NUMERO, DATA, CARACTER). Only the
    // exception type is checked here, not its code.
    EXPECT_THROW(db::pg::rewriteForMemory(
                     QStringLiteral("INSERT INTO norva.clausula_in (chave, valor) VALUES (1, 2)")),
                 db::StatementError);
}

class ReadOnlySession : public ::testing::Test
{
protected:
    test::PgDatabase m_pg{true};
};

TEST_F(ReadOnlySession, SelectionRowsLiveInTheSessionWithTheModulesStatements)
{
    auto primary = connect(QStringLiteral("primary"), m_pg.uri());
    // The plain address can write, so this session keeps its rows in real tables. It serves later
    // to look at the shared table directly.
    EXPECT_FALSE(primary->connection().keepsSessionRowsInMemory());

    // LimpaClausulaIn and InsereClausulaIn take no connection argument. The tests open this
    // connection under the name "Data_Base" before calling them.
    auto d = connect(QStringLiteral("Data_Base"), readOnlyUri(m_pg.uri()));
    ASSERT_TRUE(d->connection().keepsSessionRowsInMemory());
    // Key 1 is cleared first. It then gets four rows, each filling one value column and leaving
    // the others NULL, and key 2 gets one row.
    LimpaClausulaIn(1);
    InsereClausulaIn(1, 1234.5);
    InsereClausulaIn(1, int(42));
    InsereClausulaIn(1, QDate(2024, 12, 31));
    InsereClausulaIn(1, QStringLiteral("texto \"com\" aspas, e vírgula"));
    InsereClausulaIn(2, 7.0);
    // Within key 1, 42 sorts before 1234.5. Rows with a NULL NUMERO come after those because
    // PostgreSQL sorts NULLs last in ascending order, and among them the text row precedes the
    // date row, whose CARACTER is NULL.
    EXPECT_EQ(rows(*d, QStringLiteral("SELECT CHAVE, NUMERO, TO_CHAR(DATA, 'YYYY-MM-DD'), "
                                      "CARACTER FROM NORVA.CLAUSULA_IN ORDER BY CHAVE, NUMERO, "
                                      "CARACTER")),
              (QStringList{"1|42|-|-", "1|1234.5|-|-", "1|-|-|texto \"com\" aspas, e vírgula",
                           "1|-|2024-12-31|-", "2|7|-|-"}));
    // An alias, a subquery and a join, as the report's query reads the set.
    EXPECT_EQ(
        rows(*d, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN C WHERE C.CHAVE = 1")),
        QStringList{"4"});
    // The set must also be visible inside a subquery: 42 was stored under key 1, so exactly one
    // row with 1 comes back.
    EXPECT_EQ(rows(*d, QStringLiteral("SELECT 1 FROM DUAL WHERE 42 IN (SELECT NUMERO FROM "
                                      "NORVA.CLAUSULA_IN WHERE CHAVE = 1)")),
              QStringList{"1"});

    // A value the column does not take fails as on a table, and changes nothing.
    try {
        exec(*d, QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (9, 'abc')"));
        ADD_FAILURE() << "a text went into NUMERO";
    } catch (const db::StatementError& e) {
        // 22P02 is invalid_text_representation, the code PostgreSQL gives for 'abc' cast to a
        // number.
        EXPECT_EQ(e.code(), QStringLiteral("22P02"));
    }
    // A rolled-back transaction takes its rows with it.
    d->startTransaction();
    // Within the transaction the new row under key 3 is visible. After the rollback the total is
    // back to five, four under key 1 and one under key 2, which also shows that the failed INSERT
    // above added nothing.
    InsereClausulaIn(3, 1.0);
    EXPECT_EQ(rows(*d, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN WHERE CHAVE = 3")),
              QStringList{"1"});
    d->rollback();
    EXPECT_EQ(rows(*d, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN")), QStringList{"5"});

    // Deleting one key counts its rows and keeps the others.
    EXPECT_EQ(exec(*d, QStringLiteral("DELETE NORVA.CLAUSULA_IN WHERE CHAVE = 1")), 4);
    // Only key 2's row with NUMERO 7 remains.
    EXPECT_EQ(rows(*d, QStringLiteral("SELECT CHAVE, NUMERO FROM NORVA.CLAUSULA_IN")),
              QStringList{"2|7"});

    // Nothing reached the shared table, and no other session sees the rows.
    EXPECT_EQ(rows(*primary, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN_DADOS")),
              QStringList{"0"});
    // The rows are kept per session. A second connection object with its own native connection
    // opens a separate session and counts 0, unlike the shared handle in the next test.
    auto other = connect(QStringLiteral("other"), readOnlyUri(m_pg.uri()));
    EXPECT_EQ(rows(*other, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN")),
              QStringList{"0"});
}

TEST_F(ReadOnlySession, HandOverRowsReachTheModulesConnectionOnTheSameHandle)
{
    // The host writes its rows through its own connection object...
    auto host = connect(QStringLiteral("host"), readOnlyUri(m_pg.uri()));
    // One query object is reused for all three rows, with its parameters reset before each
    // execution.
    db::Query insert(host.get());
    insert.setSqlText(QStringLiteral("insert into norva.norva_session (name, c_value, n_value) "
                                     "values (:N, :V, :O)"));
    const struct
    {
        const char* name;
        const char* value;
        int order;
    } handOver[] = {{"*BDE*LANGUAGE", "3", 2}, {"OUTRA", "x", 0}, {"*BDE*SERVER NAME", "srv", 1}};
    for (const auto& h : handOver) {
        insert.paramByName(QStringLiteral("N")).setText(QString::fromUtf8(h.name));
        insert.paramByName(QStringLiteral("V")).setText(QString::fromUtf8(h.value));
        insert.paramByName(QStringLiteral("O")).setInteger(h.order);
        insert.execSql();
    }
    // ...and the module reads and deletes them through the adopted handle.
    db::Database module;
    module.setDatabaseName(QStringLiteral("module"));
    // The handle holds a magic value, the database kind, the host's native connection and a driver
    // name. With it, the module works on the host's session, and so on that session's in-memory
    // rows.
    const NorvaDbHandle handle{NORVA_DB_HANDLE_MAGIC, NORVA_DB_POSTGRES,
                               host->connection().nativeHandle(), "postgres"};
    module.adoptHandle(&handle);
    // The LIKE pattern leaves out "OUTRA", and ordering by n_value puts SERVER NAME (1) before
    // LANGUAGE (2).
    EXPECT_EQ(rows(module, QStringLiteral("select * from norva.norva_session where name like "
                                          "'*BDE*%' order by n_value")),
              (QStringList{"*BDE*SERVER NAME|srv|1", "*BDE*LANGUAGE|3|2"}));
    EXPECT_EQ(exec(module, QStringLiteral("delete norva.norva_session where name like '*BDE*%'")),
              2);
    // After the handle is released, the host on the same connection finds only "OUTRA". This shows
    // that the module's delete removed the rows the host had written.
    module.releaseHandle();
    EXPECT_EQ(rows(*host, QStringLiteral("select name from norva.norva_session")),
              QStringList{"OUTRA"});
}

TEST_F(ReadOnlySession, SelectOnlyRoleKeepsItsRowsAndTheInconsistencyListNeedsThePrimary)
{
    // The role is declared first, so it is destroyed last, after the connection each loop pass
    // opens and closes.
    SelectOnlyRole role(m_pg);
    struct Case
    {
        const char* what;
        QString server;
    };
    const Case cases[] = {{"read-only transaction", readOnlyUri(m_pg.uri())},
                          {"SELECT grants only", role.uri()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = connect(QStringLiteral("Data_Base"), c.server);
        // Both ways of being unable to write must switch the session to in-memory rows.
        ASSERT_TRUE(d->connection().keepsSessionRowsInMemory());
        InsereClausulaIn(1, 5.0);
        EXPECT_EQ(rows(*d, QStringLiteral("SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1")),
                  QStringList{"5"});
        LimpaClausulaIn(1);
        EXPECT_EQ(rows(*d, QStringLiteral("SELECT COUNT(*) FROM NORVA.CLAUSULA_IN")),
                  QStringList{"0"});
        try {
            // This statement goes to the server as written. In a read-only transaction or for a
            // SELECT-only role the server refuses it, and needsPrimary must accept whichever code
            // each case raises.
            exec(*d, errors::gravaInconsistenciaSql());
            ADD_FAILURE() << "the inconsistencies were recorded";
        } catch (const db::DatabaseError& e) {
            EXPECT_TRUE(errors::needsPrimary(e.code())) << e.code().toStdString();
        }
    }
}

} // namespace
