// Session-private tables and the server objects, on both backends.

#include "errors.h"
#include "query.h"
#include "testsupport.h"
#include <QDir>
#include <QFile>
#include <QThread>

using namespace norva::db;
using norva::test::BackendTest;

namespace {

// The helpers are static and take an explicit Database, so a test can run statements on its own
// session and on the extra ones opened by newSession.
class ServerObjects : public BackendTest
{
protected:
    static void exec(Database* d, const QString& sql, const QVariantList& values = {})
    {
        Query q(d);
        q.setSqlText(sql);
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }
    // Returns the first column of the first row, or an invalid QVariant when the query yields no
    // row. Callers use toLongLong, which turns that invalid value into 0.
    static QVariant scalar(Database* d, const QString& sql, const QVariantList& values = {})
    {
        Query q(d);
        q.setSqlText(sql);
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.open();
        return q.eof() ? QVariant() : q.field(0).value();
    }
    // Inserts companies 1 to count, all with the same name; 4 gives codes 1, 2, 3 and 4.
    void addCompanies(int count)
    {
        for (int e = 1; e <= count; ++e)
            exec(m_db.get(),
                 QStringLiteral(
                     "INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES "
                     "(:c, 'Empresa')"),
                 {e});
    }
};

} // namespace

// For each of the three session-private tables, session a inserts twice and session b once. Each
// session counts only its own rows. A delete in b empties b and leaves a's two rows, and a's own
// delete then empties a.
TEST_P(ServerObjects, SessionPrivateTablesIsolateTwoSessions)
{
    auto other = newSession(QStringLiteral("Other"));
    Database* a = m_db.get();
    Database* b = other.get();
    const QStringList inserts = {
        QStringLiteral("insert into norva.norva_session (name, c_value, n_value) values ('*BDE*X', "
                       "'1', 1)"),
        QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10)"),
        QStringLiteral("INSERT INTO NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, "
                       "CHAVE, DESCRICAO_ERRO) VALUES (1, 'K', 'erro')"),
    };
    const QStringList counts = {
        QStringLiteral("select count(*) from norva.norva_session"),
        QStringLiteral("select count(*) from NORVA.CLAUSULA_IN"),
        QStringLiteral("select count(*) from NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"),
    };
    const QStringList deletes = {
        QStringLiteral("delete norva.norva_session where name like '*BDE*%'"),
        QStringLiteral("DELETE NORVA.CLAUSULA_IN WHERE CHAVE = 1"),
        QStringLiteral("DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"),
    };
    for (int i = 0; i < inserts.size(); ++i) {
        exec(a, inserts[i]);
        exec(a, inserts[i]);
        exec(b, inserts[i]);
        EXPECT_EQ(scalar(a, counts[i]).toLongLong(), 2) << counts[i].toStdString();
        EXPECT_EQ(scalar(b, counts[i]).toLongLong(), 1) << counts[i].toStdString();
        exec(b, deletes[i]);
        EXPECT_EQ(scalar(b, counts[i]).toLongLong(), 0);
        // Fails if b's delete removed rows that belong to a.
        EXPECT_EQ(scalar(a, counts[i]).toLongLong(), 2) << "deleted by the other session";
        exec(a, deletes[i]);
        EXPECT_EQ(scalar(a, counts[i]).toLongLong(), 0);
    }
}

// Each session sets its own company, and the other session's setting does not overwrite it. The
// getter is spelled in two cases, once with a column alias and once without, and both forms
// resolve.
TEST_P(ServerObjects, CurrentCompanyIsKeptPerSession)
{
    auto other = newSession(QStringLiteral("Other"));
    // The company is bound as a double.
    exec(m_db.get(), QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:e); END;"), {3.0});
    exec(other.get(), QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:e); END;"), {5.0});
    EXPECT_EQ(
        scalar(m_db.get(), QStringLiteral("select NORVA.PKG_NORVA.Get_Empresa EMPRESA from dual"))
            .toLongLong(),
        3);
    EXPECT_EQ(scalar(other.get(), QStringLiteral("select NORVA.PKG_NORVA.GET_EMPRESA from dual"))
                  .toLongLong(),
              5);
}

