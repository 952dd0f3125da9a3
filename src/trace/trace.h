#pragma once

// The recall trace without windows: from a traceability code, a box or a
// shipping list, every box back to its origin and forward to where it went.
//
// The trace is a second reading of the plant's tables. Every link is an
// indexed lookup by identifier, read in batches level by level, so a trace
// costs in proportion to the boxes it reaches, not to the plant. A box is
// listed once; a link that leads back into its own chain stops there and is
// marked, and no chain goes deeper than the depth limit.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace norva::trace {

enum class Direction
{
    Back,
    Forward,
    Both
};

// Where the trace starts.
struct TraceStart
{
    enum class Kind
    {
        Code,        // a traceability code, as printed or as stored
        Box,         // one box (ID_LOTE_ENTRADA)
        ShippingList // the codes the shipping list's boxes carry
    };
    Kind kind = Kind::Code;
    QString code;
    qint64 id = 0; // box or shipping list
    // Only production items of this company (0: any company).
    qint64 empresa = 0;
    Direction direction = Direction::Both;
    // Levels followed in each direction; a chain that would go deeper stops
    // and is marked "LIMITE".
    int depthLimit = 50;
};

// Current state of a box (SITUACAO).
enum class Situacao
{
    Estoque,      // in stock, in its chamber (or none)
    Expedida,     // shipped
    Inventario,   // written off in an inventory
    Reprocessada, // consumed by a reprocessing table
    Requisitada   // taken by a material requisition
};
QString situacaoText(Situacao s);

// How a box was reached (LIGACAO).
enum class Ligacao
{
    Codigo,    // level 0: a box of the code
    Caixa,     // level 0: the box asked for
    Romaneio,  // level 0: a box of a code the shipping list carried
    Consumo,   // back: consumed by the reprocessing table that made the box above
    Reprocesso // forward: made by the reprocessing table that consumed the box below
};
QString ligacaoText(Ligacao l);

// One box reached.
struct TraceRow
{
    int nivel = 0; // 0 the start's boxes, -n back, +n forward
    qint64 idLoteEntrada = 0;
    qint64 idLoteAnterior = 0; // the box whose link reached this one (0 at level 0)
    Ligacao ligacao = Ligacao::Codigo;
    QString documento; // the link's document: "OP n", or the entry document at level 0

    // Origin.
    qint64 idItemTabelaPcp = 0;
    qint64 idTabelaPcp = 0;
    QString operacao; // of the production table ("R": reprocessing)
    qint64 codigoEmpresa = 0;
    QString rastreabilidade;        // as printed (the company's format)
    QString rastreabilidadeGravada; // as stored
    qint64 codigoProduto = 0;
    QString descricaoProduto;
    QDate dataAbate;
    QDate dataProducao;       // of the production item; the box's when the item has none
    QString documentoEntrada; // "OP n", "NF n" or "BO n"
    qint64 notaEntrada = 0;   // reception invoice
    qint64 boletim = 0;       // return occurrence report
    qint64 itemLoteDevolucao = 0;

    // Contents.
    double quantidadePecas = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;

    // Destination.
    Situacao situacao = Situacao::Estoque;
    qint64 numeroCamara = 0;
    QString camara; // "n - description", empty when not stored in a chamber
    qint64 pedido = 0;
    qint64 romaneio = 0;
    QString placaVeiculo;
    QDate dataFaturamento;
    qint64 codigoPais = 0;
    QString pais;
    QString siglaDestino;
    qint64 inventario = 0;
    qint64 almoxarifado = 0;
    QString descricaoAlmoxarifado;
    qint64 tabelaConsumo = 0; // reprocessing table that consumed the box
    QString destino;          // "Romaneio n", "Inventário n", "OP n" or the chamber

    // "CICLO": a link of this box led back into its own chain; "LIMITE": its
    // links were not followed because of the depth limit.
    QString marca;
};

// One line of the summary.
struct SummaryRow
{
    QString secao; // ESTOQUE, EXPEDIDA, INVENTARIO, REPROCESSADA, REQUISITADA,
                   // TOTAL, ABATE, TABELA, NOTA, BOLETIM
    QString chave; // chamber, "Romaneio n - country", inventory, date, table...
    qint64 caixas = 0;
    double quantidadePecas = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;
};

struct TraceResult
{
    TraceStart start;
    QString startText;      // the start in words ("Código BR.123456-01")
    QDateTime momento;      // when the trace was made (server time)
    QVector<TraceRow> rows; // ordered by level, then box
    QVector<SummaryRow> summary;
    int minLevel = 0;
    int maxLevel = 0;
    int cycles = 0; // links that led back into their chain
    bool depthLimitReached = false;
    // Codes the start was resolved to, as stored.
    QStringList codes;
};

// Runs a trace on the connection "Data_Base". Raises db::DatabaseError on
// database failures. A start that matches no box gives an empty result.
TraceResult runTrace(const TraceStart& start);

// Every statement the trace runs, with a few identifiers where it takes a
// batch of them (for checking that each one is an indexed lookup).
QStringList traceStatements();

// The summary of a trace's rows: totals, where the boxes are now and where
// the boxes of level 0 and below came from.
QVector<SummaryRow> buildSummary(const QVector<TraceRow>& rows);

// Stored forms that the company format (padrao, formato) turns into printed,
// computed by reading the format backwards; empty when the format cannot be
// read backwards or printed does not have its shape. Candidates are checked
// against the format forwards before use.
QStringList storedCodeCandidates(const QString& printed, const QString& padrao,
                                 const QString& formato);

} // namespace norva::trace
