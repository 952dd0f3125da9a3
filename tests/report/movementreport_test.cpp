// The movement query and the report run on small hand-made plants, on both
// backends.

#include "abort.h"
#include "csvexport.h"
#include "databasehelpers.h"
#include "errors.h"
#include "movementreport.h"
#include "query.h"
#include "reference.h"
#include "testsupport.h"

using namespace norva;
using namespace norva::db;
using namespace norva::report;
using norva::test::BackendTest;

namespace {

using Row = QVariantMap;

// The production and printing day of most boxes. It falls inside the March 2026 period that
// filters() sets, so boxes printed on it are listed unless a test moves them.
const QDate kDay(2026, 3, 10);

// Builds a date-time on day d at the given hour, with minutes and seconds defaulting to zero. For
// example, at(kDay, 9) is 10/03/2026 09:00.
QDateTime at(const QDate& d, int h, int m = 0, int s = 0)
{
    return QDateTime(d, QTime(h, m, s));
}

// Runs on each backend that BackendTest gives through GetParam(). SetUp seeds the master data the
// tests share: two companies, both permitted to the session user, one family and group, two lines,
// three products, mix 1, two chambers, a destination on sales order 1, warehouse 10, and three PCP
// tables. Each test then adds only its items, boxes and movements through the helpers below.
class Plant : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigo Um')");
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Frigo "
             "Dois')");
        // Both companies are permitted to the session user. The company list in
        // CompanyListShowsPermittedCompaniesAndAll expects exactly these two before "<Todas>".
        exec("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:u, 1)",
             {sessionUser()});
        exec("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:u, 2)",
             {sessionUser()});
        exec("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO) VALUES "
             "(1, "
             "10, 'Traseiro', 1)");
        exec("INSERT INTO NORVA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 1, 'G')");
        exec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) VALUES (1, "
             "'Cortes', "
             "'P')");
        exec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) VALUES (2, "
             "'Miúdos', "
             "'T')");
        for (int p = 1; p <= 3; ++p)
            exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
                 "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (:s, :c, :d, 1, :l)",
                 {p, p * 100, QStringLiteral("Produto %1").arg(p), p == 3 ? 2 : 1});
        // Mix 1 holds only product 1, so any box of product 2 is outside it.
        // MixFilterAndItsExceptions relies on this.
        exec("INSERT INTO NORVA_VEN.PRODUTO_MIX (ID_PRODUTO_MIX, DESCRICAO) VALUES (1, 'Mix')");
        exec("INSERT INTO NORVA_VEN.PRODUTO_MIX_ITEM (ID_PRODUTO_MIX, SEQUENCIAL_PRODUTO) VALUES "
             "(1, "
             "1)");
        // Chamber ID 11 is number 1 and ID 12 is number 2. Boxes default to ID 11, while the
        // chamber filter takes the number, not the ID.
        exec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES (11, 1, "
             "'Câmara A')");
        exec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES (12, 2, "
             "'Câmara B')");
        exec("INSERT INTO NORVA_FIS.PAIS (ID_PAIS, CODIGO_PAIS, DESCRICAO) VALUES (2, 160, "
             "'China')");
        exec("INSERT INTO NORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO) VALUES (1, "
             "'CN', 'China')");
        exec("INSERT INTO NORVA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, PAIS_DESTINO, ID_DESTINO_ABATE) "
             "VALUES (1, 2, 1)");
        // writeOff places every inventory in warehouse 10, which belongs to company 1.
        exec("INSERT INTO NORVA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) "
             "VALUES (10, 1, 'Estoque')");
        // Table 1 is operation 'P' of company 1, table 2 is operation 'R' of company 1, and table
        // 3 is 'P' of company 2. Items on table 2 show up as reprocessing entries, "OP 2"; items
        // on table 3 are dropped when the company filter is 1.
        table(1, 1, QStringLiteral("P"));
        table(2, 1, QStringLiteral("R"));
        table(3, 2, QStringLiteral("P"));
    }

    // Binds values by parameter index in order. When a name repeats in the text, as :r in
    // shippingLot or :i in returnLot, it takes a single value. So the list has one entry per
    // distinct name, in order of first appearance.
    void exec(const char* sql, const QVariantList& values = {})
    {
        Query q;
        q.setSqlText(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }

    void table(int id, int empresa, const QString& operacao)
    {
        // Inserts one PCP table with its company and operation code. Items and reprocessing orders
        // refer to it by id.
        exec("INSERT INTO NORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, OPERACAO) VALUES "
             "(:i, "
             ":e, :o)",
             {id, empresa, operacao});
    }

    // Inserts an item with its own company left NULL and a fixed slaughter date of 08/03/2026. An
    // invalid dataProducao stores NULL, which gives an item without a production date. The
    // traceability code defaults to "R1", and ordem optionally links a sales order.
    void item(int id, int tabela, int produto, const QVariant& dataProducao,
              const QVariant& rastreabilidade = QStringLiteral("R1"), const QVariant& ordem = {})
    {
        exec("INSERT INTO NORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
             "SEQUENCIAL_PRODUTO, ID_ORDEM_VENDA, CODIGO_EMPRESA, DATA_ABATE, DATA_PRODUCAO, "
             "RASTREABILIDADE) VALUES (:i, :t, :p, :o, NULL, :a, :d, :r)",
             {id, tabela, produto, ordem, QDate(2026, 3, 8), dataProducao, rastreabilidade});
    }

    // One box. Aggregate initialisation fills id, item, produto, pecas, peso, tara and impressa in
    // that order; for example {2, 1, 1, 2, 10.5, 0.5, at(kDay, 9)} differs from the defaults only
    // in its print hour. The QVariant links stay NULL unless set, and the one that is set decides
    // the box's movement: reception, return, shipment lot or requisition.
    struct Box
    {
        int id;
        int item;
        int produto;
        int pecas = 2;
        double peso = 10.5;
        double tara = 0.5;
        QDateTime impressa = at(kDay, 8);
        QVariant camara = 11;
        QVariant certificado = QStringLiteral("C1");
        QVariant recepcao;
        QVariant devolucao;
        QVariant pedidoLote;
        QVariant requisicao;
    };

    // The box's production date is midnight of its print day, and its label date is two days after
    // printing. The report's period therefore follows the print day, not the exact print time.
    void box(const Box& b)
    {
        exec("INSERT INTO NORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_ITEM_TABELA_PCP, "
             "SEQUENCIAL_PRODUTO, QUANTIDADE, PESO, TARA_TOTAL, DATA_PRODUCAO, DATA_IMPRESSA, "
             "DATA_ETIQUETA, ID_CAMARA, CERTIFICADO_SANITARIO, ID_ITEM_RECEPCAO_PRODUTO, "
             "ID_ITEM_LOTE_DEVOLUCAO, ID_ITEM_PEDIDO_LOTE, ID_REQUISICAO_PRODUTO_ITEM) VALUES (:1, "
             ":2, "
             ":3, :4, :5, :6, :7, :8, :9, :10, :11, :12, :13, :14, :15)",
             {b.id, b.item, b.produto, b.pecas, b.peso, b.tara,
              QDateTime(b.impressa.date(), QTime(0, 0)), b.impressa, b.impressa.addDays(2),
              b.camara, b.certificado, b.recepcao, b.devolucao, b.pedidoLote, b.requisicao});
    }

    // A shipping list with one order invoiced on a day; returns the order-item
    // lot for a product.
    int shippingLot(int romaneio, int empresa, const QDate& faturamento, int produto)
    {
        // One id serves as order, order item and order-item lot. For example, list 50 with product
        // 1 gives 501, and list 51 with product 1 gives 511. The same list and product twice would
        // repeat the id.
        const int id = romaneio * 10 + produto;
        // The list row is inserted only when missing, so several products can share one list. The
        // list keeps the date and plate "ABC1234" of its first call.
        exec(
            "INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
            "PLACA_VEICULO) SELECT :r, :e, :d, 'ABC1234' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
            "NORVA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = :r)",
            {romaneio, empresa, faturamento});
        exec(
            "INSERT INTO NORVA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SEQUENCIAL_ROMANEIO, "
            "DATA_FATURAMENTO) VALUES (:p, :e, :r, :d)",
            {id, empresa, romaneio, faturamento});
        exec("INSERT INTO NORVA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
             "SEQUENCIAL_PRODUTO) VALUES (:i, :p, :s)",
             {id, id, produto});
        exec("INSERT INTO NORVA_VEN.ITEM_PEDIDO_LOTE (ID_ITEM_PEDIDO_LOTE, SEQUENCIAL_ITEM_PEDIDO) "
             "VALUES (:i, :i)",
             {id});
        return id;
    }

    // The entry note number is 5000 + id, so reception 1 appears as "NF 5001" in
    // DOCUMENTO_ENTRADA.
    void reception(int id)
    {
        exec("INSERT INTO NORVA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
             "NUMERO_NOTA_ENTRADA) VALUES (:i, 1, :n)",
             {id, 5000 + id});
        exec("INSERT INTO NORVA_VEN.ITEM_RECEPCAO_PRODUTO (ID_ITEM_RECEPCAO_PRODUTO, "
             "ID_RECEPCAO_PRODUTO) VALUES (:i, :i)",
             {id});
    }

    // The bulletin is 700 + id, so return 1 appears as "BO 701".
    void returnLot(int id)
    {
        exec("INSERT INTO NORVA_VEN.BOLETIM_OCORRENCIA_DEV_ITEM (ID_BOLETIM_OCORRENCIA_DEV_ITEM, "
             "ID_BOLETIM_OCORRENCIA_DEV) VALUES (:i, :b)",
             {id, 700 + id});
        exec("INSERT INTO NORVA_VEN.ITEM_LOTE_DEVOLUCAO (ID_ITEM_LOTE_DEVOLUCAO, "
             "ID_BOLETIM_OCORRENCIA_DEV_ITEM) VALUES (:i, :i)",
             {id});
    }

    // Creates the inventory only once per id, then keys its product and cancelled-box rows by the
    // box id. Setting the box's exit date is what the report reads as a write-off, which is ORDEM
    // 5 "Inventário".
    void writeOff(int box, int inventario, const QDateTime& when)
    {
        exec("INSERT INTO NORVA_PCP.INVENTARIO (ID_INVENTARIO, CODIGO_ALMOXARIFADO, "
             "DATA_INVENTARIO) "
             "SELECT :i, 10, :d FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM NORVA_PCP.INVENTARIO "
             "WHERE "
             "ID_INVENTARIO = :i)",
             {inventario, when});
        exec("INSERT INTO NORVA_PCP.INVENTARIO_PRODUTO (ID_INVENTARIO_PRODUTO, ID_INVENTARIO) "
             "VALUES "
             "(:b, :i)",
             {box, inventario});
        exec("INSERT INTO NORVA_PCP.INVENTARIO_CANCELADAS (ID_INVENTARIO_CANCELADAS, "
             "ID_INVENTARIO_PRODUTO, ID_LOTE_ENTRADA) VALUES (:b, :b, :b)",
             {box});
        exec("UPDATE NORVA_PCP.LOTE_ENTRADA SET DATA_MOVIMENTACAO_SAIDA = :d WHERE ID_LOTE_ENTRADA "
             "= "
             ":b",
             {when, box});
    }

    // The production order id is reprocessTable * 100, created once; for example, table 2 gives
    // order 200. The boning weighing row is keyed by the box id, has weight 1 and is dated when.
    // This is listed as consumption, ORDEM 5 "Ordem Produção".
    void consume(int box, int produto, int reprocessTable, const QDateTime& when)
    {
        exec(
            "INSERT INTO NORVA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) SELECT :o, :t "
            "FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM NORVA_PCP.ORDEM_PRODUCAO WHERE "
            "ID_ORDEM_PRODUCAO = :o)",
            {reprocessTable * 100, reprocessTable});
        exec("INSERT INTO NORVA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, "
             "SEQUENCIAL_PRODUTO, ID_LOTE_ENTRADA, DATA_MOVIMENTO, PESO) VALUES (:b, :o, :p, :b, "
             ":d, "
             "1)",
             {box, reprocessTable * 100, produto, when});
    }

    // All companies over March 2026, with a base date of 30/04/2026 and boxes without traceability
    // included. Tests change single fields from here.
    MovementFilters filters() const
    {
        MovementFilters f;
        f.empresa = 0;
        f.empresaTexto = QStringLiteral("<Todas>");
        f.dataInicial = QDate(2026, 3, 1);
        f.dataFinal = QDate(2026, 3, 31);
        f.dataBase = QDate(2026, 4, 30);
        f.semRastreabilidade = true;
        return f;
    }

    // Runs the report and requires its rows to equal the reference's before returning them as maps
    // from column name to value. Because each call makes a new run, repeated calls in one test do
    // not share state. When header is given, it receives the run's header texts.
    QList<Row> rows(const MovementFilters& f, HeaderTexts* header = nullptr)
    {
        MovementReportRun run;
        const HeaderTexts h = run.run(f);
        if (header)
            *header = h;
        // The same rows as the one-statement reference.
        const QString diff = test::csvDifference(test::referenceCsv(run, f), test::runCsv(run));
        EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
        QList<Row> out;
        MovementRows q = run.rows();
        EXPECT_EQ(q.columnCount(), 38);
        while (q.next()) {
            Row r;
            for (int i = 0; i < q.columnCount(); ++i)
                r.insert(q.columnName(i), q.value(i));
            out << r;
        }
        return out;
    }

    static double num(const Row& r, const char* column)
    {
        return r.value(QLatin1String(column)).toDouble();
    }
};

} // namespace

