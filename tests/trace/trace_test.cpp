// The recall trace on a small hand-made plant (traceplant.h), on both
// backends: each link kind back and forward, a chain of three reprocessings,
// a return shipped again, cycles in corrupt data, the depth limit and the
// summary.

#include "trace.h"
#include "traceplant.h"

#include "backend.h"
#include "database.h"

using namespace norva;
using namespace norva::trace;
using norva::test::BackendTest;

namespace {

class TraceTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The plant's rows are written under sessionUser, the user whose company permissions apply
        // on this backend.
        test::buildTracePlant(sessionUser());
    }
};

// "nivel id situacao ligacao documento marca" per row.
QStringList describe(const TraceResult& r)
{
    // Chained arg calls fill the placeholders in order: nivel fills %1, the id fills %2, and the
    // four strings fill %3 to %6. trimmed() drops the trailing space when the last field, marca,
    // is empty. A row marked CICLO reads "0 8001 REPROCESSADA CODIGO OP 6 CICLO".
    QStringList out;
    for (const TraceRow& row : r.rows)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(row.nivel)
                   .arg(row.idLoteEntrada)
                   .arg(situacaoText(row.situacao), ligacaoText(row.ligacao), row.documento,
                        row.marca)
                   .trimmed();
    return out;
}

// This start is a code, and the trace goes both ways unless told otherwise.
TraceStart code(const char* c, Direction d = Direction::Both)
{
    TraceStart s;
    s.code = QString::fromLatin1(c);
    s.direction = d;
    return s;
}

// This start is a box or shipping list identified by its id rather than by a code.
TraceStart byId(TraceStart::Kind kind, qint64 id, Direction d = Direction::Both)
{
    TraceStart s;
    s.kind = kind;
    s.id = id;
    s.direction = d;
    return s;
}

struct Case
{
    const char* name;
    TraceStart start;
    QStringList expected;
    // Defaults to 0 for the cases whose data holds no cycle.
    int cycles = 0;
};

} // namespace

