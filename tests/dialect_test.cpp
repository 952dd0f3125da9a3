// Tokenizer, parameter list and rewriting of Oracle-dialect statements.

#include "sqldialect.h"
#include "sqltokens.h"

#include <gtest/gtest.h>

using namespace norva::dialect;

// Declared inside Qt's namespace so that argument-dependent lookup finds this PrintTo for QString,
// and gtest prints failing QString values as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(ParameterNames, FollowTheColonRules)
{
    // Each case pairs a statement with the names parameterNames must return, in order of first
    // appearance.
    struct Case
    {
        const char* sql;
        // Duplicates are dropped without regard to case, keeping the first spelling: ":A", ":b"
        // and ":a" give {"A", "b"}.
        QStringList names;
    };
    // None of these cases yields a name: colons inside quoted text, double-quoted identifiers,
    // line or block comments, the "::" pair, unterminated literals or comments, and a colon
    // followed by a space or by nothing. A digit after the colon counts as a name.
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
    // The raw SQL is streamed after the assertion, so a failing case names its input.
    for (const Case& c : cases)
        EXPECT_EQ(parameterNames(QString::fromUtf8(c.sql)), c.names) << c.sql;
}

TEST(Tokenizer, NeverLosesText)
{
    // The samples cover doubled quotes in literals and identifiers, two-character operators, an
    // exponent number, a trailing comment, an unterminated comment and string, unbalanced
    // parentheses, a run of colons and non-ASCII text.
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
        // Param tokens hold the name without its colon, so the colon is put back before comparing:
        // ":nome" gives a Param token with text "nome".
        for (const Token& t : tokenize(s))
            joined += t.kind == TokenKind::Param ? u':' + t.text : t.text;
        EXPECT_EQ(joined, s);
    }
}

// Text with nothing to rewrite comes back as one statement with identical text on both backends,
// even when it is not valid SQL.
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
            // ASSERT ends this test before statements[0] is read if the result is empty.
            ASSERT_EQ(r.statements.size(), 1u);
            EXPECT_EQ(r.statements[0].text, s);
        }
    }
}

// Each distinct name, matched without regard to case, gets one number by first appearance, so ":a"
// reuses the $1 of ":A"; colons inside quotes stay as they are.
TEST(Rewrite, ParametersBecomeNumberedPlaceholders)
{
    const Rewritten pg =
        rewrite(QStringLiteral("select :A, :b, :a from t where '::' = ':x'"), Backend::Postgres);
    EXPECT_EQ(pg.statements[0].text, QStringLiteral("select $1, $2, $1 from t where '::' = ':x'"));
    EXPECT_EQ(pg.statements[0].params, (QStringList{"A", "b"}));
    // On Sqlite the "::" pair collapses to a single colon and placeholders take the ?N form.
    const Rewritten lite = rewrite(QStringLiteral("select a::b, :A"), Backend::Sqlite);
    EXPECT_EQ(lite.statements[0].text, QStringLiteral("select a:b, ?1"));
}

TEST(Rewrite, Constructs)
{
    // One Oracle statement with the text expected on each backend; the trailing space in results
    // such as "select 1 " is where the dropped FROM DUAL stood.
    struct Case
    {
        const char* oracle;
        const char* sqlite;
        const char* postgres;
    };
    // The cases show these rules. DELETE gains FROM. Sqlite compares a DECODE subject with a
    // number as "(a) + 0". A NULL search becomes IS NULL. An unaliased subquery before ORDER BY is
    // named norva_sq1 on Postgres. '' becomes NULL. || becomes ora_concat, or NULLIF(concat(...),
    // '') with a parameter cast to TEXT. Package calls become lower-case underscored functions.
    // Qualified columns named like functions stay as written.
    const Case cases[] = {
        {"select 1 from dual", "select 1 ", "select 1 "},
        {"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT ora_sysdate() \"Data\" ",
         "SELECT ora.sysdate() \"Data\" "},
        {"delete norva.clausula_in where chave = :c",
         "delete FROM temp.clausula_in where chave = ?1",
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
    // Both backends are checked from the same input, and the Oracle text is printed on failure.
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.oracle);
        EXPECT_EQ(rewrite(sql, Backend::Sqlite).statements.at(0).text, QString::fromUtf8(c.sqlite))
            << c.oracle;
        EXPECT_EQ(rewrite(sql, Backend::Postgres).statements.at(0).text,
                  QString::fromUtf8(c.postgres))
            << c.oracle;
    }
}