// PERMISSAO_EMPRESA gives 1 only where the session user has a permission row. Company 2 has one;
// company 3's row belongs to OUTRO; company 4 has no row.
TEST_P(ServerObjects, CompanyPermissionPerUser)
{
    addCompanies(4);
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                        "VALUES (:u, 2)"),
         {sessionUser()});
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                        "VALUES ('OUTRO', 3)"));
    const QString sql = QStringLiteral("select NORVA.PERMISSAO_EMPRESA(:c) from dual");
    EXPECT_EQ(scalar(m_db.get(), sql, {2}).toLongLong(), 1);
    EXPECT_EQ(scalar(m_db.get(), sql, {3}).toLongLong(), 0);
    EXPECT_EQ(scalar(m_db.get(), sql, {4}).toLongLong(), 0);
}

// With the patterns stored in ERRO_MENSAGEM, the first message matches only the unique pattern,
// and \1 takes the captured name, giving pk_empresa. The second message matches both patterns, and
// the priority-1 text wins over the priority-2 one. A message that matches no pattern comes back
// unchanged.
TEST_P(ServerObjects, ErrorMessagesAreTranslatedByPatterns)
{
    // The C++ escape \\1 stores \1, the reference to the quoted lowercase name captured by the
    // pattern.
    exec(m_db.get(),
         QStringLiteral(
             "INSERT INTO NORVA.ERRO_MENSAGEM (ID_ERRO_MENSAGEM, PRIORIDADE, PADRAO, "
             "TEXTO) VALUES (1, 2, 'unique.*\"([a-z_]+)\"', 'Registro duplicado (\\1).')"));
    // The text holds a real line break, and the expected result keeps it.
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.ERRO_MENSAGEM (ID_ERRO_MENSAGEM, PRIORIDADE, PADRAO, "
                        "TEXTO) VALUES (2, 1, 'ORA-20001', 'Primeira linha\nSegunda linha')"));
    const QString sql =
        QStringLiteral("select norva.pkg_erro.mensagem_erro(:1) mensagem from dual");
    EXPECT_EQ(scalar(m_db.get(), sql,
                     {QStringLiteral("duplicate key violates unique constraint "
                                     "\"pk_empresa\"")})
                  .toString(),
              QStringLiteral("Registro duplicado (pk_empresa)."));
    EXPECT_EQ(scalar(m_db.get(), sql, {QStringLiteral("ORA-20001: unique \"x\"")}).toString(),
              QStringLiteral("Primeira linha\nSegunda linha"));
    EXPECT_EQ(scalar(m_db.get(), sql, {QStringLiteral("nada a ver")}).toString(),
              QStringLiteral("nada a ver"));
}

