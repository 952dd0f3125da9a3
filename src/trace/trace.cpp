/*
 * Traces production boxes through the database from a starting box, shipping list or typed
 * traceability code. runTrace builds one Tracer, whose run picks the level-0 boxes, adds a row for
 * each and loads its details, then follows links back through the table that produced a box to the
 * boxes that table consumed, and forward through the tables that consumed a box to the boxes they
 * produced, one level per step, with negative levels behind and positive ones ahead. The rows, a
 * box-to-row index and per-table caches are shared by these steps, and a level's details must be
 * loaded before the next level is searched from it. Every list query runs in batches with its ids
 * written into the SQL; the finished rows are sorted and summarised per section, and
 * storedCodeCandidates turns a printed code back into its stored form through a company's pattern
 * and format.
 */
#include "trace.h"

#include "databasehelpers.h"
#include "query.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

namespace norva::trace {

namespace {

// Identifiers per statement: large enough to keep round trips few, small
// enough for every backend's statement limits.
constexpr int kBatch = 500;

// Joins ids[from] to ids[from + count - 1] with commas and no spaces: ids {7, 12, 30} with from 1
// and count 2 give "12,30". forEachBatch keeps the range inside ids.
QString idList(const QVector<qint64>& ids, int from, int count)
{
    QString s;
    s.reserve(count * 8);
    for (int i = from; i < from + count; ++i) {
        if (i > from)
            s += u',';
        s += QString::number(ids[i]);
    }
    return s;
}

// Runs sql with "%IDS%" replaced by each batch of ids (numbers we format, so
// nothing from outside reaches the text) and calls row for every row.
template <typename Fn> void forEachBatch(const QString& sql, const QVector<qint64>& ids, Fn row)
{
    // 1200 ids run three statements with 500, 500 and 200 ids; an empty list runs none, so callers
    // may pass empty vectors.
    for (int from = 0; from < ids.size(); from += kBatch) {
        const int count = std::min<int>(kBatch, int(ids.size()) - from);
        db::Query q;
        // Every %IDS% in the statement is replaced, each batch gets a fresh query, and its rows
        // are read once from first to last.
        q.setSqlText(QString(sql).replace(QStringLiteral("%IDS%"), idList(ids, from, count)));
        q.setUniDirectional(true);
        q.open();
        while (!q.eof()) {
            row(q);
            q.next();
        }
    }
}

// A NULL column gives a null QString rather than the variant's conversion of it.
QString text(const db::Query& q, int i)
{
    const QVariant v = q.field(i).value();
    return v.isNull() ? QString() : v.toString();
}

qint64 integer(const db::Query& q, int i)
{
    return q.field(i).asInteger();
}

double number(const db::Query& q, int i)
{
    return q.field(i).asFloat();
}

// NULL gives an invalid QDate, which fetchDetails and buildSummary test with isValid before using
// a date.
QDate date(const db::Query& q, int i)
{
    return q.field(i).isNull() ? QDate() : q.field(i).asDateTime().date();
}

// What one production item (a row of ITEM_TABELA_PCP) hands on to every box made from it, filled
// from kItemSql in column order. A default value stands for an item that was looked up but not
// found.
struct ItemInfo
{
    qint64 tabela = 0;
    QString operacao;
    qint64 empresa = 0;
    // gravada is the code as stored; impressa is the same code passed through the company's
    // reformatting function, as it is printed.
    QString gravada;
    QString impressa;
    QDate abate;
    QDate producao;
    qint64 codigoPais = 0;
    QString pais;
    QString sigla;
};

// Columns 0 to 10 are read by position in fetchItems, so their order must stay. The country comes
// from the item's own sales order, while the destination abbreviation comes from the table's order
// and falls back to the item's order only when the table has none.
const QString kItemSql = QStringLiteral(
    "SELECT IT.ID_ITEM_TABELA_PCP, IT.ID_TABELA_PCP, T.OPERACAO,\n"
    "       NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA),\n"
    "       IT.RASTREABILIDADE,\n"
    "       NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE(NVL(IT.CODIGO_EMPRESA, "
    "T.CODIGO_EMPRESA), IT.RASTREABILIDADE),\n"
    "       IT.DATA_ABATE, IT.DATA_PRODUCAO, PAIS.CODIGO_PAIS, PAIS.DESCRICAO, D.SIGLA\n"
    "  FROM NORVA_PCP.ITEM_TABELA_PCP IT\n"
    "  JOIN NORVA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = IT.ID_TABELA_PCP\n"
    "  LEFT JOIN NORVA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = IT.ID_ORDEM_VENDA\n"
    "  LEFT JOIN NORVA_FIS.PAIS PAIS ON PAIS.ID_PAIS = OV.PAIS_DESTINO\n"
    "  LEFT JOIN NORVA_VEN.ORDEM_VENDA OVD ON OVD.ID_ORDEM_VENDA = NVL(T.ID_ORDEM_VENDA, "
    "IT.ID_ORDEM_VENDA)\n"
    "  LEFT JOIN NORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OVD.ID_DESTINO_ABATE\n"
    " WHERE IT.ID_ITEM_TABELA_PCP IN (%IDS%)");

// Read by position, columns 0 to 19, in fetchDetails. Column 4 is the gross weight as net plus
// total tare with each NULL counted as 0; columns 6, 7 and 9 are only tested for NULL, to tell
// requisitioned, received and shipped boxes apart.
const QString kBoxSql = QStringLiteral(
    "SELECT LE.ID_LOTE_ENTRADA, LE.ID_ITEM_TABELA_PCP, LE.QUANTIDADE, LE.PESO,\n"
    "       NVL(LE.PESO, 0) + NVL(LE.TARA_TOTAL, 0), LE.DATA_PRODUCAO,\n"
    "       LE.ID_REQUISICAO_PRODUTO_ITEM, LE.ID_ITEM_RECEPCAO_PRODUTO, "
    "LE.ID_ITEM_LOTE_DEVOLUCAO,\n"
    "       LE.ID_ITEM_PEDIDO_LOTE, CA.NUMERO_CAMARA, CA.DESCRICAO, P.CODIGO_PRODUTO, "
    "P.DESCRICAO,\n"
    "       R.NUMERO_NOTA_ENTRADA, BI.ID_BOLETIM_OCORRENCIA_DEV, PE.SEQUENCIAL_PEDIDO,\n"
    "       PE.SEQUENCIAL_ROMANEIO, RO.PLACA_VEICULO, PE.DATA_FATURAMENTO\n"
    "  FROM NORVA_PCP.LOTE_ENTRADA LE\n"
    "  LEFT JOIN NORVA_MAT.CAMARA CA ON CA.ID_CAMARA = LE.ID_CAMARA\n"
    "  LEFT JOIN NORVA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO\n"
    "  LEFT JOIN NORVA_VEN.ITEM_RECEPCAO_PRODUTO IR\n"
    "         ON IR.ID_ITEM_RECEPCAO_PRODUTO = LE.ID_ITEM_RECEPCAO_PRODUTO\n"
    "  LEFT JOIN NORVA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = IR.ID_RECEPCAO_PRODUTO\n"
    "  LEFT JOIN NORVA_VEN.ITEM_LOTE_DEVOLUCAO ILD\n"
    "         ON ILD.ID_ITEM_LOTE_DEVOLUCAO = LE.ID_ITEM_LOTE_DEVOLUCAO\n"
    "  LEFT JOIN NORVA_VEN.BOLETIM_OCORRENCIA_DEV_ITEM BI\n"
    "         ON BI.ID_BOLETIM_OCORRENCIA_DEV_ITEM = ILD.ID_BOLETIM_OCORRENCIA_DEV_ITEM\n"
    "  LEFT JOIN NORVA_VEN.ITEM_PEDIDO_LOTE IPL ON IPL.ID_ITEM_PEDIDO_LOTE = "
    "LE.ID_ITEM_PEDIDO_LOTE\n"
    "  LEFT JOIN NORVA_VEN.ITEM_PEDIDO IP ON IP.SEQUENCIAL_ITEM_PEDIDO = "
    "IPL.SEQUENCIAL_ITEM_PEDIDO\n"
    "  LEFT JOIN NORVA_VEN.PEDIDO PE ON PE.SEQUENCIAL_PEDIDO = IP.SEQUENCIAL_PEDIDO\n"
    "  LEFT JOIN NORVA_VEN.ROMANEIO RO ON RO.SEQUENCIAL_ROMANEIO = PE.SEQUENCIAL_ROMANEIO\n"
    " WHERE LE.ID_LOTE_ENTRADA IN (%IDS%)");

// Sorted by box and then inventory, so the lowest inventory of a box comes first, which is the one
// fetchDetails keeps.
const QString kInventorySql = QStringLiteral(
    "SELECT IC.ID_LOTE_ENTRADA, I.ID_INVENTARIO, I.CODIGO_ALMOXARIFADO, A.DESCRICAO\n"
    "  FROM NORVA_PCP.INVENTARIO_CANCELADAS IC\n"
    "  JOIN NORVA_PCP.INVENTARIO_PRODUTO IP ON IP.ID_INVENTARIO_PRODUTO = "
    "IC.ID_INVENTARIO_PRODUTO\n"
    "  JOIN NORVA_PCP.INVENTARIO I ON I.ID_INVENTARIO = IP.ID_INVENTARIO\n"
    "  LEFT JOIN NORVA_MAT.ALMOXARIFADO A ON A.CODIGO_ALMOXARIFADO = I.CODIGO_ALMOXARIFADO\n"
    " WHERE IC.ID_LOTE_ENTRADA IN (%IDS%)\n"
    " ORDER BY IC.ID_LOTE_ENTRADA, I.ID_INVENTARIO");

// Boxes weighed by a production order, and the order's table.
const QString kConsumedBySql = QStringLiteral(
    "SELECT PD.ID_LOTE_ENTRADA, OP.ID_TABELA_PCP\n"
    "  FROM NORVA_PEC.PESAGEM_DESOSSA PD\n"
    "  JOIN NORVA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO\n"
    " WHERE PD.ID_LOTE_ENTRADA IN (%IDS%)\n"
    " ORDER BY PD.ID_LOTE_ENTRADA, OP.ID_TABELA_PCP");

// The boxes a table consumed through its production orders' weighings.
const QString kConsumedInSql = QStringLiteral(
    "SELECT OP.ID_TABELA_PCP, PD.ID_LOTE_ENTRADA\n"
    "  FROM NORVA_PCP.ORDEM_PRODUCAO OP\n"
    "  JOIN NORVA_PEC.PESAGEM_DESOSSA PD ON PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO\n"
    " WHERE OP.ID_TABELA_PCP IN (%IDS%)\n"
    " ORDER BY OP.ID_TABELA_PCP, PD.ID_LOTE_ENTRADA");

// The boxes a table produced; receptions and returns are left out by the
// caller (a condition on those columns here would tempt the planner into
// their nearly all-NULL indexes).
const QString kProducedSql = QStringLiteral(
    "SELECT IT.ID_TABELA_PCP, LE.ID_LOTE_ENTRADA, LE.ID_ITEM_RECEPCAO_PRODUTO,\n"
    "       LE.ID_ITEM_LOTE_DEVOLUCAO\n"
    "  FROM NORVA_PCP.ITEM_TABELA_PCP IT\n"
    "  JOIN NORVA_PCP.LOTE_ENTRADA LE ON LE.ID_ITEM_TABELA_PCP = IT.ID_ITEM_TABELA_PCP\n"
    " WHERE IT.ID_TABELA_PCP IN (%IDS%)\n"
    " ORDER BY IT.ID_TABELA_PCP, LE.ID_LOTE_ENTRADA");

// Every box of the given items; boxesOfItems sorts and removes repeats again across batches.
const QString kBoxesOfItemsSql =
    QStringLiteral("SELECT LE.ID_LOTE_ENTRADA FROM NORVA_PCP.LOTE_ENTRADA LE\n"
                   " WHERE LE.ID_ITEM_TABELA_PCP IN (%IDS%)\n"
                   " ORDER BY LE.ID_LOTE_ENTRADA");

// Run for one code at a time. An EMPRESA of 0 makes DECODE return the item's own company, so items
// of any company match; any other value keeps only that company's items.
const QString kItemsOfCodeSql =
    QStringLiteral("SELECT IT.ID_ITEM_TABELA_PCP\n"
                   "  FROM NORVA_PCP.ITEM_TABELA_PCP IT\n"
                   "  JOIN NORVA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = IT.ID_TABELA_PCP\n"
                   " WHERE IT.RASTREABILIDADE = :CODIGO\n"
                   "   AND NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA) = DECODE(:EMPRESA, 0, "
                   "NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA), :EMPRESA)\n"
                   " ORDER BY IT.ID_ITEM_TABELA_PCP");

// DISTINCT items of the boxes tied to the orders of one shipping list through order items and
// their lots; a box without an item yields a NULL that the caller skips.
const QString kItemsOfListSql = QStringLiteral(
    "SELECT DISTINCT LE.ID_ITEM_TABELA_PCP\n"
    "  FROM NORVA_VEN.PEDIDO PE\n"
    "  JOIN NORVA_VEN.ITEM_PEDIDO IP ON IP.SEQUENCIAL_PEDIDO = PE.SEQUENCIAL_PEDIDO\n"
    "  JOIN NORVA_VEN.ITEM_PEDIDO_LOTE IPL ON IPL.SEQUENCIAL_ITEM_PEDIDO = "
    "IP.SEQUENCIAL_ITEM_PEDIDO\n"
    "  JOIN NORVA_PCP.LOTE_ENTRADA LE ON LE.ID_ITEM_PEDIDO_LOTE = "
    "IPL.ID_ITEM_PEDIDO_LOTE\n"
    " WHERE PE.SEQUENCIAL_ROMANEIO = :ROMANEIO");

// Holds the state of one trace. run moves the rows out, so an instance serves a single run, and
// every lookup cache lives only as long as the instance.
class Tracer
{
public:
    explicit Tracer(const TraceStart& s) : m_start(s) {}

