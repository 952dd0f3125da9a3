// Tokenizer, parameter list and rewriting of Oracle-dialect statements.

#include "sqldialect.h"
#include "sqltokens.h"

#include <gtest/gtest.h>

using namespace norva::dialect;

TEST(ParameterNames, FollowTheColonRules)
{
    struct Case
    {
        const char* sql;
        QStringList names;
    };
    const Case cases[] = {
        {"select * from t where a = :A and b = :b and c = :a", {"A", "b"}},
        {"select '::x :y' from t where a = :P", {"P"}},
        {"select \"a:b\" from t where a = :P1", {"P1"}},
        {"select 1 -- :NOT_ME\n from t where x = :ME", {"ME"}},
        {"select 1 /* :NOT :ME */ from t", {}},
        {"select a::b from t", {}},
        {"select :1 from t", {"1"}},
        {"/*F(R) AND D BETWEEN ::A AND ::B F(R)*/ :C", {"C"}},
        {"select 'unterminated :X", {}},
        {"select /* unterminated :X", {}},
        {"x = : y", {}},
        {":", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterNames(QString::fromUtf8(c.sql)), c.names) << c.sql;
}

TEST(Tokenizer, NeverLosesText)
{
    const QStringList samples = {
        QStringLiteral("select 'a''b' || \"Q\"\"x\" from t where a<>b and c>=1.5e3 -- x"),
        QStringLiteral("/* open"),
        QStringLiteral("'open"),
        QStringLiteral("((("),
        QStringLiteral(")))"),
        QStringLiteral(":::a"),
        QStringLiteral("é ção :nome"),
    };
    for (const QString& s : samples) {
        QString joined;
        for (const Token& t : tokenize(s))
            joined += t.kind == TokenKind::Param ? u':' + t.text : t.text;
        EXPECT_EQ(joined, s);
    }
}

TEST(Rewrite, UnknownStatementsPassThrough)
{
    const QStringList samples = {
        QStringLiteral("select a, b from norva_ven.produto where x = 1"),
        QStringLiteral("CREATE TABLE t (a integer)"),
        QStringLiteral("update t set a = a + 1 where b in (select c from d)"),
        QStringLiteral("garbage (( that is not sql ' at all"),
    };
    for (const QString& s : samples) {
        for (Backend b : {Backend::Sqlite, Backend::Postgres}) {
            const Rewritten r = rewrite(s, b);
            ASSERT_EQ(r.statements.size(), 1u);
            EXPECT_EQ(r.statements[0].text, s);
        }
    }
}

TEST(Rewrite, ParametersBecomeNumberedPlaceholders)
{
    const Rewritten pg =
        rewrite(QStringLiteral("select :A, :b, :a from t where '::' = ':x'"), Backend::Postgres);
    EXPECT_EQ(pg.statements[0].text, QStringLiteral("select $1, $2, $1 from t where '::' = ':x'"));
    EXPECT_EQ(pg.statements[0].params, (QStringList{"A", "b"}));
    const Rewritten lite = rewrite(QStringLiteral("select a::b, :A"), Backend::Sqlite);
    EXPECT_EQ(lite.statements[0].text, QStringLiteral("select a:b, ?1"));
}

TEST(Rewrite, Constructs)
{
    struct Case
    {
        const char* oracle;
        const char* sqlite;
        const char* postgres;
    };
    const Case cases[] = {
        {"select 1 from dual", "select 1 ", "select 1 "},
        {"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT ora_sysdate() \"Data\" ",
         "SELECT ora.sysdate() \"Data\" "},
        {"delete norva.clausula_in where chave = :c",
         "delete FROM norva.clausula_in where chave = ?1",
         "delete FROM norva.clausula_in where chave = $1"},
        {"DELETE FROM t", "DELETE FROM t", "DELETE FROM t"},
        {"select NVL(a, 0) from t", "select COALESCE(a, 0) from t", "select COALESCE(a, 0) from t"},
        {"select DECODE(a, 0, b, c) from t",
         "select CASE WHEN (a) + 0 = ( 0) THEN ( b) ELSE ( c) END from t",
         "select CASE WHEN (a) = ( 0) THEN ( b) ELSE ( c) END from t"},
        {"select DECODE(a, 'x', b) from t", "select CASE WHEN (a) = ( 'x') THEN ( b) END from t",
         "select CASE WHEN (a) = ( 'x') THEN ( b) END from t"},
        {"select * from (select 1 from t) order by 1", "select * from (select 1 from t) order by 1",
         "select * from (select 1 from t) norva_sq1  order by 1"},
        {"select * from (select 1 from t) x", "select * from (select 1 from t) x",
         "select * from (select 1 from t) x"},
        {"select decode(a, NULL, 1, b, 2) from t",
         "select CASE WHEN (a) IS NULL THEN ( 1) WHEN (a) IS ( b) THEN ( 2) END from t",
         "select CASE WHEN (a) IS NULL THEN ( 1) WHEN (a) IS NOT DISTINCT FROM ( b) THEN ( 2) END "
         "from t"},
        {"select 'a' || b || 'c' from t", "select ora_concat('a', b, 'c') from t",
         "select NULLIF(concat('a', b, 'c'), '') from t"},
        {"select x.a||:p from t x", "select ora_concat(x.a, ?1) from t x",
         "select NULLIF(concat(x.a, CAST($1 AS TEXT)), '') from t x"},
        {"select '(' || to_char(c, '09') || ') ' || r r from e",
         "select ora_concat('(', ora_to_char(c, '09'), ') ', r) r from e",
         "select NULLIF(concat('(', ora.to_char(c, '09'), ') ', r), '') r from e"},
        {"select TRUNC(d), lpad(c, 10, '0'), substr(x, 1, 2) from t",
         "select ora_trunc(d), ora_lpad(c, 10, '0'), ora_substr(x, 1, 2) from t",
         "select ora.trunc(d), ora.lpad(c, 10, '0'), ora.substr(x, 1, 2) from t"},
        {"select NORVA.PKG_NORVA.Get_Empresa EMPRESA from dual",
         "select norva__pkg_norva__get_empresa() EMPRESA ",
         "select norva.pkg_norva__get_empresa() EMPRESA "},
        {"select 1 from e where NORVA.PERMISSAO_EMPRESA(E.C)=1",
         "select 1 from e where norva__permissao_empresa(E.C)=1",
         "select 1 from e where norva.permissao_empresa(E.C)=1"},
        {"select a from t where b = ''", "select a from t where b = NULL",
         "select a from t where b = NULL"},
        {"select t.sysdate_col, x.nvl from t", "select t.sysdate_col, x.nvl from t",
         "select t.sysdate_col, x.nvl from t"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.oracle);
        EXPECT_EQ(rewrite(sql, Backend::Sqlite).statements.at(0).text, QString::fromUtf8(c.sqlite))
            << c.oracle;
        EXPECT_EQ(rewrite(sql, Backend::Postgres).statements.at(0).text,
                  QString::fromUtf8(c.postgres))
            << c.oracle;
    }
}

TEST(Rewrite, BlocksSplitIntoCallsAndDml)
{
    const Rewritten r =
        rewrite(QStringLiteral("BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
                               "DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
                Backend::Postgres);
    ASSERT_TRUE(r.isBlock);
    ASSERT_EQ(r.statements.size(), 2u);
    EXPECT_EQ(
        r.statements[0].text,
        QStringLiteral("SELECT norva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
    EXPECT_EQ(r.statements[1].text,
              QStringLiteral("  DELETE FROM NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"));

    const Rewritten p = rewrite(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"),
                                Backend::Sqlite);
    ASSERT_EQ(p.statements.size(), 1u);
    EXPECT_EQ(p.statements[0].text, QStringLiteral("SELECT norva__pkg_norva__set_empresa(?1)"));
    EXPECT_EQ(p.statements[0].params, QStringList{QStringLiteral("empresa")});
}

TEST(Rewrite, SetRoleKeepsThePasswordOutOfTheDisplayText)
{
    const QString sql = QStringLiteral("SET ROLE norva_sessao IDENTIFIED BY ABC123XYZ");
    const Rewritten r = rewrite(sql, Backend::Postgres);
    ASSERT_EQ(r.statements.size(), 1u);
    // The password travels as a bound value, never in the statement's text.
    EXPECT_EQ(r.statements[0].text, QStringLiteral("SELECT ora.set_role($1, $2)"));
    EXPECT_EQ(r.statements[0].literals.value(r.statements[0].params[0]),
              QStringLiteral("NORVA_SESSAO"));
    EXPECT_EQ(r.statements[0].literals.value(r.statements[0].params[1]),
              QStringLiteral("ABC123XYZ"));
    EXPECT_FALSE(redact(sql).contains(QStringLiteral("ABC123XYZ")));
    EXPECT_EQ(redact(sql), QStringLiteral("SET ROLE norva_sessao IDENTIFIED BY ***"));
    EXPECT_EQ(redact(QStringLiteral("select :a from t")), QStringLiteral("select :a from t"));
}

TEST(Rewrite, MalformedInputEnds)
{
    // Whatever the text, the rewriting ends and keeps every character it
    // does not understand.
    const QStringList samples = {
        QStringLiteral("select decode( from"),
        QStringLiteral("select || from"),
        QStringLiteral("|| || ||"),
        QStringLiteral("BEGIN"),
        QStringLiteral("BEGIN END"),
        QStringLiteral("BEGIN ; ; END;"),
        QStringLiteral("SET ROLE"),
        QStringLiteral("delete"),
        QStringLiteral("select a || (b from t"),
        QStringLiteral("select case when a || end"),
        QStringLiteral("select NORVA.PKG_NORVA."),
        QStringLiteral("decode(,,,)"),
    };
    for (const QString& s : samples)
        for (Backend b : {Backend::Sqlite, Backend::Postgres})
            EXPECT_NO_THROW(rewrite(s, b)) << s.toStdString();
}
