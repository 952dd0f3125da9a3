// The report window's filter rules on real data of both backends: every
// lookup text runs and lists what the window promises, every validation finds
// known codes, refuses unknown ones and the shipping lists of other companies.

#include "databasehelpers.h"
#include "query.h"
#include "reportfilterlogic.h"
#include "testsupport.h"

using namespace norva;
using namespace norva::db;
using namespace norva::report;
using norva::test::BackendTest;

namespace {

// Each test seeds two companies and two families: code 10 is active and code 20 is inactive (ATIVO
// 0). It adds one group per family, products 100 and 200 in those groups, mix 7, chamber number 1
// (id 11) and country code 160. Shipping list 5 belongs to company 1 and list 6 to company 2, on a
// later day.
class FilterLogic : public BackendTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the seeding below goes into the database it prepares.
        BackendTest::SetUp();
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um')");
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Dois')");
        // The family lookup case still expects this inactive family, so the lookup does not filter
        // on ATIVO.
        exec("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO) "
             "VALUES (1, 10, 'Traseiro', 1)");
        exec("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO) "
             "VALUES (2, 20, 'Dianteiro', 0)");
        exec("INSERT INTO NORVA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 1, 'G1')");
        exec("INSERT INTO NORVA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (2, 2, 'G2')");
        exec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) VALUES (1, 'L', "
             "'P')");
        exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
             "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (1, 100, 'Picanha', 1, 1)");
        exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
             "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (2, 200, 'Acém', 2, 1)");
        exec("INSERT INTO NORVA_VEN.PRODUTO_MIX (ID_PRODUTO_MIX, DESCRICAO) VALUES (7, 'Mix')");
        exec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES (11, 1, "
             "'Câmara A')");
        exec("INSERT INTO NORVA_FIS.PAIS (ID_PAIS, CODIGO_PAIS, DESCRICAO) VALUES (2, 160, "
             "'China')");
        // The later date of list 6 is why the lookup over every company expects 6 before 5.
        exec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
             "PLACA_VEICULO) VALUES (5, 1, :d, 'ABC1234')",
             {QDateTime(QDate(2026, 3, 10), QTime(0, 0))});
        exec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
             "PLACA_VEICULO) VALUES (6, 2, :d, 'XYZ9876')",
             {QDateTime(QDate(2026, 3, 12), QTime(0, 0))});
    }

    // Values bind by position: value i goes to parameter i, so the list must follow the order of
    // the placeholders in the text.
    void exec(const char* sql, const QVariantList& values = {})
    {
        Query q;
        q.setSqlText(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }

    // The first column of the lookup's rows, in the query's order.
    QList<qint64> codes(const QString& sql)
    {
        Query q;
        q.setSqlText(sql);
        q.open();
        QList<qint64> list;
        for (; !q.eof(); q.next())
            list.append(q.field(0).asInteger());
        return list;
    }

    // Builds the check the window would use for this field and company, then looks the code up
    // through BuscaValor with the code passed as a double. When no row matches, the test below
    // accepts an invalid or a null variant.
    QVariant validate(CodeField f, qint64 code, qint64 empresa)
    {
        const CodeCheck v = validationFor(f, empresa);
        return BuscaValor(v.table, v.result, v.keyColumn, v.condition, double(code));
    }
};