    TraceResult run();

private:
    QVector<qint64> startBoxes(TraceResult& result);
    QVector<qint64> boxesOfItems(const QVector<qint64>& items);
    QVector<qint64> itemsOfCodes(const QStringList& codes, const QString& typed);
    void addRows(const QVector<qint64>& ids, int nivel, Ligacao ligacao,
                 const QHash<qint64, std::pair<qint64, QString>>& via);
    void fetchDetails(const QVector<qint64>& ids);
    void fetchItems(const QVector<qint64>& items);
    void follow(const QVector<qint64>& level0, int sign);
    bool isInChain(qint64 box, qint64 from) const;

    TraceStart m_start;
    QVector<TraceRow> m_rows;
    // Filled by addRows for every listed box and used to recognise boxes already listed; the sort
    // at the end of run does not update it, so it is read only before that sort.
    QHash<qint64, int> m_index; // box -> row
    QHash<qint64, ItemInfo> m_items;
    // Filled by fetchDetails for each box it details, in table order with zeros and repeats
    // dropped; a box with no weighing has no entry.
    QHash<qint64, QVector<qint64>> m_consumedBy; // box -> consuming tables
    // Filled by follow; an empty vector marks a table already queried that had no boxes, so it is
    // not asked for again.
    QHash<qint64, QVector<qint64>> m_consumedIn; // table -> boxes consumed
    QHash<qint64, QVector<qint64>> m_producedBy; // table -> boxes produced
    // Only a box marked true here is followed back through its table; a box with no entry reads as
    // false.
    QHash<qint64, bool> m_entryOnly;             // box -> neither received nor returned
    // Grows by one for each link to an already listed box that closes a loop, so one box can add
    // to it more than once.
    int m_cycles = 0;
    bool m_limit = false;
};

// True when box is `from` itself or one of the boxes before it. At most depthLimit + 2 rows are
// checked, and a 0 link or a box with no row ends the walk with false, so links that loop cannot
// hang it.
bool Tracer::isInChain(qint64 box, qint64 from) const
{
    // Walks the first links from `from` back to level 0; the walk is bounded
    // by the levels a chain can have.
    qint64 cur = from;
    for (int steps = 0; cur != 0 && steps <= m_start.depthLimit + 1; ++steps) {
        if (cur == box)
            return true;
        const auto it = m_index.constFind(cur);
        if (it == m_index.constEnd())
            return false;
        cur = m_rows[*it].idLoteAnterior;
    }
    return false;
}

// Loads only items not seen before and skips id 0, a box without an item. Each new id gets an
// empty entry before the query, so an item the query does not return stays empty and is not asked
// for again, and repeats in items are queried once.
void Tracer::fetchItems(const QVector<qint64>& items)
{
    QVector<qint64> missing;
    for (qint64 id : items)
        if (id != 0 && !m_items.contains(id)) {
            m_items.insert(id, ItemInfo{});
            missing.push_back(id);
        }
    forEachBatch(kItemSql, missing, [&](const db::Query& q) {
        ItemInfo& i = m_items[integer(q, 0)];
        i.tabela = integer(q, 1);
        i.operacao = text(q, 2);
        i.empresa = integer(q, 3);
        i.gravada = text(q, 4);
        i.impressa = text(q, 5);
        i.abate = date(q, 6);
        i.producao = date(q, 7);
        i.codigoPais = integer(q, 8);
        i.pais = text(q, 9);
        i.sigla = text(q, 10);
    });
}

// Fills the rows of ids, which addRows must already have created: first the box columns, then the
// items of those boxes, the inventory write-offs and the consuming tables, and last a pass per box
// that merges the item data and settles situacao and destino. follow relies on this to have
// idTabelaPcp, m_entryOnly and m_consumedBy set for a level before it searches from that level.
void Tracer::fetchDetails(const QVector<qint64>& ids)
{
    QVector<qint64> items;
    forEachBatch(kBoxSql, ids, [&](const db::Query& q) {
        // A returned box that has no row is ignored.
        const auto found = m_index.constFind(integer(q, 0));
        if (found == m_index.constEnd())
            return;
        TraceRow& r = m_rows[*found];
        r.idItemTabelaPcp = integer(q, 1);
        r.quantidadePecas = number(q, 2);
        r.pesoLiquido = number(q, 3);
        r.pesoBruto = number(q, 4);
        r.dataProducao = date(q, 5);
        // Requisition, reception and shipment are known only from whether their link column is
        // NULL.
        const bool requisitada = !q.field(6).isNull();
        const bool recebida = !q.field(7).isNull();
        r.itemLoteDevolucao = integer(q, 8);
        const bool expedida = !q.field(9).isNull();
        r.numeroCamara = integer(q, 10);
        if (!q.field(10).isNull())
            r.camara = QStringLiteral("%1 - %2").arg(r.numeroCamara).arg(text(q, 11));
        r.codigoProduto = integer(q, 12);
        r.descricaoProduto = text(q, 13);
        r.notaEntrada = integer(q, 14);
        r.boletim = integer(q, 15);
        r.pedido = integer(q, 16);
        r.romaneio = integer(q, 17);
        r.placaVeiculo = text(q, 18);
        r.dataFaturamento = date(q, 19);
        // Shipment wins over requisition; with neither, situacao keeps the value it had.
        if (expedida)
            r.situacao = Situacao::Expedida;
        else if (requisitada)
            r.situacao = Situacao::Requisitada;
        // A box neither received nor returned counts as made by its table, and only such boxes are
        // followed back through it.
        m_entryOnly.insert(r.idLoteEntrada, !recebida && r.itemLoteDevolucao == 0);
        // A reception gives "NF" and the note number, a return gives "BO" and the bulletin, so
        // bulletin 88 gives "BO 88"; other boxes may get an OP document further down.
        if (recebida)
            r.documentoEntrada = QStringLiteral("NF %1").arg(r.notaEntrada);
        else if (r.itemLoteDevolucao != 0)
            r.documentoEntrada = QStringLiteral("BO %1").arg(r.boletim);
        // May hold 0 and repeats; fetchItems drops both.
        items.push_back(r.idItemTabelaPcp);
    });
    fetchItems(items);
    forEachBatch(kInventorySql, ids, [&](const db::Query& q) {
        TraceRow& r = m_rows[m_index.value(integer(q, 0))];
        if (r.inventario != 0)
            return; // the first write-off counts
        r.inventario = integer(q, 1);
        r.almoxarifado = integer(q, 2);
        r.descricaoAlmoxarifado = text(q, 3);
    });
    // Gathers each box's consuming tables in table order, dropping zeros and repeats.
    forEachBatch(kConsumedBySql, ids, [&](const db::Query& q) {
        QVector<qint64>& tables = m_consumedBy[integer(q, 0)];
        const qint64 t = integer(q, 1);
        if (t != 0 && !tables.contains(t))
            tables.push_back(t);
    });
    for (qint64 id : ids) {
        TraceRow& r = m_rows[m_index.value(id)];
        // value gives an empty ItemInfo for id 0 or for an item not found, which leaves zeros and
        // empty texts in the row.
        const ItemInfo item = m_items.value(r.idItemTabelaPcp);
        r.idTabelaPcp = item.tabela;
        r.operacao = item.operacao;
        r.codigoEmpresa = item.empresa;
        r.rastreabilidadeGravada = item.gravada;
        r.rastreabilidade = item.impressa;
        r.dataAbate = item.abate;
        // The item's production date replaces the box's only when the item has one.
        if (item.producao.isValid())
            r.dataProducao = item.producao;
        r.codigoPais = item.codigoPais;
        r.pais = item.pais;
        // An empty destination abbreviation, as for a box without an order, is shown as MI.
        r.siglaDestino = item.sigla.isEmpty() ? QStringLiteral("MI") : item.sigla;
        // A box with no NF or BO document but with a table gets "OP" and the table id.
        if (r.documentoEntrada.isEmpty() && item.tabela != 0)
            r.documentoEntrada = QStringLiteral("OP %1").arg(item.tabela);
        const auto consumed = m_consumedBy.constFind(id);
        // Only the first consuming table, the lowest id, is kept in the row.
        if (consumed != m_consumedBy.constEnd() && !consumed->isEmpty())
            r.tabelaConsumo = consumed->first();
        // A box leaves stock once; should the data say more than once, the
        // shipment counts first, then the write-off, then the consumption.
        if (r.situacao != Situacao::Expedida) {
            if (r.inventario != 0)
                r.situacao = Situacao::Inventario;
            else if (r.tabelaConsumo != 0)
                r.situacao = Situacao::Reprocessada;
        }
        // destino names where the box went, in terms of its situation: shipping list 42 gives
        // "Romaneio 42", and a box in stock shows its chamber as "number - description", or NÃO
        // ENDEREÇADO without a chamber.
        switch (r.situacao) {
        case Situacao::Expedida:
            r.destino = QStringLiteral("Romaneio %1").arg(r.romaneio);
            break;
        case Situacao::Inventario:
            r.destino = QStringLiteral("Inventário %1").arg(r.inventario);
            break;
        case Situacao::Reprocessada:
            r.destino = QStringLiteral("OP %1").arg(r.tabelaConsumo);
            break;
        case Situacao::Requisitada:
            r.destino = QStringLiteral("Requisição");
            break;
        case Situacao::Estoque:
            r.destino = r.camara.isEmpty() ? QStringLiteral("NÃO ENDEREÇADO") : r.camara;
            break;
        }
    }
}

// Appends one row per id with its level and link kind and records its position in m_index. For a
// box reached from another, via gives that box and the linking document; ids absent from via keep
// the row's defaults. An id must not be listed already, since m_index would then point only at the
// new row; follow checks this before passing targets.
void Tracer::addRows(const QVector<qint64>& ids, int nivel, Ligacao ligacao,
                     const QHash<qint64, std::pair<qint64, QString>>& via)
{
    for (qint64 id : ids) {
        TraceRow r;
        r.nivel = nivel;
        r.idLoteEntrada = id;
        r.ligacao = ligacao;
        const auto v = via.constFind(id);
        if (v != via.constEnd()) {
            r.idLoteAnterior = v->first;
            r.documento = v->second;
        }
        m_index.insert(id, int(m_rows.size()));
        m_rows.push_back(std::move(r));
    }
}

// Follows the links level by level from the boxes of level 0: back (sign -1)
// through the tables that made each box to the boxes they consumed, forward
// (sign +1) through the tables that consumed each box to the boxes they made.
void Tracer::follow(const QVector<qint64>& level0, int sign)
{
    // Each pass reads the frontier, finds its tables, loads their boxes and makes the new boxes
    // the next frontier at level sign * depth; an empty level0 skips the loop.
    QVector<qint64> frontier = level0;
    for (int depth = 1; !frontier.isEmpty(); ++depth) {
        // Tables to look up from this level.
        QVector<qint64> tables;
        QSet<qint64> seenTables;
        for (qint64 id : frontier) {
            const TraceRow& r = m_rows[m_index.value(id)];
            // Going back, a box counts only through its own table, and only when m_entryOnly marks
            // it as produced; going forward, it counts through every table that consumed it.
            // seenTables keeps each table once, in the order first seen.
            if (sign < 0) {
                if (r.idTabelaPcp != 0 && m_entryOnly.value(id) &&
                    !seenTables.contains(r.idTabelaPcp)) {
                    seenTables.insert(r.idTabelaPcp);
                    tables.push_back(r.idTabelaPcp);
                }
            } else {
                for (qint64 t : m_consumedBy.value(id))
                    if (!seenTables.contains(t)) {
                        seenTables.insert(t);
                        tables.push_back(t);
                    }
            }
        }
        QHash<qint64, QVector<qint64>>& cache = sign < 0 ? m_consumedIn : m_producedBy;
        QVector<qint64> missing;
        // Tables not cached yet get an empty entry first, so a table without boxes is not queried
        // again on a later level.
        for (qint64 t : tables)
            if (!cache.contains(t)) {
                cache.insert(t, {});
                missing.push_back(t);
            }
        // Consumption rows are (table, box); production rows carry two more columns with the box's
        // reception and return links, and the forward pass skips boxes that have either.
        forEachBatch(sign < 0 ? kConsumedInSql : kProducedSql, missing, [&](const db::Query& q) {
            if (sign > 0 && (!q.field(2).isNull() || !q.field(3).isNull()))
                return; // received or returned: not made by the table
            // A row with no box adds nothing.
            if (!q.field(1).isNull())
                cache[integer(q, 0)].push_back(integer(q, 1));
        });

        QVector<qint64> next;
        QHash<qint64, std::pair<qint64, QString>> via;
        for (qint64 id : frontier) {
            const int rowIndex = m_index.value(id);
            QVector<qint64> linkTables;
            if (sign < 0) {
                const TraceRow& r = m_rows[rowIndex];
                if (r.idTabelaPcp != 0 && m_entryOnly.value(id))
                    linkTables.push_back(r.idTabelaPcp);
            } else {
                linkTables = m_consumedBy.value(id);
            }
            for (qint64 t : linkTables)
                for (qint64 target : cache.value(t)) {
                    if (via.contains(target))
                        continue; // reached by another box of this level
                    const auto known = m_index.constFind(target);
                    if (known != m_index.constEnd()) {
                        // A box reached before: a cycle when it lies on this
                        // box's own chain or on the other side of level 0;
                        // otherwise two chains meet, and it is listed once.
                        const int n = m_rows[*known].nivel;
                        // Going forward, a target already at level -2 lies on the other side and
                        // counts as a cycle, while a target at level 1 reached by another chain is
                        // simply not listed again.
                        if (target == id || n == 0 || (n > 0) != (sign > 0) ||
                            isInChain(target, id)) {
                            // CICLO is written only over an empty mark, whereas LIMITE replaces
                            // any mark.
                            if (m_rows[rowIndex].marca.isEmpty()) {
                                m_rows[rowIndex].marca = QStringLiteral("CICLO");
                            }
                            ++m_cycles;
                        }
                        continue;
                    }
                    // Known boxes are checked first, so a cycle is still counted at the limit.
                    // With depthLimit 2, levels 1 and 2 are added and on the third pass the
                    // level-2 boxes that still have links get LIMITE; with 0, nothing beyond level
                    // 0 is added.
                    if (depth > m_start.depthLimit) {
                        m_rows[rowIndex].marca = QStringLiteral("LIMITE");
                        m_limit = true;
                        continue;
                    }
                    // The first box of the level to reach a target becomes its previous box, and
                    // the table linking them becomes its document.
                    via.insert(target, {id, QStringLiteral("OP %1").arg(t)});
                    next.push_back(target);
                }
        }
        // A level that reaches no new box ends the walk.
        if (next.isEmpty())
            break;
        // Rows found going back are linked by consumption, those going forward by reprocessing;
        // details are loaded at once because the next pass reads this level's tables, entry flags
        // and consuming tables.
        addRows(next, sign * depth, sign < 0 ? Ligacao::Consumo : Ligacao::Reprocesso, via);
        fetchDetails(next);
        frontier = std::move(next);
    }
}

// Sorted and without repeats, since each batch is ordered only within itself; no items give no
// boxes and run no query.
QVector<qint64> Tracer::boxesOfItems(const QVector<qint64>& items)
{
    QVector<qint64> boxes;
    forEachBatch(kBoxesOfItemsSql, items,
                 [&](const db::Query& q) { boxes.push_back(integer(q, 0)); });
    std::sort(boxes.begin(), boxes.end());
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
    return boxes;
}

// Production items whose stored code is one of codes; with typed, only those
// whose code as stored or as printed is the typed text.
QVector<qint64> Tracer::itemsOfCodes(const QStringList& codes, const QString& typed)
{
    QVector<qint64> items;
    // One query per code, each limited to the start's company unless it is 0.
    for (const QString& code : codes) {
        db::Query q;
        q.setSqlText(kItemsOfCodeSql);
        q.paramByName(QStringLiteral("CODIGO")).setText(code);
        q.paramByName(QStringLiteral("EMPRESA")).setInteger(m_start.empresa);
        q.open();
        while (!q.eof()) {
            items.push_back(integer(q, 0));
            q.next();
        }
    }
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    // A null typed keeps every item found; otherwise the items are loaded and kept only when
    // either form of their code equals typed.
    if (typed.isNull())
        return items;
    fetchItems(items);
    QVector<qint64> kept;
    for (qint64 id : items) {
        const ItemInfo& i = m_items[id];
        if (i.gravada == typed || i.impressa == typed)
            kept.push_back(id);
    }
    return kept;
}

// Chooses the level-0 boxes and sets startText and codes in result. Any kind other than Box and
// ShippingList, Code included, takes the code path after the switch.
QVector<qint64> Tracer::startBoxes(TraceResult& result)
{
    switch (m_start.kind) {
    // A box that does not exist yields no boxes; a box whose item has a code adds that code.
    case TraceStart::Kind::Box: {
        result.startText = QStringLiteral("Caixa %1").arg(m_start.id);
        QVector<qint64> boxes;
        forEachBatch(QStringLiteral("SELECT LE.ID_LOTE_ENTRADA, IT.RASTREABILIDADE\n"
                                    "  FROM NORVA_PCP.LOTE_ENTRADA LE\n"
                                    "  LEFT JOIN NORVA_PCP.ITEM_TABELA_PCP IT\n"
                                    "         ON IT.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP\n"
                                    " WHERE LE.ID_LOTE_ENTRADA IN (%IDS%)"),
                     {m_start.id}, [&](const db::Query& q) {
                         boxes.push_back(integer(q, 0));
                         if (!q.field(1).isNull())
                             result.codes << text(q, 1);
                     });
        return boxes;
    }
    case TraceStart::Kind::ShippingList: {
        result.startText = QStringLiteral("Romaneio %1").arg(m_start.id);
        // The items of the list's boxes, then every item of their codes.
        QVector<qint64> listItems;
        db::Query q;
        q.setSqlText(kItemsOfListSql);
        q.paramByName(QStringLiteral("ROMANEIO")).setInteger(m_start.id);
        q.open();
        while (!q.eof()) {
            if (!q.field(0).isNull())
                listItems.push_back(integer(q, 0));
            q.next();
        }
        fetchItems(listItems);
        QStringList codes;
        QVector<qint64> items;
        // Items without a stored code go in as they are; the others are replaced by every item
        // sharing their code, so level 0 can hold boxes outside the list that share a code with
        // it.
        for (qint64 id : listItems) {
            const QString& code = m_items[id].gravada;
            if (code.isEmpty())
                items.push_back(id); // an item without code stands for itself
            else if (!codes.contains(code))
                codes << code;
        }
        std::sort(codes.begin(), codes.end());
        result.codes = codes;
        items += itemsOfCodes(codes, QString());
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        return boxesOfItems(items);
    }
    case TraceStart::Kind::Code:
        break;
    }
    // Surrounding spaces are dropped, and a blank code yields no boxes.
    const QString typed = m_start.code.trimmed();
    result.startText = QStringLiteral("Código %1").arg(typed);
    if (typed.isEmpty())
        return {};
    // The typed text as stored, and every stored form a company's format
    // prints as the typed text.
    QStringList candidates{typed};
    {
        // Each parameter row of the start's company, or of every company for 0, may add one stored
        // form; repeats are kept once and the typed text stays first.
        db::Query q;
        q.setSqlText(QStringLiteral(
            "SELECT PR.PADRAO, PR.FORMATO FROM NORVA_PCP.PARAMETRO_RASTREABILIDADE PR\n"
            " WHERE PR.CODIGO_EMPRESA = DECODE(:EMPRESA, 0, PR.CODIGO_EMPRESA, :EMPRESA)\n"
            " ORDER BY PR.CODIGO_EMPRESA"));
        q.paramByName(QStringLiteral("EMPRESA")).setInteger(m_start.empresa);
        q.open();
        while (!q.eof()) {
            for (const QString& c : storedCodeCandidates(typed, text(q, 0), text(q, 1)))
                if (!candidates.contains(c))
                    candidates << c;
            q.next();
        }
    }
    // Items are kept only when their stored or printed code equals the typed text, and the
    // reported codes are the stored codes of those items, sorted.
    const QVector<qint64> items = itemsOfCodes(candidates, typed);
    QStringList codes;
    for (qint64 id : items)
        if (!codes.contains(m_items[id].gravada))
            codes << m_items[id].gravada;
    std::sort(codes.begin(), codes.end());
    result.codes = codes;
    return boxesOfItems(items);
}

TraceResult Tracer::run()
{
    TraceResult result;
    result.start = m_start;
    // result.start was copied before this clamp, so it keeps the limit as asked; a negative limit
    // is walked as 0.
    if (m_start.depthLimit < 0)
        m_start.depthLimit = 0;
    // momento is taken before any query of the trace.
    result.momento = DataHoraServidor();
    const QVector<qint64> level0 = startBoxes(result);
    const Ligacao ligacao0 = m_start.kind == TraceStart::Kind::Box    ? Ligacao::Caixa
                             : m_start.kind == TraceStart::Kind::Code ? Ligacao::Codigo
                                                                      : Ligacao::Romaneio;
    addRows(level0, 0, ligacao0, {});
    fetchDetails(level0);
    // Only level-0 rows exist here; they show their entry document, while later rows get the
    // linking OP from follow.
    for (TraceRow& r : m_rows)
        r.documento = r.documentoEntrada;
    // The backward walk runs first, so the forward cycle test already sees the negative levels.
    // Any direction other than Forward and Back runs both walks.
    if (m_start.direction != Direction::Forward)
        follow(level0, -1);
    if (m_start.direction != Direction::Back)
        follow(level0, +1);

    // Stable sort by level, then box id; m_index no longer matches m_rows after this.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const TraceRow& a, const TraceRow& b) {
        return a.nivel != b.nivel ? a.nivel < b.nivel : a.idLoteEntrada < b.idLoteEntrada;
    });
    for (const TraceRow& r : m_rows) {
        result.minLevel = std::min(result.minLevel, r.nivel);
        result.maxLevel = std::max(result.maxLevel, r.nivel);
    }
    result.cycles = m_cycles;
    result.depthLimitReached = m_limit;
    // The summary is built from the sorted rows before they are moved into result.
    result.summary = buildSummary(m_rows);
    result.rows = std::move(m_rows);
    return result;
}

