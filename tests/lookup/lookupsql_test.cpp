// The lookup dialogs' statement editing without a screen: the comparison for
// every operator, the condition line for each case choice and column kind,
// the marker lines through search and sort in either order and over a second
// call, and the basic dialog's toggling sort.

#include "lookupsql.h"

#include <gtest/gtest.h>

using namespace norva::lookup;

namespace {

// Tests the lookup statement builders as plain functions: Predicado turns an operator and a typed
// value into comparison text plus a bound value, searchCondition wraps that in a WHERE line for a
// column, framedSql and framedReportSql add marker comment lines, and applySearch and applySort
// rewrite the lines after those markers. Most tests are tables of cases run in a loop that streams
// the case name on failure. The constants P and E and the frame helper shape the expected texts.
const QString P = QStringLiteral(":VALOR_PESQUISA");
// The backslash is the escape character of every LIKE of the search.
const QString E = QStringLiteral(" ESCAPE '\\'");

// Trimming is checked on both sides for each operator, for example "Contendo" with the padded "a
// b" gives the comparison text "LIKE :VALOR_PESQUISA ESCAPE '\'" and the bound value "%a b%".
TEST(Predicado, EveryOperatorTrimsBlanksAndControlCharacters)
{
    // One operator case: the operator name, the typed value, the expected comparison text and the
    // expected bound value.
    struct Case
    {
        const char* op;
        QString value;
        QString text;
        QString bound;
    };
    // Blanks, tabs, line breaks, NUL, DEL and a no-break space around the value.
    const QString around = QStringLiteral(" \t\r\n") + QChar(0) + QChar(0x7f) + QChar(0xa0);
    // The same padding goes on both ends, so a case passes only if both ends are trimmed.
    const QString abc = around + QStringLiteral("a b") + around;
    const Case cases[] = {
        {"Contendo", abc, "LIKE " + P + E, "%a b%"},
        {"Iniciado", abc, "LIKE " + P + E, "a b%"},
        {"Finalizado", abc, "LIKE " + P + E, "%a b"},
        {"=", abc, "= " + P, "a b"},
        {"<", abc, "< " + P, "a b"},
        {"<=", abc, "<= " + P, "a b"},
        {">", abc, "> " + P, "a b"},
        {">=", abc, ">= " + P, "a b"},
        {"<>", abc, "<> " + P, "a b"},
        // Only blanks: an empty value, so LIKE gets bare percent signs and "="
        // binds the empty text (NULL, which matches nothing).
        {"Contendo", around, "LIKE " + P + E, "%%"},
        {"Iniciado", QString(), "LIKE " + P + E, "%"},
        {"=", around, "= " + P, ""},
        // The user's own wildcards, quotes and comment marks stay in the value.
        {"Contendo", " 50%_'--/**/ ", "LIKE " + P + E, "%50%_'--/**/%"},
        // A backslash is doubled, so that it stands for itself.
        {"Contendo", "a\\b", "LIKE " + P + E, "%a\\\\b%"},
        {"Finalizado", "ends\\", "LIKE " + P + E, "%ends\\\\"},
        {"=", "a\\b", "= " + P, "a\\b"},
    };
    // Each operator name is passed as UTF-8 so it matches the operator list exactly, and it is
    // streamed into both checks to name the failing case.
    for (const Case& c : cases) {
        const Comparison got = Predicado(QString::fromUtf8(c.op), c.value);
        EXPECT_EQ(got.text, c.text) << c.op;
        EXPECT_EQ(got.value, c.bound) << c.op;
    }
}

TEST(Predicado, UnknownOperatorsAndOverlongTextsBuildNothing)
{
    // Operator names match case-sensitively and only as listed, so "contendo", "CONTENDO", "!="
    // and raw SQL pieces all throw SearchError.
    for (const char* op : {"contendo", "CONTENDO", "", "LIKE", "= 1 OR 1", "!="})
        EXPECT_THROW(Predicado(QString::fromUtf8(op), QStringLiteral("x")), SearchError) << op;
    // One character over kMaxSearchText throws.
    EXPECT_THROW(Predicado(QStringLiteral("="), QString(kMaxSearchText + 1, u'x')), SearchError);
    // Exactly kMaxSearchText characters plus a trailing blank passes, so the limit applies to the
    // value after trimming.
    EXPECT_NO_THROW(Predicado(QStringLiteral("="), QString(kMaxSearchText, u'x') + u' '));
    // The optional third argument replaces the parameter placeholder in the comparison text.
    EXPECT_EQ(Predicado(QStringLiteral("="), QStringLiteral("x"), QStringLiteral("Upper(:V)")).text,
              QStringLiteral("= Upper(:V)"));
}

// Both lists hold the same nine operators and differ only in how the three LIKE operators are
// ordered at the front.
TEST(Predicado, OperatorListsInTheirOrders)
{
    EXPECT_EQ(operatorsStartingWithIniciado().join(u' '),
              QStringLiteral("Iniciado Finalizado Contendo = < <= > >= <>"));
    EXPECT_EQ(operatorsStartingWithContendo().join(u' '),
              QStringLiteral("Contendo Iniciado Finalizado = < <= > >= <>"));
}

// Cases cross three operator families with the case choices and the Text, Number and Date kinds,
// and check the quoting of the column name.
TEST(SearchConditionLine, CaseChoiceAndColumnKind)
{
    struct Case
    {
        const char* field;
        ColumnKind kind;
        const char* op;
        CaseChoice cc;
        const char* line;
        const char* value;
    };
    const Case cases[] = {
        {"Descrição", ColumnKind::Text, "Contendo", CaseChoice::Upper,
         "WHERE Upper(\"Descrição\") LIKE Upper(:VALOR_PESQUISA) ESCAPE '\\'", "%ção%"},
        {"Descrição", ColumnKind::Text, "Iniciado", CaseChoice::Lower,
         "WHERE Lower(\"Descrição\") LIKE Lower(:VALOR_PESQUISA) ESCAPE '\\'", "ção%"},
        {"Descrição", ColumnKind::Text, "Finalizado", CaseChoice::Identical,
         "WHERE \"Descrição\" LIKE :VALOR_PESQUISA ESCAPE '\\'", "%ção"},
        {"Descrição", ColumnKind::Text, "=", CaseChoice::Identical,
         "WHERE \"Descrição\" = :VALOR_PESQUISA", "ção"},
        // A number or date column: its text form where a case function or
        // LIKE applies; the bare column for an exact comparison.
        {"Código", ColumnKind::Number, "=", CaseChoice::Identical,
         "WHERE \"Código\" = :VALOR_PESQUISA", "ção"},
        {"Código", ColumnKind::Number, "Contendo", CaseChoice::Identical,
         "WHERE TO_CHAR(\"Código\") LIKE :VALOR_PESQUISA ESCAPE '\\'", "%ção%"},
        {"Código", ColumnKind::Number, "<", CaseChoice::Lower,
         "WHERE Lower(TO_CHAR(\"Código\")) < Lower(:VALOR_PESQUISA)", "ção"},
        {"Data", ColumnKind::Date, ">=", CaseChoice::Upper,
         "WHERE Upper(TO_CHAR(\"Data\", 'DD/MM/YYYY')) >= Upper(:VALOR_PESQUISA)", "ção"},
        {"Data", ColumnKind::Date, "Iniciado", CaseChoice::Identical,
         "WHERE TO_CHAR(\"Data\", 'DD/MM/YYYY') LIKE :VALOR_PESQUISA ESCAPE '\\'", "ção%"},
        {"Data", ColumnKind::Date, "<>", CaseChoice::Identical,
         "WHERE \"Data\" <> TO_DATE(:VALOR_PESQUISA, 'DD/MM/YYYY')", "ção"},
        // Quotes inside a field name are doubled.
        {"a\"b", ColumnKind::Text, "<>", CaseChoice::Identical,
         "WHERE \"a\"\"b\" <> :VALOR_PESQUISA", "ção"},
    };
    // Every case searches the same value "  ção\t", which trims to "ção" and is then wrapped in
    // percent signs according to the operator.
    for (const Case& c : cases) {
        const SearchCondition got =
            searchCondition(QString::fromUtf8(c.field), c.kind, QString::fromUtf8(c.op), c.cc,
                            QStringLiteral("  ção\t"));
        EXPECT_EQ(got.line, QString::fromUtf8(c.line)) << c.field << " " << c.op;
        EXPECT_EQ(got.value, QString::fromUtf8(c.value)) << c.field << " " << c.op;
    }
    // An empty field name gives no condition line and throws SearchError.
    EXPECT_THROW(searchCondition(QString(), ColumnKind::Text, QStringLiteral("="),
                                 CaseChoice::Upper, QStringLiteral("x")),
                 SearchError);
}

// Builds the framedSql output expected for the fixed inner query, with the marker and order lines
// given in tail added after the closing parenthesis.
QStringList frame(const QStringList& tail)
{
    return QStringList{"SELECT * FROM (", "select 1 as \"A\" from dual", ")"} + tail;
}

TEST(MarkerLines, FramesOfTheDialogs)
{
    EXPECT_EQ(framedSql("select 1 as \"A\" from dual"),
              frame({"/* Clausula WHERE */", "/* Clausula ORDER BY */"}));
    // The initial order "  Nome \"x\" " is trimmed, wrapped in double quotes and has its inner
    // quotes doubled, giving ORDER BY "Nome ""x""".
    EXPECT_EQ(
        framedSql("select 1 as \"A\" from dual", "  Nome \"x\" "),
        frame({"/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"Nome \"\"x\"\"\""}));
    // The report frame aliases the inner query as T and has no ORDER BY line.
    EXPECT_EQ(framedReportSql("q"),
              (QStringList{"SELECT T.*  FROM (", "q", ") T ", "/* Clausula WHERE */",
                           "/* Clausula ORDER BY */"}));
}

// Search and sort steps run in sequence on one list of lines, and the whole list is checked after
// each step.
TEST(MarkerLines, SearchAndSortInEitherOrderAndASecondCall)
{
    const QString c1 = "WHERE \"A\" = :VALOR_PESQUISA";
    const QString c2 = "WHERE \"B\" LIKE :VALOR_PESQUISA ESCAPE '\\'";
    const QStringList searched = frame({"/* Clausula WHERE */", c1, "/* Clausula ORDER BY */"});
    const QStringList searchedSorted =
        frame({"/* Clausula WHERE */", c1, "/* Clausula ORDER BY */", "ORDER BY \"B\""});

    // One step: which function to call, its argument (a condition line or a field name) and the
    // full list of lines expected afterwards.
    struct Step
    {
        enum
        {
            Search,
            Sort
        } kind;
        QString arg;
        QStringList expected;
    };
    struct Case
    {
        const char* name;
        QStringList start;
        std::vector<Step> steps;
    };
    // A search puts its line right after the WHERE marker, and a sort puts its ORDER BY line after
    // the ORDER BY marker. A later call of the same kind replaces the earlier line. With no
    // markers present, a search appends a WHERE marker. The final sort in that case adds a second
    // WHERE marker as well as the ORDER BY marker.
    const Case cases[] = {
        {"search then sort",
         framedSql("select 1 as \"A\" from dual"),
         {{Step::Search, c1, searched}, {Step::Sort, "B", searchedSorted}}},
        {"sort then search",
         framedSql("select 1 as \"A\" from dual"),
         {{Step::Sort, "B",
           frame({"/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"B\""})},
          {Step::Search, c1, searchedSorted}}},
        {"initial order replaced by the sort, kept by the search",
         framedSql("select 1 as \"A\" from dual", "A"),
         {{Step::Search, c1,
           frame({"/* Clausula WHERE */", c1, "/* Clausula ORDER BY */", "ORDER BY \"A\""})},
          {Step::Sort, "B", searchedSorted}}},
        {"a second search replaces the first, a second sort the first",
         framedSql("select 1 as \"A\" from dual"),
         {{Step::Search, c1, searched},
          {Step::Sort, "A",
           frame({"/* Clausula WHERE */", c1, "/* Clausula ORDER BY */", "ORDER BY \"A\""})},
          {Step::Search, c2,
           frame({"/* Clausula WHERE */", c2, "/* Clausula ORDER BY */", "ORDER BY \"A\""})},
          {Step::Sort, "A\"x",
           frame({"/* Clausula WHERE */", c2, "/* Clausula ORDER BY */", "ORDER BY \"A\"\"x\""})}}},
        {"a text without markers",
         {"select 1 from dual"},
         {{Step::Search, c1, {"select 1 from dual", "/* Clausula WHERE */", c1}},
          {Step::Search, c2, {"select 1 from dual", "/* Clausula WHERE */", c2}},
          {Step::Sort,
           "B",
           {"select 1 from dual", "/* Clausula WHERE */", c2, "/* Clausula WHERE */",
            "/* Clausula ORDER BY */", "ORDER BY \"B\""}}}},
    };
    for (const Case& c : cases) {
        // The lines are copied once per case and carried across its steps, so each step works on
        // the result of the one before.
        QStringList lines = c.start;
        int n = 0;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Search)
                applySearch(lines, s.arg);
            else
                applySort(lines, s.arg);
            // n counts the steps, so a failure names both the case and the step.
            EXPECT_EQ(lines, s.expected) << c.name << ", step " << ++n;
        }
    }

    // A second call starts from a fresh frame: nothing of the last search.
    EXPECT_EQ(framedSql("select 1 as \"A\" from dual"),
              frame({"/* Clausula WHERE */", "/* Clausula ORDER BY */"}));
}