TEST_P(Plant, ResultColumnsInOrder)
{
    // One box suffices, because the test checks the result's columns and the stored text, not
    // values.
    item(1, 1, 1, kDay);
    box({1, 1, 1});
    MovementReportRun run;
    run.run(filters());
    const QStringList expected = {"ORDEM",
                                  "CODIGO_FAMILIA",
                                  "DESCRICAO",
                                  "DATA_ABATE",
                                  "CODIGO_PRODUTO",
                                  "DESCRICAO_PRODUTO",
                                  "RASTREABILIDADE",
                                  "CERTIFICADO_SANITARIO",
                                  "SIGLA",
                                  "DESCRICAO_CAMARA",
                                  "ORDEM_PRODUCAO_SAIDA_REP",
                                  "SEQUENCIAL_ROMANEIO",
                                  "GRUPO_DATA_PRODUCAO",
                                  "DATA_PRODUCAO",
                                  "DATA_IMPRESSA",
                                  "DOCUMENTO_ENTRADA",
                                  "DATA_MOVIMENTACAO",
                                  "PROCESSO_SAIDA",
                                  "DOCUMENTO_SAIDA",
                                  "DATA_RECEPCAO",
                                  "QTDE_PRODUCAO",
                                  "QTDE_PECAS_PRODUCAO",
                                  "PESO_LIQ_PRODUCAO",
                                  "PESO_BRUTO_PRODUCAO",
                                  "QTDE_RECEPCAO",
                                  "QTDE_PECAS_RECEPCAO",
                                  "PESO_LIQ_RECEPCAO",
                                  "PESO_BRUTO_RECEPCAO",
                                  "DATA_SAIDA",
                                  "QTDE_SAIDA",
                                  "QTDE_PECAS_SAIDA",
                                  "PESO_LIQ_SAIDA",
                                  "PESO_BRUTO_SAIDA",
                                  "QUEBRA_RASTREAB_PRODUCAO",
                                  "SDF_PESO_LIQUIDO",
                                  "SDF_PESO_BRUTO",
                                  "SDF_QUANTIDADE",
                                  "SDF_QUANTIDADE_PECAS"};
    QStringList names;
    for (int i = 0; i < run.rows().columnCount(); ++i)
        names << run.rows().columnName(i);
    EXPECT_EQ(names, expected);
    // The stored text holds the fifteen parameters and every block on.
    Query stored;
    // The stored text is checked on its own: its parameters sorted by name, and the conditional
    // blocks it contains.
    stored.setSqlText(storedMovementQuery());
    QStringList params = stored.paramNames();
    params.sort();
    EXPECT_EQ(params,
              (QStringList{"CODIGO_EMPRESA", "CODIGO_FAMILIA", "CODIGO_PAIS", "CODIGO_PRODUTO",
                           "DATA_BASE", "DATA_FINAL", "DATA_INICIAL", "ID_CAMARA", "ID_PRODUTO_MIX",
                           "LISTAR_SEM_RASTREABILIDADE", "QUEBRA_CAMARA", "QUEBRA_FAMILIA",
                           "QUEBRA_ROMANEIO", "SEQUENCIAL_ROMANEIO", "UTILIZA_MIX_PRODUTO"}));
    // Each conditional block must open and close on the same line, and the stored text must never
    // hold a block's "(R)" marker.
    for (const char* block : {"P_FILTRA_DATA", "P_FILTRA_DATA_BASE", "P_FILTRA_ROMANEIO",
                              "P_FILTRA_CAMARA", "P_ITENS_DO_PERIODO"}) {
        const QString s = QStringLiteral("/*%1(I)*/").arg(QLatin1String(block));
        const QString e = QStringLiteral("/*%1(F)*/").arg(QLatin1String(block));
        for (const QString& line : stored.sql()) {
            if (line.contains(s)) {
                EXPECT_TRUE(line.contains(e)) << "a block on one line: " << line.toStdString();
            }
        }
        EXPECT_FALSE(
            storedMovementQuery().contains(QStringLiteral("/*%1(R)").arg(QLatin1String(block))));
    }
}