// A regular expression split into its top-level parts: plain literal text
// and capturing groups. Returns false for anything else (alternation,
// quantifiers outside groups, nested groups, classes outside groups).
struct PatternPart
{
    // true for a capturing group, whose text is its inner expression; false for literal text whose
    // escapes are already removed.
    bool group = false;
    QString text; // the literal, or the group's inner expression
};

// One leading ^ and one trailing unescaped $ are dropped. Outside groups only plain characters and
// escaped symbols are accepted, the latter unescaped, so "\." becomes a literal dot. For
// ^(\d{3})-(\d{4})$ the parts are the group \d{3}, the literal -, and the group \d{4}.
bool splitPattern(QString p, QVector<PatternPart>& parts)
{
    if (p.startsWith(u'^'))
        p.remove(0, 1);
    if (p.endsWith(u'$') && !p.endsWith(QStringLiteral("\\$")))
        p.chop(1);
    QString literal;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\') {
            if (i + 1 >= p.size())
                return false;
            const QChar e = p[++i];
            if (e.isLetterOrNumber())
                return false; // a class such as \d, or a backreference
            literal += e;
        } else if (c == u'(') {
            if (!literal.isEmpty())
                parts.push_back({false, literal});
            literal.clear();
            int depth = 1;
            bool inClass = false;
            QString inner;
            qsizetype j = i + 1;
            // A group runs to its closing parenthesis; escapes are copied with their backslash,
            // and parentheses inside [...] do not count.
            for (; j < p.size(); ++j) {
                const QChar d = p[j];
                if (d == u'\\' && j + 1 < p.size()) {
                    inner += d;
                    inner += p[++j];
                    continue;
                }
                if (inClass) {
                    if (d == u']')
                        inClass = false;
                } else if (d == u'[') {
                    inClass = true;
                } else if (d == u'(') {
                    return false; // nested groups renumber: not read backwards
                } else if (d == u')') {
                    if (--depth == 0)
                        break;
                }
                inner += d;
            }
            // An unclosed group, or one starting with ? (non-capturing, named or lookaround), is
            // refused.
            if (j >= p.size() || inner.startsWith(u'?'))
                return false;
            parts.push_back({true, inner});
            i = j;
        } else if (QStringLiteral(".[]{}*+?|^$)").contains(c)) {
            return false;
        } else {
            literal += c;
        }
    }
    if (!literal.isEmpty())
        parts.push_back({false, literal});
    return true;
}

} // namespace