// A BEGIN ... END block is split at its semicolons. A bare procedure call becomes a SELECT of the
// underscored function with empty parentheses, and the DML keeps its leading whitespace.
TEST(Rewrite, BlocksSplitIntoCallsAndDml)
{
    const Rewritten r =
        rewrite(QStringLiteral("BEGIN  NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
                               "DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
                Backend::Postgres);
    // isBlock marks a result that came from a BEGIN ... END block rather than from a single
    // statement.
    ASSERT_TRUE(r.isBlock);
    ASSERT_EQ(r.statements.size(), 2u);
    EXPECT_EQ(
        r.statements[0].text,
        QStringLiteral("SELECT norva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
    EXPECT_EQ(r.statements[1].text,
              QStringLiteral("  DELETE FROM NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"));

    // Arguments of a call inside a block keep their binding: ":empresa" becomes ?1 on Sqlite and
    // is listed in params.
    const Rewritten p = rewrite(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); END;"),
                                Backend::Sqlite);
    ASSERT_EQ(p.statements.size(), 1u);
    EXPECT_EQ(p.statements[0].text, QStringLiteral("SELECT norva__pkg_norva__set_empresa(?1)"));
    EXPECT_EQ(p.statements[0].params, QStringList{QStringLiteral("empresa")});
}

// SET ROLE becomes a function call whose role name and password are both bound values. Separately,
// redact masks only the password in the original text.
TEST(Rewrite, SetRoleKeepsThePasswordOutOfTheDisplayText)
{
    const QString sql = QStringLiteral("SET ROLE norva_sessao IDENTIFIED BY ABC123XYZ");
    const Rewritten r = rewrite(sql, Backend::Postgres);
    ASSERT_EQ(r.statements.size(), 1u);
    // The password travels as a bound value, never in the statement's text.
    EXPECT_EQ(r.statements[0].text, QStringLiteral("SELECT ora.set_role($1, $2)"));
    // literals maps each generated parameter name to its value. The role name comes back
    // upper-cased while the password keeps its case.
    EXPECT_EQ(r.statements[0].literals.value(r.statements[0].params[0]),
              QStringLiteral("NORVA_SESSAO"));
    EXPECT_EQ(r.statements[0].literals.value(r.statements[0].params[1]),
              QStringLiteral("ABC123XYZ"));
    EXPECT_FALSE(redact(sql).contains(QStringLiteral("ABC123XYZ")));
    EXPECT_EQ(redact(sql), QStringLiteral("SET ROLE norva_sessao IDENTIFIED BY ***"));
    // Text without a SET ROLE password passes through redact unchanged, parameters included.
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
    // Only the absence of an exception is checked here; the output text of each sample is not
    // compared.
    for (const QString& s : samples)
        for (Backend b : {Backend::Sqlite, Backend::Postgres})
            EXPECT_NO_THROW(rewrite(s, b)) << s.toStdString();
}

namespace {

// DECODE nested `depth` times in its first argument, each with `pairs`
// search/result pairs and a default.
QString nestedDecode(int depth, int pairs)
{
    // Builds the expression from the inside out, each level taking the previous one as the subject
    // of a new DECODE. With depth 1 and pairs 2 the result is "select DECODE(a,0,1,1,2,9) from t".
    QString e = QStringLiteral("a");
    for (int d = 0; d < depth; ++d) {
        QString next = QStringLiteral("DECODE(") + e;
        for (int p = 0; p < pairs; ++p)
            next += QStringLiteral(",%1,%2").arg(p).arg(p + 1);
        e = next + QStringLiteral(",9)");
    }
    return QStringLiteral("select ") + e + QStringLiteral(" from t");
}

} // namespace

// A translation that repeated the subject in every WHEN would multiply the text at each level. The
// bound of eight times the input plus 100 characters catches that.
TEST(Rewrite, NestedDecodeGrowsLinearly)
{
    // Nested in the subject, in a search and in a result, and side by side:
    // the text grows with the input, never with the product of the pairs.
    QString bySearch = QStringLiteral("a");
    QString byResult = QStringLiteral("a");
    for (int d = 0; d < 40; ++d) {
        // bySearch nests the previous expression as a search value, byResult as a result value, 40
        // levels each.
        bySearch = QStringLiteral("DECODE(x, %1, 1, 2)").arg(bySearch);
        byResult = QStringLiteral("DECODE(x, 1, %1, 2)").arg(byResult);
    }
    QString sideBySide = QStringLiteral("select 1");
    // Five hundred DECODEs in one select list, each with a concatenation in a result and a NULL
    // search, check that growth stays linear when they sit side by side.
    for (int i = 0; i < 500; ++i)
        sideBySide +=
            QStringLiteral(", DECODE(t.a, 1, 'x' || t.b, NULL, 2, t.c) c%1 from dual").arg(i);
    const QStringList inputs = {
        nestedDecode(8, 4),  // about 340 bytes
        nestedDecode(10, 4), // about 400 bytes
        nestedDecode(40, 6),
        QStringLiteral("select ") + bySearch + QStringLiteral(" from t"),
        QStringLiteral("select ") + byResult + QStringLiteral(" from t"),
        sideBySide,
    };
    for (const QString& sql : inputs) {
        for (Backend b : {Backend::Sqlite, Backend::Postgres}) {
            const QString out = rewrite(sql, b).statements.at(0).text;
            // Sizes are counted in QChar units, and both sizes are printed on failure.
            EXPECT_LT(out.size(), 8 * sql.size() + 100)
                << sql.size() << " bytes became " << out.size();
        }
    }
    // The subject is written once; its DECODE is the CASE that branches on
    // the position of the matching search.
    EXPECT_EQ(
        rewrite(QStringLiteral("select DECODE(DECODE(a, 1, 2), 2, 'x', NULL, 'n', 'y') from t"),
                Backend::Postgres)
            .statements.at(0)
            .text,
        QStringLiteral("select CASE array_position(ARRAY[( 2), ( NULL)], (CASE WHEN (a) = ( "
                       "1) THEN ( 2) END)) WHEN 1 THEN ( 'x') WHEN 2 THEN ( 'n') ELSE ( "
                       "'y') END from t"));
    // On Sqlite the position lookup is ora_decode over the subject and the searches, where
    // Postgres uses array_position over an ARRAY. The inner DECODE again gains "+ 0" against its
    // numeric search.
    EXPECT_EQ(
        rewrite(QStringLiteral("select DECODE(DECODE(a, 1, 2), 2, 'x', NULL, 'n', 'y') from t"),
                Backend::Sqlite)
            .statements.at(0)
            .text,
        QStringLiteral("select CASE ora_decode((CASE WHEN (a) + 0 = ( 1) THEN ( 2) END), ( "
                       "2), ( NULL)) WHEN 1 THEN ( 'x') WHEN 2 THEN ( 'n') ELSE ( 'y') END "
                       "from t"));
}

// kMaxNesting parentheses deep passes through unchanged, and one level deeper throws RewriteError.
// Long runs of opening parentheses are refused in a select, a block or SET ROLE, while closing
// parentheses alone are not.
TEST(Rewrite, NestingBeyondTheLimitIsRefused)
{
    struct Case
    {
        QString sql;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("SELECT ") + QString(100000, u'('), true},
        {QStringLiteral("SELECT ") + QString(kMaxNesting + 1, u'(') + u'1' +
             QString(kMaxNesting + 1, u')'),
         true},
        {QStringLiteral("SELECT ") + QString(kMaxNesting, u'(') + u'1' + QString(kMaxNesting, u')'),
         false},
        {QStringLiteral("SELECT ") + QString(100000, u')'), false},
        {QStringLiteral("BEGIN ") + QString(100000, u'(') + QStringLiteral(" END;"), true},
        {QStringLiteral("SET ROLE ") + QString(100000, u'('), true},
    };
    for (const Case& c : cases) {
        for (Backend b : {Backend::Sqlite, Backend::Postgres}) {
            if (c.refused) {
                EXPECT_THROW(rewrite(c.sql, b), RewriteError) << c.sql.left(20).toStdString();
            } else {
                const Rewritten r = rewrite(c.sql, b);
                // An accepted statement with nothing to rewrite must come back exactly as its own
                // text.
                EXPECT_EQ(r.statements.at(0).text, c.sql);
            }
        }
    }
}

// On Sqlite, CLAUSULA_IN, norva_session and INCONSISTENCIA_CONTABILIZACAO under the NORVA and
// NORVA_FIS schemas move to temp, while a longer name such as CLAUSULA_IN_DADOS stays. IS NULL on
// a plain column gains an OR = '' test and IS NOT NULL an AND <> '' test; an expression such as a
// + b or f(b) is left alone.
TEST(Rewrite, EmbeddedSessionTablesAndEmptyTexts)
{
    struct Case
    {
        const char* oracle;
        const char* sqlite;
    };
    const Case cases[] = {
        // The session-private tables are the connection's temporary tables.
        {"INSERT INTO NORVA.CLAUSULA_IN (CHAVE) VALUES (1)",
         "INSERT INTO temp.CLAUSULA_IN (CHAVE) VALUES (1)"},
        {"select * from norva.norva_session", "select * from temp.norva_session"},
        {"DELETE NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO",
         "DELETE FROM temp.INCONSISTENCIA_CONTABILIZACAO"},
        {"select c.chave from NORVA.CLAUSULA_IN c", "select c.chave from temp.CLAUSULA_IN c"},
        {"select * from NORVA.CLAUSULA_IN_DADOS", "select * from NORVA.CLAUSULA_IN_DADOS"},
        // A stored empty text counts as NULL.
        {"select 1 from t where IT.R IS NOT NULL and x = 1",
         "select 1 from t where (IT.R IS NOT NULL AND IT.R <> '') and x = 1"},
        {"select case when r is null then 1 end from t",
         "select case when (r IS NULL OR r = '') then 1 end from t"},
        {"select 1 from t where ((IT.R IS NOT NULL) OR (:L = 1))",
         "select 1 from t where (((IT.R IS NOT NULL AND IT.R <> '')) OR (?1 = 1))"},
        {"select 1 from t where a + b is null", "select 1 from t where a + b is null"},
        {"select 1 from t where f(b) is null", "select 1 from t where f(b) is null"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.oracle);
        EXPECT_EQ(rewrite(sql, Backend::Sqlite).statements.at(0).text, QString::fromUtf8(c.sqlite))
            << c.oracle;
        // The server keeps its own names and NULL rules.
        EXPECT_FALSE(rewrite(sql, Backend::Postgres).statements.at(0).text.contains(u"temp."));
        EXPECT_FALSE(rewrite(sql, Backend::Postgres).statements.at(0).text.contains(u"''"));
    }
}

// Columns listed in dateColumns match whatever their qualifier or case ("data" and "M.DATA" both
// match "DATA"). On Sqlite they are wrapped in ora_date where they feed text functions,
// concatenation or package calls; plain columns such as codigo are not.
TEST(Rewrite, EmbeddedDateColumnsAreMarkedForTextFunctions)
{
    Schema schema;
    schema.dateColumns = {QStringLiteral("DATA"), QStringLiteral("DATA_PRODUCAO")};
    struct Case
    {
        const char* oracle;
        const char* sqlite;
    };
    const Case cases[] = {
        {"select SUBSTR(M.R||M.C||M.DATA,1,250) from m",
         "select ora_substr(ora_concat(M.R, M.C, ora_date(M.DATA)),1,250) from m"},
        {"select SUBSTR(data_producao, 1, 2), LPAD(codigo, 3), TO_CHAR(data) from t",
         "select ora_substr(ora_date(data_producao), 1, 2), ora_lpad(codigo, 3), "
         "ora_to_char(ora_date(data)) from t"},
        {"select NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE(1, IT.DATA) from t",
         "select norva_pcp__pkg_parametros__reformata_cod_rastreabilidade(1, ora_date(IT.DATA)) "
         "from t"},
        {"select IT.RASTREABILIDADE || SUBSTR(codigo, 1, 2) from t",
         "select ora_concat(IT.RASTREABILIDADE, ora_substr(codigo, 1, 2)) from t"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.oracle);
        EXPECT_EQ(rewrite(sql, Backend::Sqlite, &schema).statements.at(0).text,
                  QString::fromUtf8(c.sqlite))
            << c.oracle;
        // On Postgres the same schema adds no date conversion: the text contains no "date(", which
        // would also catch "ora_date(".
        EXPECT_FALSE(rewrite(sql, Backend::Postgres, &schema)
                         .statements.at(0)
                         .text.contains(QStringLiteral("date(")));
    }
}
