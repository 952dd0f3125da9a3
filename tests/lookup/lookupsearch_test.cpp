// The lookup search on both backends over real rows: case choices with
// accented letters, number and date columns, and hostile search texts that
// must stay data: the statement keeps its shape, the search ends in rows or
// no rows, and the database is left as it was.

#include "lookupquery.h"
#include "query.h"
#include "testsupport.h"

#include <set>

using namespace norva;
using namespace norva::lookup;
using norva::test::BackendTest;

namespace {

// The caller's query has no ORDER BY, so the search helper collects codes into a set and the tests
// compare sets. The quoted aliases are the field names that search() passes to fieldByName.
const QString kFamilies = QStringLiteral(
    "SELECT CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_PCP.FAMILIA");

class LookupSearch : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Codes 1 to 6 follow this list. Code 5 gets a null QString, and the expected sets treat
        // it as having no description: nonNull leaves it out, and the hostile test skips it. "50%
        // off_x" holds both LIKE wildcards as ordinary characters.
        const QStringList names = {QStringLiteral("AÇÃO"),
                                   QStringLiteral("xABCy"),
                                   QStringLiteral("Bovino"),
                                   QStringLiteral("O'Brien"),
                                   QString(),
                                   QStringLiteral("50% off_x")};
        db::Query q;
        // :ID is bound once and fills both ID_FAMILIA and CODIGO_FAMILIA, so every code equals its
        // id. The one prepared statement is reused for all six rows.
        q.setSqlText(QStringLiteral("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, "
                                    "DESCRICAO, ATIVO) VALUES (:ID, :ID, :D, 1)"));
        for (int i = 0; i < names.size(); ++i) {
            q.paramByName(QStringLiteral("ID")).setInteger(i + 1);
            q.paramByName(QStringLiteral("D")).setText(names[i]);
            q.execSql();
            // code → name, so HostileTextsStayData can work out the expected rows in C++ instead
            // of trusting the database.
            m_names[i + 1] = names[i];
        }
        q.setSqlText(
            QStringLiteral("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, "
                           "CODIGO_EMPRESA, DATA, PLACA_VEICULO) VALUES (:S, NULL, :D, 'P')"));
        // Rows 1 and 3 share 15/03 but differ in year, and row 2 is 01/04/2026. As text
        // "01/04/2026" sorts before "15/03/2026", but as a date it comes after, which is what
        // tells a text compare from a date compare.
        const QDate days[] = {QDate(2026, 3, 15), QDate(2026, 4, 1), QDate(2025, 3, 15)};
        for (int i = 0; i < 3; ++i) {
            q.paramByName(QStringLiteral("S")).setInteger(i + 1);
            q.paramByName(QStringLiteral("D")).setDate(days[i]);
            q.execSql();
        }
    }

    // The codes a search finds, through the lookup frame.
    std::set<int> search(const QString& callerSql, const QString& field, const char* op,
                         CaseChoice cc, const QString& text)
    {
        db::Query q;
        // The query is opened once, unfiltered, so that columnKind can read the field's type
        // before runSearch adds the condition for that kind.
        q.setSql(framedSql(callerSql));
        q.open();
        const ColumnKind kind = columnKind(q.fieldByName(field));
        runSearch(q, searchCondition(field, kind, QString::fromUtf8(op), cc, text));
        // Every search, whatever its text, must end with exactly one parameter. The user's text
        // travels only as :VALOR_PESQUISA and is never spliced into the statement.
        EXPECT_EQ(q.paramNames(), QStringList{QStringLiteral("VALOR_PESQUISA")});
        // The statement is kept so the hostile test can compare its lines with those built for a
        // harmless text.
        m_lastSql = q.sql();
        std::set<int> codes;
        for (q.first(); !q.eof(); q.next())
            codes.insert(int(q.field(0).asInteger()));
        return codes;
    }

    // Every row of the table as text, to see that nothing changed.
    QStringList snapshot()
    {
        db::Query q;
        q.setSqlText(QStringLiteral("SELECT ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO FROM "
                                    "NORVA_PCP.FAMILIA ORDER BY ID_FAMILIA"));
        QStringList rows;
        for (q.open(); !q.eof(); q.next())
            rows << q.field(0).asString() + u'|' + q.field(1).asString() + u'|' +
                        q.field(2).asString() + u'|' + q.field(3).asString();
        return rows;
    }

    std::map<int, QString> m_names;
    QStringList m_lastSql;
};