TEST(BasicDialog, WordSearchValue)
{
    const QString t = QStringLiteral(" \tABC\n");
    // Tab, newline and blanks are trimmed before the percent signs are added, so " \tABC\n" with
    // Conteudo gives "%ABC%".
    EXPECT_EQ(wordSearchValue(t, SearchMode::Conteudo), "%ABC%");
    EXPECT_EQ(wordSearchValue(t, SearchMode::IniciadoPor), "ABC%");
    EXPECT_EQ(wordSearchValue(t, SearchMode::FinalizadoPor), "%ABC");
    // An empty text still gives a pattern: two bare percent signs.
    EXPECT_EQ(wordSearchValue(QString(), SearchMode::Conteudo), "%%");
}

// toggledSortSql folds the statement onto one line and lowercases its keywords. It keeps any
// condition, and it flips ASC and DESC only when the same column is clicked again; a new column
// starts at ASC. It splits at the first "where" it finds, even inside a word, and at "order by"
// even inside a window function, as the last cases show.
TEST(BasicDialog, ToggledSort)
{
    struct Case
    {
        const char* name;
        QString text;
        const char* field;
        QString expected;
    };
    const Case cases[] = {
        {"first click ascending", "select a from t", "A",
         "select a from t order by \"A\" ASC /* ORDER ASC */"},
        {"second click descending", "select a from t order by \"A\" ASC /* ORDER ASC */", "A",
         "select a from t order by \"A\" DESC /* ORDER DESC */"},
        {"third click ascending again", "select a from t order by \"A\" DESC /* ORDER DESC */", "A",
         "select a from t order by \"A\" ASC /* ORDER ASC */"},
        {"another column starts ascending", "select a from t order by \"A\" ASC /* ORDER ASC */",
         "B", "select a from t order by \"B\" ASC /* ORDER ASC */"},
        {"condition and order: condition kept, trimmed",
         "select a from t\nWHERE   x = :WordSearch  \nORDER BY a", "A",
         "select a from t where x = :WordSearch order by \"A\" ASC /* ORDER ASC */"},
        {"own order exactly the quoted column: order dropped",
         "select a from t\nwhere x = 1\norder by \"A\"", "A", "select a from t where x = 1"},
        {"condition only", "select a from t\nwhere x like :WordSearch", "A",
         "select a from t where x like :WordSearch order by \"A\" ASC /* ORDER ASC */"},
        {"quotes in the field name doubled", "select a from t", "a\"b",
         "select a from t order by \"a\"\"b\" ASC /* ORDER ASC */"},
        {"split at the first where, inside another word", "select nowhere_x from t", "A",
         "select no where x from t order by \"A\" ASC /* ORDER ASC */"},
        {"order by in a window function before the where: the condition stays",
         "select row_number() over (order by a) r from t where r > 1 order by r", "R",
         "select row_number() over (order by a) r from t where r > 1 order by \"R\" ASC /* "
         "ORDER ASC */"},
        {"order by in a window function, no where: split there (the statement then fails)",
         "select row_number() over (order by a) r from t", "R",
         "select row_number() over ( order by \"R\" ASC /* ORDER ASC */"},
    };
    // Each case gets one call with its own text and field, so no state carries over between cases.
    for (const Case& c : cases)
        EXPECT_EQ(toggledSortSql(c.text, QString::fromUtf8(c.field)), c.expected) << c.name;
}

} // namespace