// REGISTRA_INCONSISTENCIA adds a pending entry for this session only, so the other session's
// validation passes. This session's validation raises a DatabaseError that mentions CTB_ONLINE.
// After grava_inconsistencia the entry is readable in INCONSISTENCIA_CONTABILIZACAO, but only from
// this session. zera_inconsistencia plus the delete then leave nothing, and the final validation
// runs without error.
TEST_P(ServerObjects, PendingInconsistenciesAreKeptPerSession)
{
    auto other = newSession(QStringLiteral("Other"));
    const QString registra = QStringLiteral(
        "BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA(1, :d, 'K1', 'NF', "
        "'123', 'Conta não encontrada'); END;");
    exec(m_db.get(), registra, {QDateTime(QDate(2024, 12, 13), QTime(0, 0))});
    // Another session has nothing pending and passes.
    exec(other.get(),
         QStringLiteral("BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO; END;"));
    try {
        exec(m_db.get(),
             QStringLiteral(
                 "BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO; END;"));
        // Reached only when the validation did not throw.
        ADD_FAILURE() << "no error for pending inconsistencies";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("CTB_ONLINE")))
            << e.message().toStdString();
    }
    exec(m_db.get(),
         QStringLiteral("BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
    Query q(m_db.get());
    // setSql takes the statement as a list of lines.
    q.setSql({QStringLiteral("select i.*,"),
              QStringLiteral("substr(i.descricao_erro, 1, 250) descricao"),
              QStringLiteral("from norva_fis.inconsistencia_contabilizacao i"),
              QStringLiteral("order by i.data,"), QStringLiteral("i.especie")});
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName(QStringLiteral("CHAVE")).asString(), QStringLiteral("K1"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA")).asDateTime().date(), QDate(2024, 12, 13));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO")).asString(),
              QStringLiteral("Conta não encontrada"));
    q.close();
    EXPECT_EQ(scalar(other.get(),
                     QStringLiteral("select count(*) from NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"))
                  .toLongLong(),
              0);
    exec(m_db.get(),
         QStringLiteral("BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
                        "DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"));
    EXPECT_EQ(scalar(m_db.get(),
                     QStringLiteral("select count(*) from NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"))
                  .toLongLong(),
              0);
    exec(m_db.get(),
         QStringLiteral("BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO; END;"));
}