TEST_P(LookupSearch, CaseChoicesAndColumnKinds)
{
    const QString D = QStringLiteral("Descrição");
    const QString C = QStringLiteral("Código");
    struct Case
    {
        QString field;
        const char* op;
        CaseChoice cc;
        QString text;
        std::set<int> expected;
    };
    // Every row except code 5. An empty, blank, "%" or "_" search with Contendo or Iniciado finds
    // exactly these, while "=" with an empty text finds none.
    const std::set<int> nonNull = {1, 2, 3, 4, 6};
    // Cases to note: "ção" with Upper finds AÇÃO because the accented letters fold too, but with
    // Identical it finds nothing. "  bov \t" is trimmed before matching. "<" "B" with Upper gives
    // 1 and 6, since "50% OFF_X" and "AÇÃO" both sort before "B". " 4 " on the code column is
    // trimmed and compared as a number, giving 5 and 6.
    const Case cases[] = {
        {D, "Contendo", CaseChoice::Upper, "ção", {1}},
        {D, "Contendo", CaseChoice::Lower, "AÇÃ", {1}},
        {D, "Contendo", CaseChoice::Identical, "ção", {}},
        {D, "Contendo", CaseChoice::Upper, "abc", {2}},
        {D, "Contendo", CaseChoice::Identical, "abc", {}},
        {D, "Contendo", CaseChoice::Identical, "ABC", {2}},
        {D, "Iniciado", CaseChoice::Upper, "  bov \t", {3}},
        {D, "Finalizado", CaseChoice::Upper, "NO", {3}},
        {D, "Contendo", CaseChoice::Upper, "", nonNull},
        {D, "Iniciado", CaseChoice::Upper, "   ", nonNull},
        {D, "=", CaseChoice::Upper, "", {}},
        {D, "=", CaseChoice::Identical, "Bovino", {3}},
        {D, "<", CaseChoice::Upper, "B", {1, 6}},
        {D, "Contendo", CaseChoice::Upper, "'", {4}},
        // The user's % and _ are LIKE wildcards.
        {D, "Contendo", CaseChoice::Upper, "%", nonNull},
        {D, "Iniciado", CaseChoice::Upper, "_", nonNull},
        {D, "Iniciado", CaseChoice::Upper, "50%x", {6}},
        {C, "=", CaseChoice::Identical, "3", {3}},
        {C, ">", CaseChoice::Identical, " 4 ", {5, 6}},
        {C, "=", CaseChoice::Upper, "3", {3}},
        {C, "Iniciado", CaseChoice::Upper, "1", {1}},
        {C, "Contendo", CaseChoice::Identical, "6", {6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(kFamilies, c.field, c.op, c.cc, c.text), c.expected)
            << c.field.toStdString() << " " << c.op << " \"" << c.text.toStdString() << "\"";

    // Dates: searched in their dd/mm/yyyy text form, or compared as dates.
    const QString lists = QStringLiteral(
        "SELECT SEQUENCIAL_ROMANEIO AS \"Código\", DATA AS \"Data\", PLACA_VEICULO AS \"Placa "
        "Veículo\" FROM NORVA_VEN.ROMANEIO");
    const QString Dt = QStringLiteral("Data");
    // Iniciado on a date matches its dd/mm/yyyy text, so "15/03" picks rows 1 and 3 across both
    // years.
    EXPECT_EQ(search(lists, Dt, "Iniciado", CaseChoice::Upper, "15/03"), (std::set<int>{1, 3}));
    EXPECT_EQ(search(lists, Dt, "Contendo", CaseChoice::Identical, "/2026"), (std::set<int>{1, 2}));
    EXPECT_EQ(search(lists, Dt, "=", CaseChoice::Identical, "01/04/2026"), (std::set<int>{2}));
    // Compared as dates, >= 15/03/2026 takes row 2 (01/04/2026). A text compare would leave it
    // out.
    EXPECT_EQ(search(lists, Dt, ">=", CaseChoice::Identical, "15/03/2026"), (std::set<int>{1, 2}));
    EXPECT_EQ(search(lists, QStringLiteral("Placa Veículo"), "=", CaseChoice::Upper, "p"),
              (std::set<int>{1, 2, 3}));
}

TEST_P(LookupSearch, HostileTextsStayData)
{
    const QStringList before = snapshot();
    // None of these texts holds % or _, so the plain contains/== model below matches what LIKE
    // does with them.
    QStringList texts = {
        QStringLiteral("'"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("'; DELETE FROM NORVA_PCP.FAMILIA; --"),
        QStringLiteral("-- x"),
        QStringLiteral("/* x */"),
        QStringLiteral("*/ OR 1=1 /*"),
        QStringLiteral(";"),
        QStringLiteral("; DROP TABLE NORVA_PCP.FAMILIA"),
        QStringLiteral(":NAME"),
        QStringLiteral("::"),
        QStringLiteral(":VALOR_PESQUISA"),
        QStringLiteral("\"Descrição\""),
        QStringLiteral("\\"),
        QStringLiteral("/* Clausula ORDER BY */"),
        // As long as the search box takes.
        QString(kMaxSearchText, u'\''),
        QString(kMaxSearchText - 11, u'ç') + QStringLiteral("' OR 1=1 --"),
    };
    const QString D = QStringLiteral("Descrição");
    for (const char* op : {"Contendo", "=", "<>"}) {
        for (CaseChoice cc : {CaseChoice::Upper, CaseChoice::Identical}) {
            for (const QString& text : texts) {
                // Only the first 40 characters go into failure messages, because two of the texts
                // are kMaxSearchText long.
                const std::string shown = text.left(40).toStdString();
                std::set<int> got;
                ASSERT_NO_THROW(got = search(kFamilies, D, op, cc, text)) << op << " " << shown;
                // The value is nowhere in the statement, which has the same
                // lines as for a harmless text.
                const QStringList hostileSql = m_lastSql;
                // A harmless "x" with the same operator and case choice gives the reference
                // statement. Equal lines show the hostile text changed nothing in the SQL.
                search(kFamilies, D, op, cc, QStringLiteral("x"));
                EXPECT_EQ(hostileSql, m_lastSql) << op << " " << shown;
                // The rows are those whose description holds the text as such.
                std::set<int> expected;
                // The search trims its text, as the "  bov \t" case above shows, so the model
                // trims too.
                const QString t = text.trimmed();
                for (const auto& [code, name] : m_names) {
                    // Code 5 has no description. The model drops it for every operator, "<>"
                    // included, in line with how the test expects the database to treat it.
                    if (name.isEmpty())
                        continue;
                    const QString a = cc == CaseChoice::Upper ? name.toUpper() : name;
                    const QString b = cc == CaseChoice::Upper ? t.toUpper() : t;
                    // Contendo maps to contains, "=" to equality, and the only other operator in
                    // the loop, "<>", to inequality.
                    const bool hit = QString::fromUtf8(op) == u"Contendo" ? a.contains(b)
                                     : QString::fromUtf8(op) == u"="      ? a == b
                                                                          : a != b;
                    if (hit)
                        expected.insert(code);
                }
                EXPECT_EQ(got, expected) << op << " " << shown;
            }
        }
    }
    // After every hostile search, each row must read exactly as before.
    EXPECT_EQ(snapshot(), before);
}

TEST_P(LookupSearch, BackslashIsAPlainCharacterOnBothBackends)
{
    // Rows 11 to 15 besides those of the fixture.
    const QStringList names = {QStringLiteral("a\\b"), QStringLiteral("ab"),
                               QStringLiteral("ends\\"), QStringLiteral("x\\\\y"),
                               QStringLiteral("c\\%d")};
    // Codes 11 to 15 follow this list, with code 12 "ab" having no backslash.
    db::Query insert;
    insert.setSqlText(QStringLiteral("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, "
                                     "DESCRICAO, ATIVO) VALUES (:ID, :ID, :D, 1)"));
    for (int i = 0; i < names.size(); ++i) {
        insert.paramByName(QStringLiteral("ID")).setInteger(11 + i);
        insert.paramByName(QStringLiteral("D")).setText(names[i]);
        insert.execSql();
    }
    struct Case
    {
        const char* op;
        CaseChoice cc;
        const char* text;
        std::set<int> codes;
    };
    // A single backslash finds every row that has one (11, 13, 14, 15) but not "ab", and two
    // backslashes find only 14. In "c\\%" the backslash does not escape the %, which stays a
    // wildcard and still matches 15. "<>" "ab" lists every row with a description except 12.
    const Case cases[] = {
        {"Contendo", CaseChoice::Identical, "a\\b", {11}},
        {"Contendo", CaseChoice::Upper, "a\\b", {11}},
        {"Contendo", CaseChoice::Lower, "A\\B", {11}},
        {"Iniciado", CaseChoice::Identical, "a\\", {11}},
        {"Finalizado", CaseChoice::Identical, "ends\\", {13}},
        {"Finalizado", CaseChoice::Upper, "\\", {13}},
        {"Contendo", CaseChoice::Identical, "\\", {11, 13, 14, 15}},
        {"Contendo", CaseChoice::Identical, "\\\\", {14}},
        {"Contendo", CaseChoice::Identical, "x\\\\y", {14}},
        // "%" stays a wildcard next to a backslash.
        {"Contendo", CaseChoice::Identical, "c\\%", {15}},
        {"Iniciado", CaseChoice::Identical, "c\\%d", {15}},
        {"=", CaseChoice::Identical, "a\\b", {11}},
        {"=", CaseChoice::Identical, "ends\\", {13}},
        {"<>", CaseChoice::Identical, "ab", {1, 2, 3, 4, 6, 11, 13, 14, 15}},
    };
    const QString D = QStringLiteral("Descrição");
    for (const Case& c : cases)
        EXPECT_EQ(search(kFamilies, D, c.op, c.cc, QString::fromUtf8(c.text)), c.codes)
            << c.op << " " << c.text << " " << int(c.cc);
}

TEST_P(LookupSearch, SortKeepsTheConditionAndSearchKeepsTheSort)
{
    db::Query q;
    q.setSql(framedSql(kFamilies));
    q.open();
    // Sorting before searching: "o" with Upper matches 50% OFF_X, AÇÃO, BOVINO and O'BRIEN, and
    // the description order puts "5" first, giving 6, 1, 3, 4.
    runSort(q, QStringLiteral("Descrição"));
    runSearch(q,
              searchCondition(QStringLiteral("Descrição"), ColumnKind::Text,
                              QStringLiteral("Contendo"), CaseChoice::Upper, QStringLiteral("o")));
    QList<int> codes;
    for (q.first(); !q.eof(); q.next())
        codes << int(q.field(0).asInteger());
    EXPECT_EQ(codes, (QList<int>{6, 1, 3, 4})); // 50% off_x, AÇÃO, Bovino, O'Brien
    // A sort on the code after the search.
    runSort(q, QStringLiteral("Código"));
    codes.clear();
    for (q.first(); !q.eof(); q.next())
        codes << int(q.field(0).asInteger());
    EXPECT_EQ(codes, (QList<int>{1, 3, 4, 6}));
    // The count stops at two even though four rows match, and the query is still on its first
    // record afterwards.
    EXPECT_EQ(countUpToTwo(q), 2);
    EXPECT_EQ(q.recNo(), 1);
    runSearch(q, searchCondition(QStringLiteral("Descrição"), ColumnKind::Text, QStringLiteral("="),
                                 CaseChoice::Identical, QStringLiteral("Bovino")));
    EXPECT_EQ(countUpToTwo(q), 1);
    // "?" is data, not a placeholder. No description equals it, so the count is 0.
    runSearch(q, searchCondition(QStringLiteral("Descrição"), ColumnKind::Text, QStringLiteral("="),
                                 CaseChoice::Identical, QStringLiteral("?")));
    EXPECT_EQ(countUpToTwo(q), 0);
}

// Runs every LookupSearch test once on each backend.
NORVA_BOTH_BACKENDS(LookupSearch);

} // namespace
