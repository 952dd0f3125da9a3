// Stored values that the two backends hold differently give the same report
// rows: a traceability code stored as the empty text is no code, and a box
// whose chamber id matches no chamber is a box without a chamber.

#include "movementreport.h"
#include "query.h"
#include "testsupport.h"

#include "backend.h"

using namespace norva;
using namespace norva::db;
using namespace norva::report;
using norva::test::BackendTest;

namespace {

const QDate kDay(2026, 3, 10);

class StoredValues : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        exec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigo')");
        exec("INSERT INTO NORVA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO) "
             "VALUES (1, 10, 'Traseiro', 1)");
        exec("INSERT INTO NORVA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 1, 'G')");
        exec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) "
             "VALUES (1, 'Cortes', 'P')");
        exec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
             "ID_GRUPO, SEQUENCIAL_LINHA) VALUES (1, 100, 'Picanha', 1, 1)");
        exec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) "
             "VALUES (11, 1, 'Câmara A')");
        exec("INSERT INTO NORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, OPERACAO) "
             "VALUES (1, 1, 'P')");
    }

    void exec(const char* sql, const QVariantList& values = {})
    {
        Query q;
        q.setSqlText(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }

    // A production item with one box of 10 kg.
    void itemWithBox(int id, const QVariant& code, const QVariant& chamber)
    {
        exec("INSERT INTO NORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
             "SEQUENCIAL_PRODUTO, CODIGO_EMPRESA, DATA_ABATE, DATA_PRODUCAO, RASTREABILIDADE) "
             "VALUES (:i, 1, 1, 1, :a, :d, :r)",
             {id, QDate(2026, 3, 8), kDay, code});
        exec("INSERT INTO NORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_ITEM_TABELA_PCP, "
             "SEQUENCIAL_PRODUTO, QUANTIDADE, PESO, TARA_TOTAL, DATA_PRODUCAO, DATA_IMPRESSA, "
             "ID_CAMARA, CERTIFICADO_SANITARIO) VALUES (:i, :i, 1, 2, 10, 0.5, :d, :p, :c, 'C1')",
             {id, kDay, QDateTime(kDay, QTime(8, 0)), chamber});
    }

    // Stores a value as the backend takes it, without the rewriting that
    // turns '' into NULL.
    void storeRaw(const QString& sql) { m_db->connection().executeScript(sql); }

    // RASTREABILIDADE | DESCRICAO_CAMARA | QTDE_PRODUCAO | PESO_LIQ_PRODUCAO per row.
    QStringList rows(bool semRastreabilidade, bool quebraCamara)
    {
        MovementFilters f;
        f.dataInicial = QDate(2026, 3, 1);
        f.dataFinal = QDate(2026, 3, 31);
        f.dataBase = QDate(2026, 3, 31);
        f.semRastreabilidade = semRastreabilidade;
        f.quebraCamara = quebraCamara;
        MovementReportRun run;
        run.run(f);
        MovementRows r = run.rows();
        QStringList out;
        while (r.next()) {
            auto cell = [&](const char* name) {
                const QVariant v = r.value(r.columnIndex(QLatin1String(name)));
                return v.isNull() ? QStringLiteral("<null>") : v.toString();
            };
            out << QStringList{cell("RASTREABILIDADE"), cell("DESCRICAO_CAMARA"),
                               cell("QTDE_PRODUCAO"), cell("PESO_LIQ_PRODUCAO")}
                       .join(QStringLiteral(" | "));
        }
        return out;
    }
};

} // namespace

TEST_P(StoredValues, AnEmptyTraceabilityCodeIsNoCode)
{
    itemWithBox(1, QStringLiteral("R1"), 11);
    itemWithBox(2, QStringLiteral("X"), 11); // stored as '' below
    itemWithBox(3, QVariant(), 11);
    storeRaw(QStringLiteral(
        "UPDATE norva_pcp.item_tabela_pcp SET rastreabilidade = '' WHERE id_item_tabela_pcp = 2"));

    // Only the item with a code, and the items without one together.
    EXPECT_EQ(rows(false, false), QStringList{QStringLiteral("R1 | <null> | 1 | 10")});
    EXPECT_EQ(rows(true, false), (QStringList{QStringLiteral("R1 | <null> | 1 | 10"),
                                              QStringLiteral("<null> | <null> | 2 | 20")}));
}

TEST_P(StoredValues, AChamberIdWithoutChamberIsNoChamber)
{
    // The server's schema keeps such ids out; data from elsewhere (or a
    // chamber removed without the constraint) can still hold them.
    if (isPostgres())
        storeRaw(QStringLiteral(
            "ALTER TABLE norva_pcp.lote_entrada DROP CONSTRAINT fk_lote_entrada_camara"));
    itemWithBox(1, QStringLiteral("R1"), 11);
    itemWithBox(2, QStringLiteral("R1"), QVariant());
    itemWithBox(3, QStringLiteral("R1"), 99); // no chamber 99
    EXPECT_EQ(rows(false, true), (QStringList{QStringLiteral("R1 |  - NÃO ENDEREÇADO | 2 | 20"),
                                              QStringLiteral("R1 | 1 - Câmara A | 1 | 10")}));
    EXPECT_EQ(rows(false, false), QStringList{QStringLiteral("R1 | <null> | 3 | 30")});
}

NORVA_BOTH_BACKENDS(StoredValues);