// Companies 1 to 4 get different format rows. Company 1 splits a code into 4 characters, 4 more
// and the rest, joined by dashes: BR1234567890 becomes BR12-3456-7890. ABC is too short to match,
// so it stays. Company 2 has no row, so codes stay as they are. Company 3's format is empty text,
// which yields NULL. Company 4's pattern does not compile, so codes stay.
TEST_P(ServerObjects, TraceabilityCodesFollowTheCompanyFormat)
{
    addCompanies(4);
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA_PCP.PARAMETRO_RASTREABILIDADE (CODIGO_EMPRESA, PADRAO, "
                        "FORMATO) VALUES (1, '^(.{4})(.{4})(.*)$', '\\1-\\2-\\3')"));
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA_PCP.PARAMETRO_RASTREABILIDADE (CODIGO_EMPRESA, PADRAO, "
                        "FORMATO) VALUES (3, '^.*$', 'x')"));
    // rtrim(' ') is used so an empty text reaches the column, because a literal '' is already NULL
    // on the embedded backend.
    exec(m_db.get(), QStringLiteral("UPDATE NORVA_PCP.PARAMETRO_RASTREABILIDADE SET FORMATO = "
                                    "rtrim(' ') WHERE CODIGO_EMPRESA = 3"));
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA_PCP.PARAMETRO_RASTREABILIDADE (CODIGO_EMPRESA, PADRAO, "
                        "FORMATO) VALUES (4, '^(BR', 'x')"));
    const QString sql = QStringLiteral(
        "select NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE(:e, :c) from dual");
    struct Case
    {
        int empresa;
        QVariant code;
        QVariant expected;
    };
    const Case cases[] = {
        {1, QStringLiteral("BR1234567890"), QStringLiteral("BR12-3456-7890")},
        {1, QStringLiteral("ABC"), QStringLiteral("ABC")}, // too short for the pattern
        {2, QStringLiteral("BR1234567890"), QStringLiteral("BR1234567890")},
        {1, QVariant(), QVariant()},
        // A date-like code is a text like any other.
        {2, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("2026-01-05 10:00:00")},
        {1, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("2026--01--05 10:00:00")},
        // An empty result is NULL on both backends.
        {3, QStringLiteral("TUDO"), QVariant()},
        // A format that is not a valid expression keeps the code.
        {4, QStringLiteral("BR1234567890"), QStringLiteral("BR1234567890")},
    };
    // Sets the session's formats before the cases, so the date-like codes run with the date format
    // in force.
    exec(m_db.get(), QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
    for (const Case& c : cases) {
        const QVariant v = scalar(m_db.get(), sql, {c.empresa, c.code});
        EXPECT_EQ(v.isNull(), c.expected.isNull()) << c.code.toString().toStdString();
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.code.toString().toStdString();
    }
    if (GetParam() == BackendKind::Postgres) {
        // The server's routine keeps the code in a block of its own when the
        // pattern is invalid, which a parallel plan cannot run: a statement the
        // server would run in parallel still calls it.
        Connection& c = m_db->connection();
        // Zero setup and tuple costs and a zero minimum scan size make the planner favour a
        // parallel plan for the next query.
        c.executeScript(QStringLiteral(
            "set parallel_setup_cost = 0; set parallel_tuple_cost = 0; "
            "set min_parallel_table_scan_size = 0; set max_parallel_workers_per_gather = 2"));
        // Calls the routine once per pg_attribute row with company 4's invalid pattern. The
        // statement must not fail even under a parallel plan.
        EXPECT_NO_THROW(c.executeScript(QStringLiteral(
            "select count(norva_pcp.pkg_parametros__reformata_cod_rastreabilidade(4, attname)) "
            "from pg_catalog.pg_attribute")));
        // Restores the planner settings for the rest of the session.
        c.executeScript(QStringLiteral("reset parallel_setup_cost; reset parallel_tuple_cost; "
                                       "reset min_parallel_table_scan_size; "
                                       "reset max_parallel_workers_per_gather"));
        // Each company's format is read once per transaction: one statement
        // over codes of several companies formats each as a call of its own,
        // and a changed format applies from the next transaction on.
        const QString several = QStringLiteral(
            "select string_agg(coalesce(norva_pcp.pkg_parametros__reformata_cod_rastreabilidade("
            "e, 'BR1234567890'), '-'), ',' order by n) from (select n, (array[1, 4, 2, 3, 1, "
            "null])[n] e from generate_series(1, 6) n) s");
        // The companies for n 1 to 6 are 1, 4, 2, 3, 1 and NULL. They give a formatted code, an
        // unchanged code, an unchanged code, NULL (shown as '-' by coalesce), a formatted code
        // again and an unchanged code.
        EXPECT_EQ(scalar(m_db.get(), several).toString(),
                  QStringLiteral("BR12-3456-7890,BR1234567890,BR1234567890,-,BR12-3456-7890,"
                                 "BR1234567890"));
        // The next call shows the dot format, so the format read earlier did not outlive the
        // update.
        exec(m_db.get(), QStringLiteral("UPDATE NORVA_PCP.PARAMETRO_RASTREABILIDADE SET FORMATO = "
                                        "'\\1.\\2.\\3' WHERE CODIGO_EMPRESA = 1"));
        EXPECT_EQ(scalar(m_db.get(), sql, {1, QStringLiteral("BR1234567890")}).toString(),
                  QStringLiteral("BR12.3456.7890"));
        // Once company 1's pattern no longer compiles, its codes come back unchanged.
        exec(m_db.get(), QStringLiteral("UPDATE NORVA_PCP.PARAMETRO_RASTREABILIDADE SET PADRAO = "
                                        "'^(BR' WHERE CODIGO_EMPRESA = 1"));
        EXPECT_EQ(scalar(m_db.get(), sql, {1, QStringLiteral("BR1234567890")}).toString(),
                  QStringLiteral("BR1234567890"));
    }
}