TEST_P(Plant, AllFiltersZeroListsEveryMovementWithoutChambers)
{
    // Production, reprocessing entry, reception, return, write-off,
    // consumption, shipment and shipment of a returned box.
    item(1, 1, 1, kDay);
    item(2, 2, 1, kDay);
    item(3, 1, 2, kDay);
    // Item 4 has no production date. It carries the returned box 4, which is listed as a return
    // (ORDEM 3) and as a shipment of a returned box (ORDEM 4).
    item(4, 1, 2, QVariant());
    reception(1);
    returnLot(1);
    const int lot = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    const int lot2 = shippingLot(51, 1, QDate(2026, 3, 21), 2);
    box({1, 1, 1});
    box({2, 2, 1, 2, 10.5, 0.5, at(kDay, 9)});
    Box rec{3, 3, 2};
    rec.recepcao = 1;
    rec.impressa = at(kDay, 10);
    box(rec);
    Box dev{4, 4, 2};
    dev.devolucao = 1;
    dev.pedidoLote = lot2;
    dev.impressa = at(kDay, 11);
    box(dev);
    Box shipped{5, 1, 1};
    shipped.pedidoLote = lot;
    shipped.impressa = at(kDay, 12);
    box(shipped);
    box({6, 1, 1, 2, 10.5, 0.5, at(kDay, 13)});
    writeOff(6, 1, at(QDate(2026, 3, 25), 18));
    box({7, 1, 1, 2, 10.5, 0.5, at(kDay, 14)});
    consume(7, 1, 2, at(QDate(2026, 3, 26), 10));
    // Outside the period, and a requisitioned box: never listed.
    box({8, 1, 1, 2, 10.5, 0.5, at(QDate(2026, 2, 27), 8)});
    Box req{9, 1, 1};
    req.requisicao = 1;
    req.impressa = at(kDay, 15);
    box(req);

    const QList<Row> r = rows(filters());
    QMap<QString, int> kinds;
    for (const Row& row : r) {
        // Without the chamber break, no row may carry a chamber description.
        EXPECT_FALSE(row.value("DESCRICAO_CAMARA").isValid() &&
                     !row.value("DESCRICAO_CAMARA").isNull());
        // The key is ORDEM, PROCESSO_SAIDA and DOCUMENTO_ENTRADA joined by spaces. An empty
        // process gives a double space, as in "1  OP 2".
        const QString key = QStringLiteral("%1 %2 %3")
                                .arg(row.value("ORDEM").toInt())
                                .arg(row.value("PROCESSO_SAIDA").toString(),
                                     row.value("DOCUMENTO_ENTRADA").toString());
        kinds[key] += 1;
    }
    const QMap<QString, int> expected = {
        {"1  ", 4},               // production of boxes 1, 5, 6, 7
        {"1  OP 2", 1},           // reprocessing entry
        {"1  NF 5001", 1},        // reception
        {"3  BO 701", 1},         // return
        {"2 Romaneio ", 1},       // shipment
        {"4 Romaneio ", 1},       // shipment of a returned box
        {"5 Inventário ", 1},     // write-off
        {"5 Ordem Produção ", 1}, // consumption
    };
    EXPECT_EQ(kinds, expected);
}