// The upper-case label of each situation; a value outside the enum gives an empty text.
QString situacaoText(Situacao s)
{
    switch (s) {
    case Situacao::Estoque:
        return QStringLiteral("ESTOQUE");
    case Situacao::Expedida:
        return QStringLiteral("EXPEDIDA");
    case Situacao::Inventario:
        return QStringLiteral("INVENTARIO");
    case Situacao::Reprocessada:
        return QStringLiteral("REPROCESSADA");
    case Situacao::Requisitada:
        return QStringLiteral("REQUISITADA");
    }
    return {};
}

// The upper-case label of each link kind; a value outside the enum gives an empty text.
QString ligacaoText(Ligacao l)
{
    switch (l) {
    case Ligacao::Codigo:
        return QStringLiteral("CODIGO");
    case Ligacao::Caixa:
        return QStringLiteral("CAIXA");
    case Ligacao::Romaneio:
        return QStringLiteral("ROMANEIO");
    case Ligacao::Consumo:
        return QStringLiteral("CONSUMO");
    case Ligacao::Reprocesso:
        return QStringLiteral("REPROCESSO");
    }
    return {};
}

// Returns at most one stored form of printed. In formato, \1 to \9 stand for padrao's groups and
// \& for the whole match; the format is turned into a pattern over the printed text, and its
// captures are put back into padrao's layout. Any case that cannot be reversed gives an empty
// list. Example: padrao ^(\d{3})(\d{4})$, formato \1-\2 and printed 123-4567 give 1234567.
QStringList storedCodeCandidates(const QString& printed, const QString& padrao,
                                 const QString& formato)
{
    QVector<PatternPart> parts;
    if (!splitPattern(padrao, parts))
        return {};
    QVector<QString> groups; // inner expressions by group number - 1
    for (const PatternPart& p : parts)
        if (p.group)
            groups.push_back(p.text);
    // The format as a pattern over the printed text: literals as they are,
    // each group reference as that group's expression, captured.
    QString inverse = QStringLiteral("^");
    QVector<int> order; // group number of each capture of the inverse
    QSet<int> used;
    for (qsizetype i = 0; i < formato.size(); ++i) {
        const QChar c = formato[i];
        if (c == u'\\' && i + 1 < formato.size()) {
            const QChar e = formato[++i];
            if (e == u'&') {
                // The whole match: the stored code's groups and literals.
                QString whole;
                for (const PatternPart& p : parts)
                    whole += p.group ? QStringLiteral("(%1)").arg(p.text)
                                     : QRegularExpression::escape(p.text);
                inverse += whole;
                // All groups are captured in order; a group already referenced, or referenced
                // again later, makes the format irreversible.
                for (int g = 1; g <= groups.size(); ++g) {
                    if (used.contains(g))
                        return {};
                    used.insert(g);
                    order.push_back(g);
                }
                continue;
            }
            if (e.isDigit()) {
                // Only one digit is read, so \0, a reference beyond the groups and a repeated
                // reference are all refused.
                const int g = e.digitValue();
                if (g < 1 || g > groups.size() || used.contains(g))
                    return {};
                used.insert(g);
                order.push_back(g);
                inverse += QStringLiteral("(%1)").arg(groups[g - 1]);
                continue;
            }
            // Other escaped characters, like all plain ones, must appear literally in the printed
            // text.
            inverse += QRegularExpression::escape(QString(e));
            continue;
        }
        inverse += QRegularExpression::escape(QString(c));
    }
    inverse += u'$';
    if (used.size() != groups.size())
        return {}; // a group the format drops cannot be restored
    const QRegularExpression re(inverse);
    if (!re.isValid())
        return {};
    const QRegularExpressionMatch m = re.match(printed);
    if (!m.hasMatch())
        return {};
    QVector<QString> values(groups.size());
    // Capture k + 1 belongs to group order[k] because group expressions hold no parentheses of
    // their own, which splitPattern ensures.
    for (int k = 0; k < order.size(); ++k)
        values[order[k] - 1] = m.captured(k + 1);
    QString stored;
    int g = 0;
    for (const PatternPart& p : parts)
        stored += p.group ? values[g++] : p.text;
    return {stored};
}