TEST_P(ServerObjects, TextsThatLookLikeDatesStayTexts)
{
    // The backends tell dates from texts by their type: with the session's
    // date format set, a date column converts to text in that format, a text
    // column holding a date-like text stays as it is.
    exec(m_db.get(), QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
    // The same moment is stored twice: as a date in DATA and as text in CARACTER.
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, DATA, CARACTER) VALUES "
                        "(1, :d, '2026-01-05 10:00:00')"),
         {QDateTime(QDate(2026, 1, 5), QTime(10, 0))});
    Query q(m_db.get());
    // F uses company 9, which has no format row here, so it returns the text unchanged.
    q.setSql(
        {QStringLiteral("select SUBSTR(CARACTER, 1, 19) S, CARACTER || '' C,"),
         QStringLiteral("'x' || CARACTER X, TO_CHAR(CARACTER) T, CARACTER R,"),
         QStringLiteral("NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE(9, CARACTER) F,"),
         QStringLiteral("'x' || DATA XD"),
         QStringLiteral("from NORVA.CLAUSULA_IN where CHAVE = 1")});
    q.open();
    ASSERT_FALSE(q.eof());
    // Every expression over CARACTER must return the stored text. Only XD, built from the DATA
    // column, converts the date with the session's format, which puts the day first.
    const struct
    {
        const char* column;
        const char* text;
    } cases[] = {
        {"S", "2026-01-05 10:00:00"},   {"C", "2026-01-05 10:00:00"}, {"X", "x2026-01-05 10:00:00"},
        {"T", "2026-01-05 10:00:00"},   {"R", "2026-01-05 10:00:00"}, {"F", "2026-01-05 10:00:00"},
        {"XD", "x05/01/2026 10:00:00"},
    };
    for (const auto& c : cases) {
        const QVariant v = q.fieldByName(QString::fromLatin1(c.column)).value();
        // Every column must come back as a QString, so none of the date-like texts is turned into
        // a date.
        EXPECT_EQ(v.typeId(), QMetaType::QString) << c.column;
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.text)) << c.column;
    }
}

// Runs only on the embedded backend: an empty text written through rtrim(' ') reads back as NULL,
// both in WHERE filters and in the selected value.
TEST_P(ServerObjects, StoredEmptyTextIsNullOnTheEmbeddedBackend)
{
    if (GetParam() != BackendKind::Sqlite)
        GTEST_SKIP() << "the server stores an empty text as it is given";
    // rtrim(' ') stores '' (a bound or literal '' is already NULL).
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, CARACTER) VALUES (7, rtrim(' '))"));
    EXPECT_EQ(scalar(m_db.get(), QStringLiteral("select count(*) from NORVA.CLAUSULA_IN where "
                                                "CHAVE = 7 and CARACTER IS NOT NULL"))
                  .toLongLong(),
              0);
    EXPECT_EQ(scalar(m_db.get(), QStringLiteral("select count(*) from NORVA.CLAUSULA_IN where "
                                                "CHAVE = 7 and CARACTER IS NULL"))
                  .toLongLong(),
              1);
    EXPECT_TRUE(scalar(m_db.get(), QStringLiteral("select CARACTER from NORVA.CLAUSULA_IN where "
                                                  "CHAVE = 7"))
                    .isNull());
}

namespace {

// One insert for each session-private table. The fourth goes through REGISTRA_INCONSISTENCIA, so a
// session running all four leaves four stored rows across the backing tables.
const QStringList kSessionInserts = {
    QStringLiteral("insert into norva.norva_session (name, c_value, n_value) values ('*BDE*X', "
                   "'1', 1)"),
    QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10)"),
    QStringLiteral("INSERT INTO NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, "
                   "CHAVE, DESCRICAO_ERRO) VALUES (1, 'K', 'erro')"),
    QStringLiteral("BEGIN NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA(1, "
                   "SYSDATE, 'K', 'E', 'D', 'erro'); END;"),
};

// The stored rows of the session-private tables, of every session.
qlonglong storedSessionRows(Database* d, const QString& like = QStringLiteral("%"))
{
    // Sums the rows in the four backing tables over every session, keeping only sids that match
    // the LIKE pattern. The default pattern % counts all rows.
    qlonglong total = 0;
    for (const char* table : {"norva.norva_session_dados", "norva.clausula_in_dados",
                              "norva_fis.inconsistencia_contabilizacao_dados",
                              "norva_fis.inconsistencia_pendente_dados"}) {
        Query q(d);
        q.setSqlText(
            QStringLiteral("select count(*) from %1 where sid like :k").arg(QLatin1String(table)));
        // The pattern is bound as text.
        q.paramByName(QStringLiteral("k")).setText(like);
        q.open();
        total += q.field(0).asInteger();
    }
    return total;
}