TEST_P(Plant, ChamberFilterOnlyWithChamberBreak)
{
    item(1, 1, 1, kDay);
    box({1, 1, 1});
    Box other{2, 1, 1};
    other.camara = 12;
    other.impressa = at(kDay, 9);
    box(other);
    Box none{3, 1, 1};
    none.camara = QVariant();
    none.impressa = at(kDay, 10);
    box(none);
    MovementFilters f = filters();
    // f.camara is the chamber number. Number 2 is ID 12, which only box 2 has.
    f.camara = 2; // ID 12, but without the break the query ignores it
    EXPECT_EQ(rows(f).size(), 3);
    f.quebraCamara = true;
    const QList<Row> r = rows(f);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("DESCRICAO_CAMARA").toString(), QStringLiteral("2 - Câmara B"));
    f.camara = 0;
    QStringList chambers;
    // With the break and no chamber number, all three boxes are listed. The box without a chamber
    // shows " - NÃO ENDEREÇADO".
    for (const Row& row : rows(f))
        chambers << row.value("DESCRICAO_CAMARA").toString();
    chambers.sort();
    EXPECT_EQ(chambers, (QStringList{" - NÃO ENDEREÇADO", "1 - Câmara A", "2 - Câmara B"}));
    // An unknown chamber number ends the run with an error.
    f.camara = 9;
    EXPECT_THROW(rows(f), DatabaseError);
}

