// The run's rows equal those of the one-statement reference, on generated
// plants on both backends, for a table of filter combinations.

#include "demogenerator.h"
#include "errors.h"
#include "movementreport.h"
#include "query.h"
#include "reference.h"
#include "testsupport.h"

using namespace norva;
using namespace norva::report;

namespace {

qint64 scalar(const char* sql)
{
    db::Query q;
    q.setSqlText(QString::fromUtf8(sql));
    q.open();
    return q.eof() ? 0 : q.field(0).asInteger();
}

struct Case
{
    const char* name;
    MovementFilters filters;
};

// Every filter on and off, the breaks, the shipping-list layout and filter,
// without traceability, a mix, a destination, a chamber, and some together.
QList<Case> combinations()
{
    MovementFilters base;
    base.empresaTexto = QStringLiteral("<Todas>");
    base.dataInicial = QDate(2026, 1, 1);
    base.dataFinal = QDate(2026, 6, 30);
    base.dataBase = QDate(2026, 6, 30);
    const qint64 familia = scalar("SELECT MIN(F.CODIGO_FAMILIA) FROM NORVA_PCP.FAMILIA F");
    const qint64 produto = scalar(
        "SELECT MIN(P.CODIGO_PRODUTO) FROM NORVA_VEN.PRODUTO P JOIN NORVA_PCP.LOTE_ENTRADA LE ON "
        "LE.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO");
    const qint64 mix = scalar("SELECT MIN(ID_PRODUTO_MIX) FROM NORVA_VEN.PRODUTO_MIX");
    const qint64 pais = scalar("SELECT MAX(PA.CODIGO_PAIS) FROM NORVA_FIS.PAIS PA JOIN "
                               "NORVA_VEN.ORDEM_VENDA OV ON OV.PAIS_DESTINO = PA.ID_PAIS");
    const qint64 camara = scalar("SELECT MIN(NUMERO_CAMARA) FROM NORVA_MAT.CAMARA");
    const qint64 romaneio = scalar(
        "SELECT MAX(PE.SEQUENCIAL_ROMANEIO) FROM NORVA_VEN.PEDIDO PE WHERE PE.DATA_FATURAMENTO "
        "BETWEEN TO_DATE('2026-03-01', 'YYYY-MM-DD') AND TO_DATE('2026-06-30', 'YYYY-MM-DD')");
    const qint64 empresa = scalar("SELECT MIN(CODIGO_EMPRESA) FROM NORVA_FIS.EMPRESA");
    EXPECT_NE(romaneio, 0);

    QList<Case> list;
    auto add = [&](const char* name, auto change) {
        MovementFilters f = base;
        change(f);
        list << Case{name, f};
    };
    add("all filters off", [](MovementFilters&) {});
    add("company", [&](MovementFilters& f) { f.empresa = empresa; });
    add("family", [&](MovementFilters& f) { f.familia = familia; });
    add("product", [&](MovementFilters& f) { f.produto = QString::number(produto); });
    add("mix", [&](MovementFilters& f) {
        f.mixProduto = true;
        f.mix = mix;
    });
    add("any mix", [](MovementFilters& f) { f.mixProduto = true; });
    add("destination", [&](MovementFilters& f) { f.destino = pais; });
    add("shipping list number", [&](MovementFilters& f) { f.romaneio = romaneio; });
    add("without traceability", [](MovementFilters& f) { f.semRastreabilidade = true; });
    add("no family break", [](MovementFilters& f) { f.quebraFamilia = false; });
    add("chamber break", [](MovementFilters& f) { f.quebraCamara = true; });
    add("chamber", [&](MovementFilters& f) {
        f.quebraCamara = true;
        f.camara = camara;
    });
    add("chamber ignored without break", [&](MovementFilters& f) { f.camara = camara; });
    add("shipping-list layout", [](MovementFilters& f) { f.layoutRomaneio = true; });
    add("shipping-list filter", [&](MovementFilters& f) {
        f.filtraRomaneio = true;
        f.romaneio = romaneio;
    });
    add("shipping-list filter and layout", [&](MovementFilters& f) {
        f.filtraRomaneio = true;
        f.layoutRomaneio = true;
        f.romaneio = romaneio;
        f.quebraCamara = true;
    });
    // A short period finds write-offs and consumption through its boxes.
    add("a month", [](MovementFilters& f) { f.dataInicial = QDate(2026, 6, 1); });
    add("a month with a mix of filters", [&](MovementFilters& f) {
        f.dataInicial = QDate(2026, 4, 1);
        f.empresa = empresa;
        f.quebraCamara = true;
        f.semRastreabilidade = true;
        f.mixProduto = true;
    });
    add("a mix of filters", [&](MovementFilters& f) {
        f.empresa = empresa;
        f.quebraCamara = true;
        f.semRastreabilidade = true;
        f.layoutRomaneio = true;
        f.quebraFamilia = false;
        f.mixProduto = true;
        f.dataBase = QDate(2026, 5, 15);
    });
    return list;
}

// Opens the database at server and generates a plant of 2,000 boxes in it.
void generatePlant(db::Database& d, const QString& server, int seed)
{
    d.setParams({QStringLiteral("SERVER NAME=") + server});
    d.open();
    demo::Options o;
    o.boxes = 2000;
    o.seed = seed;
    o.endDate = QDate(2026, 6, 30);
    demo::generate(d.connection(), o);
}

// Runs the report with f and expects the reference's rows; gives the count.
qint64 expectReferenceRows(MovementReportRun& run, const MovementFilters& f, const char* name)
{
    run.run(f);
    const QString diff = test::csvDifference(test::referenceCsv(run, f), test::runCsv(run));
    EXPECT_TRUE(diff.isEmpty()) << name << ": " << diff.toStdString();
    return run.rowCount();
}

void checkPlant(const QString& server)
{
    db::Database d;
    generatePlant(d, server, 7);
    MovementReportRun run;
    qint64 listed = 0;
    for (const Case& c : combinations())
        listed += expectReferenceRows(run, c.filters, c.name);
    EXPECT_GT(listed, 1000);
    // With the session's date format (dd/mm/yyyy in joined texts) too.
    db::Query nls(&d);
    nls.setSqlText(QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
    nls.execSql();
    expectReferenceRows(run, combinations().front().filters, "date format");
}

// Items, tables and products at the edges of what the boxes' movements take
// from their item and product: no production date, a reprocessing or unknown
// operation, no company, no or an empty traceability code, a product without
// a line. The run settles these per item and product; the reference tests
// them per box.
void checkEdgeItems(const QString& server)
{
    db::Database d;
    generatePlant(d, server, 11);
    for (const char* sql : {
             "UPDATE NORVA_PCP.ITEM_TABELA_PCP SET DATA_PRODUCAO = NULL "
             "WHERE MOD(ID_ITEM_TABELA_PCP, 3) = 0",
             "UPDATE NORVA_PCP.TABELA_PCP SET OPERACAO = NULL WHERE MOD(ID_TABELA_PCP, 5) = 0",
             "UPDATE NORVA_PCP.TABELA_PCP SET OPERACAO = 'R' WHERE MOD(ID_TABELA_PCP, 5) = 1",
             "UPDATE NORVA_PCP.TABELA_PCP SET CODIGO_EMPRESA = NULL WHERE MOD(ID_TABELA_PCP, 7) = "
             "0",
             "UPDATE NORVA_PCP.ITEM_TABELA_PCP SET RASTREABILIDADE = NULL "
             "WHERE MOD(ID_ITEM_TABELA_PCP, 11) = 0",
             "UPDATE NORVA_PCP.ITEM_TABELA_PCP SET RASTREABILIDADE = '' "
             "WHERE MOD(ID_ITEM_TABELA_PCP, 13) = 0",
             "UPDATE NORVA_VEN.PRODUTO SET SEQUENCIAL_LINHA = NULL WHERE MOD(SEQUENCIAL_PRODUTO, "
             "4) = 0",
         }) {
        db::Query q(&d);
        q.setSqlText(QString::fromUtf8(sql));
        q.execSql();
    }
    // The plant has shipped returned boxes and reprocessing entries to settle.
    EXPECT_GT(
        scalar(
            "SELECT COUNT(*) FROM NORVA_PCP.LOTE_ENTRADA LE "
            "WHERE LE.ID_ITEM_LOTE_DEVOLUCAO IS NOT NULL AND LE.ID_ITEM_PEDIDO_LOTE IS NOT NULL"),
        0);
    const qint64 empresa = scalar("SELECT MIN(CODIGO_EMPRESA) FROM NORVA_FIS.EMPRESA");
    const qint64 produto = scalar(
        "SELECT MAX(P.CODIGO_PRODUTO) FROM NORVA_VEN.PRODUTO P JOIN NORVA_PCP.LOTE_ENTRADA LE ON "
        "LE.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO");
    MovementReportRun run;
    MovementFilters base;
    base.empresaTexto = QStringLiteral("<Todas>");
    base.dataInicial = QDate(2025, 7, 1);
    base.dataFinal = QDate(2026, 6, 30);
    base.dataBase = QDate(2026, 6, 30);
    const qint64 familia = scalar("SELECT MAX(F.CODIGO_FAMILIA) FROM NORVA_PCP.FAMILIA F");
    const qint64 mix = scalar("SELECT MIN(ID_PRODUTO_MIX) FROM NORVA_VEN.PRODUTO_MIX");
    for (int variant = 0; variant < 9; ++variant) {
        MovementFilters f = base;
        f.semRastreabilidade = variant % 2 == 1;
        if (variant >= 2 && variant < 4) {
            f.empresa = empresa;
            f.dataInicial = QDate(2026, 5, 1);
        }
        if (variant == 4 || variant == 5)
            f.produto = QString::number(produto);
        if (variant == 6)
            f.familia = familia;
        if (variant >= 7) {
            // The mix, which items with (receptions, returns) or without
            // (consumption) a production date escape.
            f.mixProduto = true;
            f.mix = variant == 7 ? mix : 0;
        }
        const std::string name = "variant " + std::to_string(variant);
        EXPECT_GT(expectReferenceRows(run, f, name.c_str()), 0);
    }
}

// Every filter off over the plant's year.
MovementFilters yearFilters()
{
    MovementFilters f;
    f.empresaTexto = QStringLiteral("<Todas>");
    f.dataInicial = QDate(2025, 7, 1);
    f.dataFinal = QDate(2026, 6, 30);
    f.dataBase = QDate(2026, 6, 30);
    return f;
}

// The run ends with the server's error of SQLSTATE code and keeps no rows.
void expectRunFails(MovementReportRun& run, const MovementFilters& f, const char* code)
{
    try {
        run.run(f);
        ADD_FAILURE() << "the run finished with " << run.rowCount() << " rows";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.code(), QLatin1String(code)) << e.message().toStdString();
    }
    EXPECT_EQ(run.rowCount(), 0);
}

} // namespace