// The bytes of an embedded database's files (the shared-memory index aside).
QByteArray folderBytes(const QString& path)
{
    // Joins each file's name and content in name order. Files ending in -shm and files that fail
    // to open are skipped.
    QByteArray all;
    const QDir dir(path);
    // Sorting by name keeps two calls comparable byte for byte.
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        if (f.endsWith(QLatin1String("-shm")))
            continue;
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            all += f.toUtf8() + file.readAll();
    }
    return all;
}

} // namespace

// Twenty sessions each fill every session-private table and see only their own single row, and a
// fresh session afterwards sees none. On the embedded backend the database folder's bytes must be
// unchanged. On the server, no stored row may remain once the sessions have closed.
TEST_P(ServerObjects, SessionRowsGoWithTheirSession)
{
    const bool pg = GetParam() == BackendKind::Postgres;
    const QByteArray before = pg ? QByteArray() : folderBytes(server());
    for (int i = 0; i < 20; ++i) {
        // s is destroyed at the end of each iteration, so each session closes before the next one
        // opens.
        auto s = newSession(QStringLiteral("S%1").arg(i));
        for (const QString& sql : kSessionInserts)
            exec(s.get(), sql);
        EXPECT_EQ(
            scalar(s.get(), QStringLiteral("select count(*) from NORVA.CLAUSULA_IN")).toLongLong(),
            1);
    }
    auto fresh = newSession(QStringLiteral("Fresh"));
    EXPECT_EQ(
        scalar(fresh.get(), QStringLiteral("select count(*) from NORVA.CLAUSULA_IN")).toLongLong(),
        0);
    if (!pg) {
        // The rows lived in the connections: the shared files never saw them.
        EXPECT_EQ(folderBytes(server()), before);
        return;
    }
    EXPECT_EQ(storedSessionRows(m_db.get()), 0);

    // A session that ends without closing (its server process killed) leaves
    // rows that the next session's start removes.
    auto crashed = newSession(QStringLiteral("Crashed"));
    for (const QString& sql : kSessionInserts)
        exec(crashed.get(), sql);
    // The backend pid is taken while the session is still alive.
    const qlonglong pid =
        scalar(crashed.get(), QStringLiteral("select pg_backend_pid()")).toLongLong();
    // Stored sids start with the backend pid and a dot, so this pattern picks out only the crashed
    // session's rows.
    const QString mine = QString::number(pid) + QStringLiteral(".%");
    EXPECT_EQ(storedSessionRows(m_db.get(), mine), 4);
    // Kills the session's server process, then polls up to 100 times at 20 ms until
    // pg_stat_activity no longer lists it.
    exec(m_db.get(), QStringLiteral("select pg_terminate_backend(CAST(:p AS integer))"), {pid});
    for (int i = 0;
         i < 100 && scalar(m_db.get(),
                           QStringLiteral("select count(*) from "
                                          "pg_stat_activity where pid = CAST(:p AS integer)"),
                           {pid})
                            .toLongLong() > 0;
         ++i)
        QThread::msleep(20);
    // Opening this session is what clears the dead session's rows. Both its own count and the
    // stored rows under the pid prefix must be 0.
    auto next = newSession(QStringLiteral("Next"));
    EXPECT_EQ(
        scalar(next.get(), QStringLiteral("select count(*) from NORVA.CLAUSULA_IN")).toLongLong(),
        0);
    EXPECT_EQ(storedSessionRows(m_db.get(), mine), 0);
    // The handle is released only now, so the removal above comes from the next session's start
    // and not from a normal close.
    crashed.reset();
}