// Item 2 has no box, so only product 1's production row appears.
TEST_P(Plant, ItemWithoutBoxesGivesNoRow)
{
    item(1, 1, 1, kDay);
    item(2, 1, 2, kDay);
    box({1, 1, 1});
    const QList<Row> r = rows(filters());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("CODIGO_PRODUTO").toString(), QStringLiteral("0000000100"));
}

TEST_P(Plant, RunningBalanceAfterProductionAndShipment)
{
    item(1, 1, 1, kDay);
    const int lot = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    for (int b = 1; b <= 10; ++b) {
        // Each box has 3 pieces, 12.25 net and 0.75 tare, and the first four go on list 50.
        // Production: 10 boxes, 30 pieces, 122.5 net and 10 × 13.0 = 130 gross. After shipping 4,
        // the balance is 6 boxes, 18 pieces and 6 × 12.25 = 73.5 net, and the exit date is the
        // invoicing day, 20/03.
        Box x{b, 1, 1, 3, 12.25, 0.75};
        if (b <= 4)
            x.pedidoLote = lot;
        box(x);
    }
    const QList<Row> r = rows(filters());
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(num(r[0], "QTDE_PRODUCAO"), 10);
    EXPECT_EQ(num(r[0], "SDF_QUANTIDADE"), 10);
    EXPECT_EQ(num(r[0], "SDF_QUANTIDADE_PECAS"), 30);
    EXPECT_NEAR(num(r[0], "SDF_PESO_LIQUIDO"), 122.5, 1e-9);
    EXPECT_NEAR(num(r[0], "SDF_PESO_BRUTO"), 130.0, 1e-9);
    EXPECT_EQ(num(r[1], "QTDE_SAIDA"), 4);
    EXPECT_EQ(num(r[1], "SDF_QUANTIDADE"), 6);
    EXPECT_EQ(num(r[1], "SDF_QUANTIDADE_PECAS"), 18);
    EXPECT_NEAR(num(r[1], "SDF_PESO_LIQUIDO"), 73.5, 1e-9);
    EXPECT_EQ(r[1].value("DATA_SAIDA").toDateTime().date(), QDate(2026, 3, 20));
    EXPECT_EQ(r[1].value("DOCUMENTO_SAIDA").toInt(),
              0); // no shipping-list number without the break
}

// A box without tare, pieces or weight gives 0 in the sums, never an empty
// value; the gross weight of a box without tare is 0, as in its balances.
TEST_P(Plant, MissingWeightTareOrPiecesCountAsZero)
{
    item(1, 1, 1, kDay);
    box({1, 1, 1});
    box({2, 1, 1, 2, 10.5, 0.5, at(kDay, 9)});
    // Box 1 loses its tare. Its gross weight then reads 0 rather than its 10.5 net.
    exec("UPDATE NORVA_PCP.LOTE_ENTRADA SET TARA_TOTAL = NULL WHERE ID_LOTE_ENTRADA = 1");
    // Box 2 loses its pieces and weight. It still counts as one box, with 0 pieces and 0 weights.
    exec("UPDATE NORVA_PCP.LOTE_ENTRADA SET QUANTIDADE = NULL, PESO = NULL WHERE "
         "ID_LOTE_ENTRADA = 2");
    const QList<Row> r = rows(filters());
    ASSERT_EQ(r.size(), 2);
    for (const char* column :
         {"QTDE_PRODUCAO", "QTDE_PECAS_PRODUCAO", "PESO_LIQ_PRODUCAO", "PESO_BRUTO_PRODUCAO",
          "QTDE_RECEPCAO", "PESO_BRUTO_SAIDA", "SDF_PESO_BRUTO", "SDF_QUANTIDADE_PECAS"})
        for (const Row& row : r)
            EXPECT_TRUE(row.value(QLatin1String(column)).isValid()) << column;
    EXPECT_EQ(num(r[0], "PESO_BRUTO_PRODUCAO"), 0);
    EXPECT_EQ(num(r[0], "PESO_LIQ_PRODUCAO"), 10.5);
    EXPECT_EQ(num(r[1], "QTDE_PECAS_PRODUCAO"), 0);
    EXPECT_EQ(num(r[1], "PESO_LIQ_PRODUCAO"), 0);
    EXPECT_EQ(num(r[1], "PESO_BRUTO_PRODUCAO"), 0);
    EXPECT_EQ(num(r[1], "QTDE_PRODUCAO"), 1);
}

TEST_P(Plant, ShippingListBreakKeepsListsApart)
{
    item(1, 1, 1, kDay);
    // Two lists on the same day for the same product give lot ids 501 and 511. Only the
    // shipping-list layout can tell their exits apart.
    const int a = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    const int b = shippingLot(51, 1, QDate(2026, 3, 20), 1);
    Box x{1, 1, 1};
    x.pedidoLote = a;
    box(x);
    Box y{2, 1, 1};
    y.pedidoLote = b;
    box(y);
    MovementFilters f = filters();
    auto exits = [&](const MovementFilters& flt) {
        QList<Row> out;
        for (const Row& row : rows(flt))
            if (row.value("ORDEM").toInt() == 2)
                out << row;
        return out;
    };
    // Without the layout, both exits merge into one ORDEM 2 row of 2 boxes.
    QList<Row> merged = exits(f);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(num(merged[0], "QTDE_SAIDA"), 2);
    f.layoutRomaneio = true;
    // With the layout, the exits are one row per list, in list order, and DOCUMENTO_SAIDA carries
    // the list number.
    QList<Row> apart = exits(f);
    ASSERT_EQ(apart.size(), 2);
    EXPECT_EQ(apart[0].value("SEQUENCIAL_ROMANEIO").toString(), QStringLiteral("50"));
    EXPECT_EQ(apart[1].value("SEQUENCIAL_ROMANEIO").toString(), QStringLiteral("51"));
    EXPECT_EQ(apart[1].value("DOCUMENTO_SAIDA").toInt(), 51);
    // A number left in the shipping-list field restricts exits only.
    f.romaneio = 51;
    // Romaneio 51 drops list 50's exit, while the production row of both boxes stays as one row.
    const QList<Row> r = rows(f);
    int productions = 0;
    QStringList lists;
    for (const Row& row : r) {
        productions += row.value("ORDEM").toInt() == 1;
        if (row.value("ORDEM").toInt() == 2)
            lists << row.value("SEQUENCIAL_ROMANEIO").toString();
    }
    EXPECT_EQ(productions, 1);
    EXPECT_EQ(lists, QStringList{QStringLiteral("51")});
}