TEST_P(TraceTest, EachLinkKindChainsReturnsAndCycles)
{
    // Level 0 holds the four boxes coded AB1234. Box 1004 goes into OP 2, which yields 2001 and
    // 2002 at level 1. 2001 feeds OP 3 (3001, level 2), and 3001 feeds OP 4 (4001, level 3).
    const QStringList ab1234 = {
        "0 1001 ESTOQUE CODIGO OP 1",          "0 1002 EXPEDIDA CODIGO OP 1",
        "0 1003 INVENTARIO CODIGO OP 1",       "0 1004 REPROCESSADA CODIGO OP 1",
        "1 2001 REPROCESSADA REPROCESSO OP 2", "1 2002 ESTOQUE REPROCESSO OP 2",
        "2 3001 REPROCESSADA REPROCESSO OP 3", "3 4001 EXPEDIDA REPROCESSO OP 4"};
    // Shipping list 50 reaches the same boxes, but the start link reads ROMANEIO instead of
    // CODIGO.
    QStringList byList = ab1234;
    for (QString& s : byList)
        s.replace(QStringLiteral("CODIGO"), QStringLiteral("ROMANEIO"));
    // Going back gives negative levels linked by CONSUMO. Cycles are marked CICLO on the row that
    // closes them and counted in cycles: CY0001 counts 2, CY0002 counts 1 forward and 2 both ways.
    // An unknown code or box gives no rows.
    const Case cases[] = {
        {"stored code, forward through three reprocessings", code("AB1234"), ab1234},
        {"printed code", code("AB-1234"), ab1234},
        {"back from the end of the chain",
         code("RP0003", Direction::Back),
         {"-3 1004 REPROCESSADA CONSUMO OP 2", "-2 2001 REPROCESSADA CONSUMO OP 3",
          "-1 3001 REPROCESSADA CONSUMO OP 4", "0 4001 EXPEDIDA CODIGO OP 4"}},
        {"one box, both ways",
         byId(TraceStart::Kind::Box, 2001),
         {"-1 1004 REPROCESSADA CONSUMO OP 2", "0 2001 REPROCESSADA CAIXA OP 2",
          "1 3001 REPROCESSADA REPROCESSO OP 3", "2 4001 EXPEDIDA REPROCESSO OP 4"}},
        {"shipping list: the codes it carried",
         byId(TraceStart::Kind::ShippingList, 50, Direction::Forward), byList},
        {"received box", code("NF0001"), {"0 5001 ESTOQUE CODIGO NF 5001"}},
        {"returned, then shipped again", code("DV0001"), {"0 6001 EXPEDIDA CODIGO BO 701"}},
        {"a table that consumed its own box",
         code("CY0001"),
         {"0 8001 REPROCESSADA CODIGO OP 6 CICLO"},
         2},
        {"two tables consuming each other's boxes, forward",
         code("CY0002", Direction::Forward),
         {"0 8101 REPROCESSADA CODIGO OP 7", "1 8201 REPROCESSADA REPROCESSO OP 8 CICLO"},
         1},
        {"two tables consuming each other's boxes, both ways",
         code("CY0002"),
         {"-1 8201 REPROCESSADA CONSUMO OP 7 CICLO", "0 8101 REPROCESSADA CODIGO OP 7 CICLO"},
         2},
        {"unknown code", code("ZZ9999"), {}},
        {"unknown box", byId(TraceStart::Kind::Box, 424242), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case in this table may reach the default depth limit.
        const TraceResult r = runTrace(c.start);
        EXPECT_EQ(describe(r), c.expected);
        EXPECT_EQ(r.cycles, c.cycles);
        EXPECT_FALSE(r.depthLimitReached);
    }
}

TEST_P(TraceTest, RowsCarryOriginAndDestination)
{
    const TraceResult r = runTrace(code("AB-1234"));
    // The printed start "AB-1234" resolves to the stored code AB1234.
    EXPECT_EQ(r.codes, QStringList{QStringLiteral("AB1234")});
    ASSERT_EQ(r.rows.size(), 8);
    // Row 1 is box 1002, the shipped one, which carries the order, vehicle, invoice and country.
    const TraceRow& shipped = r.rows[1];
    EXPECT_EQ(shipped.rastreabilidade, QStringLiteral("AB-1234"));
    EXPECT_EQ(shipped.rastreabilidadeGravada, QStringLiteral("AB1234"));
    EXPECT_EQ(shipped.codigoProduto, 100);
    EXPECT_EQ(shipped.dataAbate, QDate(2026, 3, 8));
    EXPECT_EQ(shipped.dataProducao, QDate(2026, 3, 10));
    EXPECT_EQ(shipped.romaneio, 50);
    EXPECT_EQ(shipped.pedido, 500);
    EXPECT_EQ(shipped.placaVeiculo, QStringLiteral("ABC1234"));
    EXPECT_EQ(shipped.dataFaturamento, QDate(2026, 3, 21));
    EXPECT_EQ(shipped.pais, QStringLiteral("China"));
    EXPECT_EQ(shipped.siglaDestino, QStringLiteral("CN"));
    // Row 0 is 1001 in stock, row 2 is 1003 in inventory 70, row 3 is 1004 consumed by table 2,
    // and row 4 is 2001, made from 1004.
    EXPECT_EQ(r.rows[0].camara, QStringLiteral("1 - Câmara A"));
    EXPECT_EQ(r.rows[2].inventario, 70);
    EXPECT_EQ(r.rows[2].descricaoAlmoxarifado, QStringLiteral("Estoque"));
    EXPECT_EQ(r.rows[3].tabelaConsumo, 2);
    EXPECT_EQ(r.rows[4].idLoteAnterior, 1004);

    const TraceResult returned = runTrace(code("DV0001"));
    ASSERT_EQ(returned.rows.size(), 1);
    EXPECT_EQ(returned.rows[0].boletim, 701);
    EXPECT_EQ(returned.rows[0].documentoEntrada, QStringLiteral("BO 701"));
    EXPECT_EQ(returned.rows[0].destino, QStringLiteral("Romaneio 52"));

    // Under company 2 the same code finds nothing, so the trace is limited to the start's company.
    TraceStart other = code("AB1234");
    other.empresa = 2;
    EXPECT_TRUE(runTrace(other).rows.isEmpty());
}

TEST_P(TraceTest, DepthLimitStopsAndIsReported)
{
    TraceStart s = code("AB1234", Direction::Forward);
    // With a limit of 2, the trace stops at 3001, marked LIMITE. Box 4001 at level 3 is never
    // reached.
    s.depthLimit = 2;
    const TraceResult r = runTrace(s);
    EXPECT_TRUE(r.depthLimitReached);
    EXPECT_EQ(describe(r).last(), QStringLiteral("2 3001 REPROCESSADA REPROCESSO OP 3 LIMITE"));
    EXPECT_EQ(r.maxLevel, 2);
}

TEST_P(TraceTest, SummaryTotalsEqualTheDetail)
{
    const TraceResult r = runTrace(code("AB1234"));
    // The detail sums are computed separately so the summary can be checked against them.
    double pecas = 0, liquido = 0, bruto = 0;
    for (const TraceRow& row : r.rows) {
        pecas += row.quantidadePecas;
        liquido += row.pesoLiquido;
        bruto += row.pesoBruto;
    }
    QStringList lines;
    SummaryRow situations;
    for (const SummaryRow& s : r.summary) {
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(s.secao, s.chave)
                     .arg(s.caixas)
                     .arg(s.quantidadePecas)
                     .arg(s.pesoLiquido)
                     .arg(s.pesoBruto);
        // Each box falls in exactly one situation section, so these sum to the total. ABATE and
        // TABELA are left out because they cover only the four level-0 boxes.
        if (QStringList{"ESTOQUE", "EXPEDIDA", "INVENTARIO", "REPROCESSADA", "REQUISITADA"}
                .contains(s.secao)) {
            situations.caixas += s.caixas;
            situations.quantidadePecas += s.quantidadePecas;
            situations.pesoLiquido += s.pesoLiquido;
            situations.pesoBruto += s.pesoBruto;
        }
    }
    // The total covers 8 boxes, pieces 2+3+4+5+2+2+2+2=22, and gross 11+12+13+14+11+11+11+11=94.
    // ESTOQUE holds 1001 and 2002: 2+2 pieces and 11+11 gross.
    EXPECT_EQ(lines, QStringList({
                         "TOTAL||8|22|88.5|94",
                         "ESTOQUE|1 - Câmara A|2|4|21|22",
                         "EXPEDIDA|Romaneio 50 - China|1|3|11|12",
                         "EXPEDIDA|Romaneio 51 - sem país|1|2|10.5|11",
                         "INVENTARIO|Inventário 70 - Estoque|1|4|12|13",
                         "REPROCESSADA|OP 2|1|5|13|14",
                         "REPROCESSADA|OP 3|1|2|10.5|11",
                         "REPROCESSADA|OP 4|1|2|10.5|11",
                         "ABATE|2026-03-08|4|14|46.5|50",
                         "TABELA|OP 1 - empresa 1|4|14|46.5|50",
                     }));
    ASSERT_FALSE(r.summary.isEmpty());
    // The first summary row is the TOTAL row.
    const SummaryRow& total = r.summary.first();
    EXPECT_EQ(total.caixas, r.rows.size());
    EXPECT_DOUBLE_EQ(total.quantidadePecas, pecas);
    EXPECT_DOUBLE_EQ(total.pesoLiquido, liquido);
    EXPECT_DOUBLE_EQ(total.pesoBruto, bruto);
    EXPECT_EQ(situations.caixas, total.caixas);
    EXPECT_DOUBLE_EQ(situations.pesoBruto, total.pesoBruto);
}

TEST_P(TraceTest, EveryLinkIsAnIndexedLookup)
{
    // On the server, scans are priced out: a table still scanned has no index
    // for the lookup.
    if (isPostgres())
        m_db->connection().executeScript(QStringLiteral("SET enable_seqscan = off"));
    // Boxes, items and the link tables grow with the plant; the indexes on
    // mostly empty columns of the boxes would read nearly every box.
    const QStringList bigTables = {"lote_entrada",   "item_tabela_pcp",       "pesagem_desossa",
                                   "ordem_producao", "inventario_canceladas", "pedido",
                                   "item_pedido",    "item_pedido_lote"};
    const QStringList badIndexes = {"ix_lote_entrada_recepcao", "ix_lote_entrada_devolucao",
                                    "ix_lote_entrada_camara", "ix_lote_entrada_produto",
                                    "ix_lote_entrada_data_producao"};
    for (const QString& sql : traceStatements()) {
        SCOPED_TRACE(sql.toStdString());
        db::Query q;
        // Both plan forms put the step text in the last column, which is what the loop below
        // reads.
        q.setSqlText(
            (isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
            sql);
        // The values only let the plan be built. CODIGO gets a code, and every other parameter
        // gets 50.
        for (const QString& name : q.paramNames())
            q.paramByName(name).setValue(name == u"CODIGO" ? QVariant(QStringLiteral("AB1234"))
                                                           : QVariant(qlonglong(50)));
        QStringList plan;
        // Steps are lowercased so that the matching below ignores case.
        for (q.open(); !q.eof(); q.next())
            plan << q.field(q.fieldCount() - 1).asString().toLower();
        ASSERT_FALSE(plan.isEmpty());
        for (const QString& step : plan) {
            for (const QString& index : badIndexes)
                EXPECT_FALSE(step.contains(index)) << step.toStdString();
            for (const QString& table : bigTables) {
                // On the server, the name must follow "seq scan on " directly and end in a space,
                // so item_pedido never matches item_pedido_lote. On SQLite, the name is matched
                // right after "scan " or as a word set off by spaces.
                const bool scanned =
                    isPostgres()
                        ? step.contains(QStringLiteral("seq scan on ") + table + u' ')
                        : step.startsWith(QStringLiteral("scan ")) &&
                              (step.mid(5).startsWith(table) || step.contains(u' ' + table + u' '));
                EXPECT_FALSE(scanned) << step.toStdString();
            }
        }
    }
}

// Runs every TraceTest case on both SQLite and PostgreSQL.
NORVA_BOTH_BACKENDS(TraceTest);

// Each case gives a printed code, the pattern and the format that printed it, and expects the
// stored codes the format would print that way. "\1" and "\2" are groups and "\&" is the whole
// match. For example, "21-AB" under format "\2-\1" gives back "AB21". An empty list means no
// stored code can be read back: the code has the wrong shape, a group repeats, a group is dropped,
// or a group is printed twice.
TEST(StoredCodeCandidates, ReadsTheCompanyFormatBackwards)
{
    struct
    {
        const char* printed;
        const char* padrao;
        const char* formato;
        QStringList expected;
    } cases[] = {
        {"BR.123456-01", "^([A-Z]{2})([0-9]{6})([0-9]*)$", "\\1.\\2-\\3", {"BR12345601"}},
        {"BR12/3456", "^(.{4})(.*)$", "\\1/\\2", {"BR123456"}},
        {"X-AB", "^(..)$", "X-\\&", {"AB"}},
        {"21-AB", "^([A-Z]+)([0-9]+)$", "\\2-\\1", {"AB21"}},
        {"BR12345601", "^([A-Z]{2})([0-9]{6})([0-9]*)$", "\\1.\\2-\\3", {}}, // not its shape
        {"AB", "^(A|B)+$", "\\1", {}},          // a quantifier outside a group
        {"AB", "^([A-Z])([A-Z])$", "\\1", {}},  // a group the format drops
        {"AB-AB", "^([A-Z]+)$", "\\1-\\1", {}}, // a group printed twice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(storedCodeCandidates(QString::fromLatin1(c.printed),
                                       QString::fromLatin1(c.padrao),
                                       QString::fromLatin1(c.formato)),
                  c.expected);
    }
}