// Case by case: x=1 makes the inner result 2, and 'two' wins over the later 2. x=4 makes it NULL,
// which matches the NULL search. x=7 falls to the default 3. A NULL x matches neither 1 nor 4, so
// it also ends at 3.
TEST_P(ServerObjects, DecodeWithALongSubjectKeepsItsRules)
{
    // The inner DECODE is the outer one's subject, written once: NULL still
    // matches NULL and the first matching search wins.
    const QString sql = QStringLiteral(
        "select DECODE(DECODE(:x, 1, 2, 4, NULL, 3), 2, 'two', NULL, 'null', 3, 'three', 2, "
        "'again', 'other') from dual");
    const struct
    {
        QVariant x;
        const char* expected;
    } cases[] = {
        {1, "two"},
        {4, "null"},
        {7, "three"},
        {QVariant(), "three"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalar(m_db.get(), sql, {c.x}).toString(), QString::fromUtf8(c.expected))
            << c.x.toString().toStdString();
    // The inner result is 2 and matches no search, and with no default the outer DECODE gives
    // NULL.
    EXPECT_TRUE(scalar(m_db.get(),
                       QStringLiteral("select DECODE(DECODE(:x, 1, 2, 3), 5, 'five') from dual"),
                       {1})
                    .isNull());
}

// 100000 unclosed parentheses must fail as a StatementError with code NVDB-NESTING, not as some
// other error.
TEST_P(ServerObjects, NestingBeyondTheLimitIsAStatementError)
{
    Query q(m_db.get());
    // The parentheses are never closed, so the text is rejected for its depth before it could
    // parse.
    q.setSqlText(QStringLiteral("SELECT ") + QString(100000, u'(') + QStringLiteral("1 FROM DUAL"));
    try {
        q.open();
        FAIL() << "accepted";
    } catch (const StatementError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NVDB-NESTING"));
    }
    // The connection goes on working.
    EXPECT_EQ(scalar(m_db.get(), QStringLiteral("select 1 from dual")).toLongLong(), 1);
}

// With a 10801-second offset, SYSDATE runs ahead of the local clock by that amount, within 3
// seconds.
TEST_P(ServerObjects, ServerClockCanBeOffset)
{
    exec(m_db.get(),
         QStringLiteral("UPDATE NORVA.RELOGIO_SERVIDOR SET DESLOCAMENTO_SEGUNDOS = 10801"));
    const QDateTime server =
        scalar(m_db.get(), QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")).toDateTime();
    const qint64 diff = QDateTime::currentDateTime().secsTo(server);
    EXPECT_NEAR(double(diff), 10801.0, 3.0);
}

// The stored hash is the lowercase hex of the SHA-256 digest. A wrong password raises
// DatabaseError. The right one is given as a quoted identifier because it contains dashes.
TEST_P(ServerObjects, SetRoleChecksThePassword)
{
    // SHA-256 of "CHAVE-DE-TESTE"; the real password is a setting.
    exec(m_db.get(),
         QStringLiteral("INSERT INTO NORVA.PAPEL_SESSAO (NOME_PAPEL, HASH_SENHA) VALUES "
                        "('NORVA_SESSAO', :h)"),
         {QString::fromLatin1(
             QCryptographicHash::hash("CHAVE-DE-TESTE", QCryptographicHash::Sha256).toHex())});
    Query bad(m_db.get());
    bad.setSqlText(QStringLiteral("SET ROLE NORVA_SESSAO IDENTIFIED BY ERRADA"));
    EXPECT_THROW(bad.execSql(), DatabaseError);
    Query good(m_db.get());
    good.setSqlText(QStringLiteral("SET ROLE NORVA_SESSAO IDENTIFIED BY \"CHAVE-DE-TESTE\""));
    EXPECT_NO_THROW(good.execSql());
}

// Instantiates every TEST_P above once for each backend.
NORVA_BOTH_BACKENDS(ServerObjects);