TEST_P(Plant, MixFilterAndItsExceptions)
{
    // Product 2 is outside mix 1.
    item(1, 1, 2, kDay);       // production, item with a date
    item(2, 1, 2, kDay);       // reception, item with a date
    item(3, 1, 2, QVariant()); // reception, item without a date
    item(4, 1, 2, QVariant()); // consumption, item without a date
    item(5, 1, 2, kDay);       // consumption, item with a date
    item(6, 1, 2, kDay);       // write-off
    reception(1);
    reception(2);
    box({1, 1, 2});
    Box r1{2, 2, 2};
    r1.recepcao = 1;
    r1.impressa = at(kDay, 9);
    box(r1);
    Box r2{3, 3, 2};
    r2.recepcao = 2;
    r2.impressa = at(kDay, 10);
    box(r2);
    box({4, 4, 2, 2, 10.5, 0.5, at(kDay, 11)});
    consume(4, 2, 2, at(QDate(2026, 3, 26), 10));
    box({5, 5, 2, 2, 10.5, 0.5, at(kDay, 12)});
    consume(5, 2, 2, at(QDate(2026, 3, 26), 11));
    box({6, 6, 2, 2, 10.5, 0.5, at(kDay, 13)});
    writeOff(6, 1, at(QDate(2026, 3, 25), 18));

    MovementFilters f = filters();
    f.mixProduto = true;
    f.mix = 1;
    QStringList listed;
    // Each row becomes ORDEM, entry document and print hour joined by slashes; for example, the
    // reception of box 2 gives "1/NF 5001/09".
    for (const Row& row : rows(f))
        listed << QStringLiteral("%1/%2/%3")
                      .arg(row.value("ORDEM").toInt())
                      .arg(row.value("DOCUMENTO_ENTRADA").toString(),
                           row.value("DATA_IMPRESSA").toDateTime().toString("HH"));
    listed.sort();
    // Reception of the item with a date (09), write-off (13) and consumption
    // of the item without a date (11) stay; the rest is outside the mix.
    EXPECT_EQ(listed, (QStringList{"1/NF 5001/09", "5//11", "5//13"}));
    f.mixProduto = false;
    // Without the mix, all rows are listed: entries of boxes 1 to 6, plus the two consumptions and
    // the write-off.
    EXPECT_EQ(rows(f).size(), 9); // six entries and three exits
}

TEST_P(Plant, ReturnedBoxShippedFromItemWithoutProductionDate)
{
    // The item has no production date. The returned box that is shipped must still be listed as
    // the shipment of a returned box, ORDEM 4, and only once.
    item(1, 1, 1, QVariant());
    returnLot(1);
    const int lot = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    Box b{1, 1, 1};
    b.devolucao = 1;
    b.pedidoLote = lot;
    box(b);
    int shipments = 0;
    for (const Row& row : rows(filters())) {
        if (row.value("PROCESSO_SAIDA").toString() == u"Romaneio") {
            ++shipments;
            EXPECT_EQ(row.value("ORDEM").toInt(), 4);
        }
    }
    EXPECT_EQ(shipments, 1);
}

TEST_P(Plant, ShippingListFilterTakesItsDatesAndBoxes)
{
    item(1, 1, 1, kDay);
    item(2, 1, 2, kDay);
    const int lot = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    // List 60 holds only a lot of product 2 and no box. Filtering on it must give no rows.
    shippingLot(60, 1, QDate(2026, 3, 20), 2); // a list without boxes
    Box in{1, 1, 1};
    in.pedidoLote = lot;
    box(in);
    box({2, 1, 1, 2, 10.5, 0.5, at(kDay, 9)}); // not on the list
    MovementFilters f = filters();
    f.filtraRomaneio = true;
    f.romaneio = 50;
    f.romaneioTexto = QStringLiteral("20/03/2026 - ABC1234");
    // The date edits are ignored.
    f.dataInicial = QDate(2020, 1, 1);
    f.dataFinal = QDate(2020, 1, 2);
    f.dataBase = QDate(2020, 1, 3);
    HeaderTexts h;
    const QList<Row> r = rows(f, &h);
    // Only box 1 is on list 50, so its production and shipment both carry its 08:00 print time.
    // Box 2, printed at 09:00, is left out.
    ASSERT_EQ(r.size(), 2); // its production and its shipment
    for (const Row& row : r)
        EXPECT_EQ(row.value("DATA_IMPRESSA").toDateTime(), at(kDay, 8));
    EXPECT_EQ(h.periodoCaption, QStringLiteral("Romaneio:"));
    EXPECT_EQ(h.periodoValue, f.romaneioTexto);
    EXPECT_FALSE(h.dataBaseVisible);
    // Key 1 holds the lots of the list after the run.
    Query q;
    q.setSqlText(QStringLiteral("SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1"));
    q.open();
    ASSERT_FALSE(q.eof());
    // The clause table's key 1 keeps the lots of the list after the run. Here the only entry is
    // box 1's id.
    EXPECT_EQ(q.field(0).asInteger(), 1);

    f.romaneio = 60;
    EXPECT_TRUE(rows(f).isEmpty());
    // Another product on the product field: no lot of the list.
    f.romaneio = 50;
    // Code 200 is product 2, which has no box on list 50, so the run lists nothing.
    f.produto = QStringLiteral("200");
    EXPECT_TRUE(rows(f).isEmpty());
}