TEST(MovementEquivalence, EdgeItemsOnSqlite)
{
    test::SqliteFolder lite;
    checkEdgeItems(lite.path());
}

TEST(MovementEquivalence, EdgeItemsOnPostgres)
{
    test::PgDatabase pg;
    checkEdgeItems(pg.uri());
}

// Every value of every row, numbers to their last bit.
QString exactRows(MovementReportRun& run)
{
    QString out;
    MovementRows r = run.rows();
    while (r.next()) {
        for (int c = 0; c < r.columnCount(); ++c) {
            const QVariant v = r.value(c);
            out += v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                   : v.toString();
            out += u'|';
        }
        out += u'\n';
    }
    return out;
}

// A long period read on two connections gives the rows of one read, every
// sum to its last bit (the movements reach the engine in the same order); a
// short period and a shipping list's boxes (rows private to the session) are
// read on one connection.
void checkTwoConnections(const QString& server)
{
    db::Database d;
    generatePlant(d, server, 11);
    // The server's statistics and sizes of the new tables are taken now:
    // taken by its background work (autovacuum) between two runs, they could
    // change a plan, and with it the order of the rows, between the runs
    // compared.
    if (d.connection().kind() == db::BackendKind::Postgres)
        d.connection().executeScript(QStringLiteral("VACUUM ANALYZE"));
    MovementReportRun run;
    QList<Case> cases = combinations();
    cases << Case{"a year", yearFilters()};
    qint64 listed = 0;
    for (const Case& c : std::as_const(cases)) {
        run.setParallelRead(false);
        run.run(c.filters);
        EXPECT_FALSE(run.lastRunReadInParallel()) << c.name;
        const QString one = exactRows(run);
        listed += run.rowCount();
        run.setParallelRead(true);
        run.run(c.filters);
        const bool twoConnections =
            !c.filters.filtraRomaneio && c.filters.dataInicial.daysTo(c.filters.dataFinal) > 92;
        EXPECT_EQ(run.lastRunReadInParallel(), twoConnections) << c.name;
        EXPECT_EQ(exactRows(run), one) << c.name;
    }
    EXPECT_GT(listed, 1000);
}