// Adds every row to TOTAL and to a line for its situation; rows at level 0 or behind it also count
// under ABATE date, table, and NF or BO entry document. Lines are keyed by section order and key
// text, so sections come out in order with keys sorted as text inside each. Two stock boxes of 10
// and 12 net in one chamber make one ESTOQUE line with 2 boxes and 22 net.
QVector<SummaryRow> buildSummary(const QVector<TraceRow>& rows)
{
    // Ordered sections, each with its keys in order.
    std::map<std::pair<int, QString>, SummaryRow> lines;
    auto add = [&](int order, const QString& secao, const QString& chave, const TraceRow& r) {
        SummaryRow& s = lines[{order, chave}];
        s.secao = secao;
        s.chave = chave;
        ++s.caixas;
        s.quantidadePecas += r.quantidadePecas;
        s.pesoLiquido += r.pesoLiquido;
        s.pesoBruto += r.pesoBruto;
    };
    for (const TraceRow& r : rows) {
        add(0, QStringLiteral("TOTAL"), QString(), r);
        switch (r.situacao) {
        case Situacao::Estoque:
            add(1, QStringLiteral("ESTOQUE"),
                r.camara.isEmpty() ? QStringLiteral("NÃO ENDEREÇADO") : r.camara, r);
            break;
        case Situacao::Expedida:
            add(2, QStringLiteral("EXPEDIDA"),
                QStringLiteral("Romaneio %1 - %2")
                    .arg(r.romaneio)
                    .arg(r.pais.isEmpty() ? QStringLiteral("sem país") : r.pais),
                r);
            break;
        case Situacao::Inventario:
            add(3, QStringLiteral("INVENTARIO"),
                QStringLiteral("Inventário %1 - %2").arg(r.inventario).arg(r.descricaoAlmoxarifado),
                r);
            break;
        case Situacao::Reprocessada:
            add(4, QStringLiteral("REPROCESSADA"), QStringLiteral("OP %1").arg(r.tabelaConsumo), r);
            break;
        case Situacao::Requisitada:
            add(5, QStringLiteral("REQUISITADA"), QString(), r);
            break;
        }
        if (r.nivel > 0)
            continue;
        // Dates are keyed as yyyy-MM-dd, so their text order is their date order.
        if (r.dataAbate.isValid())
            add(6, QStringLiteral("ABATE"), r.dataAbate.toString(QStringLiteral("yyyy-MM-dd")), r);
        if (r.idTabelaPcp != 0)
            add(7, QStringLiteral("TABELA"),
                QStringLiteral("OP %1 - empresa %2").arg(r.idTabelaPcp).arg(r.codigoEmpresa), r);
        // Entry documents starting with OP count in neither section.
        if (r.documentoEntrada.startsWith(QStringLiteral("NF ")))
            add(8, QStringLiteral("NOTA"), r.documentoEntrada, r);
        else if (r.documentoEntrada.startsWith(QStringLiteral("BO ")))
            add(9, QStringLiteral("BOLETIM"), r.documentoEntrada, r);
    }
    QVector<SummaryRow> out;
    for (auto& [k, s] : lines)
        out.push_back(std::move(s));
    return out;
}

// Each shared statement as complete text, with the id list replaced by 1, 2, 3; named parameters
// such as :CODIGO stay as they are. The statements written inside startBoxes are not included.
QStringList traceStatements()
{
    QStringList out;
    for (const QString* sql :
         {&kItemSql, &kBoxSql, &kInventorySql, &kConsumedBySql, &kConsumedInSql, &kProducedSql,
          &kBoxesOfItemsSql, &kItemsOfCodeSql, &kItemsOfListSql})
        out << QString(*sql).replace(QStringLiteral("%IDS%"), QStringLiteral("1, 2, 3"));
    return out;
}

// A new Tracer per call, so no rows or caches carry from one trace to the next.
TraceResult runTrace(const TraceStart& start)
{
    return Tracer(start).run();
}

} // namespace norva::trace