// The company's printed form of a traceability code applies to the plant's
// production and to shipments; reprocessing entries, receptions and other
// companies keep the code as it is. With the shipping-list filter too.
TEST_P(Plant, TraceabilityCodesInTheCompanysPrintedForm)
{
    // Company 1's pattern takes two letters and then digits, and the format joins them with a
    // hyphen, so "BR123" prints as "BR-123". Only item 1 (table 1, company 1, production) and its
    // shipment take this form. Item 2 is on reprocessing table 2, item 3 is received, and item 4
    // is on company 2's table 3.
    exec("INSERT INTO NORVA_PCP.PARAMETRO_RASTREABILIDADE (CODIGO_EMPRESA, PADRAO, FORMATO) "
         "VALUES (1, '^([A-Z]{2})([0-9]+)$', '\\1-\\2')");
    item(1, 1, 1, kDay, QStringLiteral("BR123"));
    item(2, 2, 1, kDay, QStringLiteral("BR456"));
    item(3, 1, 2, kDay, QStringLiteral("BR789"));
    item(4, 3, 2, kDay, QStringLiteral("BR999"));
    const int lot = shippingLot(50, 1, QDate(2026, 3, 20), 1);
    Box shipped{1, 1, 1};
    shipped.pedidoLote = lot;
    box(shipped);
    box({2, 2, 1});
    reception(3);
    Box received{3, 3, 2};
    received.recepcao = 3;
    box(received);
    box({4, 4, 2});

    QMap<QString, QStringList> codes; // movement -> codes
    for (const Row& r : rows(filters())) {
        // The key is the exit process, the entry document, a slash and ORDEM; for example, "OP
        // 2/1" for the reprocessing entry and "Romaneio/2" for the shipment.
        const QString movement = r.value("PROCESSO_SAIDA").toString() +
                                 r.value("DOCUMENTO_ENTRADA").toString() + u'/' +
                                 QString::number(num(r, "ORDEM"));
        codes[movement] << r.value("RASTREABILIDADE").toString();
    }
    const QMap<QString, QStringList> expected{
        {QStringLiteral("/1"), {QStringLiteral("BR-123"), QStringLiteral("BR999")}},
        {QStringLiteral("OP 2/1"), {QStringLiteral("BR456")}},
        {QStringLiteral("NF 5003/1"), {QStringLiteral("BR789")}},
        {QStringLiteral("Romaneio/2"), {QStringLiteral("BR-123")}},
    };
    EXPECT_EQ(codes, expected);

    MovementFilters f = filters();
    f.filtraRomaneio = true;
    f.romaneio = 50;
    // With the list filter, every row belongs to box 1 and shows the formatted code.
    for (const Row& r : rows(f))
        EXPECT_EQ(r.value("RASTREABILIDADE").toString(), QStringLiteral("BR-123"));
}

TEST_P(Plant, DateLikeAndEmptyTraceabilityCodes)
{
    // A code that looks like a date stays the text it is, with the session's
    // date format set; a code stored as '' is no code on either backend.
    exec("BEGIN NORVA.SET_NLS_PARAMETERS; END;");
    item(1, 1, 1, kDay, QStringLiteral("2026-01-05 10:00:00"));
    item(2, 1, 2, kDay, QStringLiteral("EMPTY"));
    // rtrim(' ') stores an empty text on item 2 in place of "EMPTY". With traceability required,
    // this item must give no row.
    exec("UPDATE NORVA_PCP.ITEM_TABELA_PCP SET RASTREABILIDADE = rtrim(' ') "
         "WHERE ID_ITEM_TABELA_PCP = 2");
    box({1, 1, 1});
    box({2, 2, 2});
    MovementFilters f = filters();
    f.semRastreabilidade = false;
    const QList<Row> listed = rows(f);
    ASSERT_FALSE(listed.isEmpty());
    for (const Row& r : listed) {
        const QVariant code = r.value("RASTREABILIDADE");
        // On the embedded backend, every listed row must carry the date-like code. On the server,
        // rows whose code reads NULL are skipped by this check.
        if (GetParam() == norva::db::BackendKind::Sqlite || !code.isNull()) {
            // The grouped column has no declared type on the embedded backend
            // and may read as a date; its text is the code's.
            EXPECT_EQ(csvValue(code), QStringLiteral("2026-01-05 10:00:00"));
            // The traceability break joins the code and the box's certificate, "C1", so its text
            // starts with both.
            EXPECT_TRUE(r.value("QUEBRA_RASTREAB_PRODUCAO")
                            .toString()
                            .startsWith(QStringLiteral("2026-01-05 10:00:00C1")))
                << r.value("QUEBRA_RASTREAB_PRODUCAO").toString().toStdString();
        }
    }
}