TEST(MovementEquivalence, TwoConnectionsReadAsOneOnSqlite)
{
    test::SqliteFolder lite;
    checkTwoConnections(lite.path());
}

TEST(MovementEquivalence, TwoConnectionsReadAsOneOnPostgres)
{
    test::PgDatabase pg;
    checkTwoConnections(pg.uri());
}

TEST(MovementEquivalence, GeneratedPlantOnSqlite)
{
    test::SqliteFolder lite;
    checkPlant(lite.path());
}

TEST(MovementEquivalence, GeneratedPlantOnPostgres)
{
    test::PgDatabase pg;
    checkPlant(pg.uri());
}

// A statement timeout that the database's administrator sets holds for the
// report's read: the run ends with the server's error instead of finishing.
TEST(MovementReportServer, StatementTimeoutEndsTheRun)
{
    test::PgDatabase pg;
    {
        db::Database d;
        d.setParams({QStringLiteral("SERVER NAME=") + pg.uri()});
        d.open();
        demo::Options o;
        o.boxes = 300;
        o.endDate = QDate(2026, 6, 30);
        demo::generate(d.connection(), o);
        // Each traceability code now takes 0.1 s to reformat.
        d.connection().executeScript(
            QStringLiteral(
                "create or replace function "
                "norva_pcp.pkg_parametros__reformata_cod_rastreabilidade("
                "p_codigo_empresa numeric, p_codigo text) returns text language sql as $$ "
                "select p_codigo from pg_sleep(0.1) $$;"
                "alter database %1 set statement_timeout = '400ms';")
                .arg(pg.name()));
    }
    db::Database d; // a new session, under the timeout
    d.setParams({QStringLiteral("SERVER NAME=") + pg.uri()});
    d.open();
    const MovementFilters f = yearFilters();
    MovementReportRun run;
    expectRunFails(run, f, "57014");
    // The connection is usable afterwards.
    db::Query q(&d);
    q.setSqlText(QStringLiteral("SELECT 1 FROM DUAL"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
}

// A failure of the statement on the second connection, while its rows are
// read on the other thread, ends the run with the server's error; both
// sessions go on.
TEST(MovementReportServer, AFailureOnTheSecondConnectionEndsTheRun)
{
    test::PgDatabase pg;
    db::Database d;
    generatePlant(d, pg.uri(), 5);
    // The write-offs (read on the second connection) now divide by zero as
    // the server reads them.
    d.connection().executeScript(QStringLiteral(
        "alter table norva_mat.almoxarifado rename to almoxarifado_t;"
        "create view norva_mat.almoxarifado as select codigo_almoxarifado, "
        "codigo_empresa / (codigo_almoxarifado - codigo_almoxarifado) as codigo_empresa, "
        "descricao from norva_mat.almoxarifado_t;"));
    const MovementFilters f = yearFilters();
    MovementReportRun run;
    expectRunFails(run, f, "22012");
    EXPECT_FALSE(d.connection().inTransaction());
    // The same connection runs the report again once the view is gone.
    d.connection().executeScript(
        QStringLiteral("drop view norva_mat.almoxarifado;"
                       "alter table norva_mat.almoxarifado_t rename to almoxarifado;"));
    run.run(f);
    EXPECT_TRUE(run.lastRunReadInParallel());
    EXPECT_GT(run.rowCount(), 100);
}