// For each case, lookupFor gives the SQL text for a field under a family and company filter, where
// 0 means no filter. The test runs that text and compares the first-column codes.
TEST_P(FilterLogic, LookupTextsListWhatTheWindowOffers)
{
    // Takes a copy and sorts it, for lookups whose row order is not part of what the window
    // promises.
    auto sorted = [](QList<qint64> l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    struct Case
    {
        CodeField field;
        qint64 familia;
        qint64 empresa;
        QList<qint64> expected;
        // When false, only the result is sorted, so that case's expected list must already be
        // written in ascending order.
        bool ordered;
    };
    const Case cases[] = {
        {CodeField::Familia, 0, 0, {10, 20}, false},
        {CodeField::Produto, 0, 0, {100, 200}, false}, // family 0: every product
        {CodeField::Produto, 10, 0, {100}, false},     // only the family's products
        {CodeField::Camara, 0, 0, {1}, false},
        {CodeField::Mix, 0, 0, {7}, true},
        {CodeField::Romaneio, 0, 0, {6, 5}, true}, // every company, newest first
        {CodeField::Romaneio, 0, 1, {5}, true},    // only the chosen company's
        {CodeField::Destino, 0, 0, {160}, false},
    };
    for (const Case& c : cases) {
        const LookupCall s = lookupFor(c.field, c.familia, c.empresa);
        // Puts the SQL text of this case into any failure message raised in this iteration.
        SCOPED_TRACE(s.sql.toStdString());
        const QList<qint64> got = codes(s.sql);
        EXPECT_EQ(c.ordered ? got : sorted(got), c.expected);
    }
}

TEST_P(FilterLogic, ValidationFindsKnownCodesAndRefusesOthers)
{
    struct Case
    {
        CodeField field;
        qint64 code;
        qint64 empresa;
        // An empty text here means no row is expected.
        QString found; // empty: no row
    };
    const Case cases[] = {
        {CodeField::Familia, 10, 0, QStringLiteral("Traseiro")},
        {CodeField::Familia, 99, 0, {}},
        {CodeField::Produto, 200, 0, QStringLiteral("Acém")},
        {CodeField::Camara, 1, 0, QStringLiteral("Câmara A")},
        {CodeField::Mix, 7, 0, QStringLiteral("Mix")},
        {CodeField::Destino, 160, 0, QStringLiteral("China")},
        {CodeField::Destino, 161, 0, {}},
        // The date as the database renders it, then the plate.
        {CodeField::Romaneio, 5, 1, QStringLiteral(" - ABC1234")},
        {CodeField::Romaneio, 5, 0, QStringLiteral(" - ABC1234")}, // "<Todas>"
        {CodeField::Romaneio, 6, 1, {}}, // another company's list is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(validationFor(c.field, c.empresa).table.toStdString() + " " +
                     std::to_string(c.code));
        const QVariant v = validate(c.field, c.code, c.empresa);
        // For shipping lists the date part depends on how the database renders it, so only the
        // seeded year and the plate suffix are checked.
        if (c.found.isEmpty())
            EXPECT_TRUE(!v.isValid() || v.isNull()) << v.toString().toStdString();
        else if (c.field == CodeField::Romaneio)
            EXPECT_TRUE(v.toString().contains(u"2026") && v.toString().endsWith(c.found))
                << v.toString().toStdString();
        else
            EXPECT_EQ(v.toString(), c.found);
    }
}

NORVA_BOTH_BACKENDS(FilterLogic);

// This test needs no database. exitOutcome decides what leaving a code field does, from the field,
// the typed value and the lookup result. Zero shows the "all" label: the feminine form for family
// and chamber, the masculine form for product and shipping list. An unknown code stays silently in
// family, product and chamber, but warns and clears the field in mix, shipping list and
// destination.
TEST(FilterLogicRules, ExitOutcomes)
{
    struct Case
    {
        CodeField field;
        qint64 value;
        QVariant found;
        QString label;
        bool warns;
        bool clears;
    };
    // An invalid variant stands for a lookup that found no row.
    const QVariant none;
    const Case cases[] = {
        {CodeField::Familia, 0, none, QStringLiteral("< Todas >"), false, false},
        {CodeField::Camara, 0, none, QStringLiteral("< Todas >"), false, false},
        {CodeField::Produto, 0, none, QStringLiteral("< Todos >"), false, false},
        {CodeField::Romaneio, 0, none, QStringLiteral("< Todos >"), false, false},
        {CodeField::Familia, 99, none, QString(), false, false}, // code stays, no message
        {CodeField::Produto, 99, none, QString(), false, false},
        {CodeField::Camara, 99, none, QString(), false, false},
        {CodeField::Mix, 99, none, QString(), true, true},
        {CodeField::Romaneio, 99, none, QString(), true, true},
        {CodeField::Destino, 99, none, QString(), true, true},
        {CodeField::Destino, 160, QStringLiteral("China"), QStringLiteral("China"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.field));
        const ExitOutcome o = exitOutcome(c.field, c.value, c.found);
        EXPECT_EQ(o.label, c.label);
        EXPECT_EQ(!o.warning.isEmpty(), c.warns);
        EXPECT_EQ(o.clearField, c.clears);
    }
    // The warning texts are compared exactly, not just checked for presence.
    EXPECT_EQ(exitOutcome(CodeField::Mix, 1, none).warning,
              QStringLiteral("Mix de Produto não encontrado ou não cadastrado no sistema!"));
    EXPECT_EQ(exitOutcome(CodeField::Destino, 1, none).warning,
              QStringLiteral("Destino não encontrado ou não cadastrado no sistema!"));
    // For Mix the result follows the second argument, while Destino gives true even when that
    // argument is false.
    EXPECT_FALSE(exitActs(CodeField::Mix, false));
    EXPECT_TRUE(exitActs(CodeField::Mix, true));
    EXPECT_TRUE(exitActs(CodeField::Destino, false));
}

} // namespace