TEST_P(Plant, ShippingListFilterWithoutNumberWarnsAndAborts)
{
    // Key 1 is pre-filled so the test can show the aborted run empties it.
    LimpaClausulaIn(1);
    InsereClausulaIn(1, 99.0);
    MovementReportRun run;
    QStringList warnings;
    run.setWarning([&](const QString& w) { warnings << w; });
    MovementFilters f = filters();
    f.filtraRomaneio = true;
    f.romaneio = 0;
    // A list filter with number 0 warns once and aborts before any read. The report query stays
    // closed, its text is left as the report's base text, and key 1 ends empty.
    EXPECT_THROW(run.run(f), Abort);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Informe um Romaneio!")});
    EXPECT_FALSE(run.Q_Relatorio().isActive());
    EXPECT_EQ(run.Q_Relatorio().sqlText(), run.vSqlRelatorio());
    Query q;
    q.setSqlText(QStringLiteral("SELECT count(*) FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 0);
}

TEST_P(Plant, HeaderTextsAndRepeatedRuns)
{
    item(1, 1, 1, kDay);
    // Item 2 is on table 3, which belongs to company 2. The company filter can then keep exactly
    // one of the two rows.
    item(2, 3, 1, kDay);
    box({1, 1, 1});
    box({2, 2, 1, 2, 10.5, 0.5, at(kDay, 9)});
    MovementFilters f = filters();
    HeaderTexts h;
    MovementReportRun run;
    h = run.run(f);
    // The company header joins the code and the text, and the period uses dd/MM/yyyy. The product
    // code is bound as text, and "all companies" as 0.
    EXPECT_EQ(h.empresaValue, QStringLiteral("0 - <Todas>"));
    EXPECT_EQ(h.periodoCaption, QStringLiteral("Data Produção:"));
    EXPECT_EQ(h.periodoValue, QStringLiteral("01/03/2026 a 31/03/2026"));
    EXPECT_EQ(h.dataBaseValue, QStringLiteral("30/04/2026"));
    EXPECT_TRUE(h.dataBaseVisible);
    EXPECT_EQ(run.Q_Relatorio().paramByName(QStringLiteral("CODIGO_PRODUTO")).value().typeId(),
              QMetaType::QString);
    EXPECT_EQ(run.Q_Relatorio().paramByName(QStringLiteral("CODIGO_EMPRESA")).value().toInt(), 0);
    const qint64 first = run.rowCount();
    // A second run with the same filters on the same object must give the same 2 rows.
    run.run(f);
    EXPECT_EQ(run.rowCount(), first);
    EXPECT_EQ(first, 2);
    // One company.
    f.empresa = 2;
    f.empresaTexto = QStringLiteral("( 02) Frigo Dois");
    h = run.run(f);
    EXPECT_EQ(h.empresaValue, QStringLiteral("2 - ( 02) Frigo Dois"));
    EXPECT_EQ(run.rowCount(), 1);
    // The family break off reports family 0.
    f.quebraFamilia = false;
    h = run.run(f);
    EXPECT_FALSE(h.familyBandsVisible);
    MovementRows r = run.rows();
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(MovementColumn::CODIGO_FAMILIA).toInt(), 0);
}

TEST_P(Plant, CompanyListShowsPermittedCompaniesAndAll)
{
    // The list holds the permitted companies as "( 0N) name" and ends with "0=<Todas>".
    const QList<Empresa> list = empresas();
    QStringList texts;
    for (const Empresa& e : list)
        texts << QStringLiteral("%1=%2").arg(e.codigo).arg(e.razaoSocial);
    EXPECT_EQ(texts, (QStringList{"1=( 01) Frigo Um", "2=( 02) Frigo Dois", "0=<Todas>"}));
    shippingLot(50, 1, QDate(2026, 3, 20), 1);
    // Company 0 matches a list of any company. A list of another company, or an unknown list,
    // gives an empty description.
    EXPECT_FALSE(descricaoRomaneio(50, 1).isEmpty());
    EXPECT_FALSE(descricaoRomaneio(50, 0).isEmpty());
    EXPECT_TRUE(descricaoRomaneio(50, 2).isEmpty());
    EXPECT_TRUE(descricaoRomaneio(51, 0).isEmpty());
}

TEST_P(Plant, ShippingListDescriptionIsItsDayAndPlate)
{
    // The day without its time of day, whatever the backend's date style.
    shippingLot(50, 1, QDate(2026, 3, 20), 1);
    // The list's date has a time of day, which the description must drop.
    exec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
         "PLACA_VEICULO) VALUES (:r, :e, :d, :p)",
         {60, 1, QDateTime(QDate(2026, 12, 15), QTime(14, 0)), QStringLiteral("NMK7814")});
    // Both the last second of the day and a NULL plate are covered. The plate's absence leaves the
    // text ending in "- ".
    exec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
         "PLACA_VEICULO) VALUES (:r, :e, :d, :p)",
         {61, 2, QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59)), QVariant()});
    struct Case
    {
        qint64 romaneio;
        qint64 empresa;
        const char* text;
    };
    const Case cases[] = {
        {50, 1, "20/03/2026 - ABC1234"}, {60, 1, "15/12/2026 - NMK7814"},
        {60, 0, "15/12/2026 - NMK7814"}, {60, 2, ""},
        {61, 0, "05/01/2026 - "},        {62, 0, ""},
    };
    // The server's date style of the session changes nothing.
    const QStringList styles =
        isPostgres() ? QStringList{QStringLiteral("ISO, DMY"), QStringLiteral("SQL, MDY"),
                                   QStringLiteral("SQL, DMY"), QStringLiteral("German")}
                     : QStringList{QString()};
    // On the embedded backend, the single empty style skips the SET, so the cases run once.
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        if (!style.isEmpty())
            exec(("SET DateStyle TO '" + style.toStdString() + "'").c_str());
        for (const Case& c : cases)
            EXPECT_EQ(descricaoRomaneio(c.romaneio, c.empresa), QString::fromUtf8(c.text))
                << c.romaneio << " " << c.empresa;
    }
}

// Instantiates every Plant test on both backends, which GetParam() then reports.
NORVA_BOTH_BACKENDS(Plant);
