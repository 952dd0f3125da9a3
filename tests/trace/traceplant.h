/*
 * Builds the hand-made trace plant with plain INSERTs through db::Query. traceExec runs one
 * statement with positional values, and the tracePlant helpers wrap it for a table, an item, a
 * box, a shipping list and a consumption. buildTracePlant writes the parent rows first: companies,
 * permissions, the code format and reference data. It then writes each table's items and boxes,
 * and links a consumed box to the table that weighed it. Ids are fixed, so tests can name boxes
 * and codes directly, and every row carries fixed dates rather than the current day.
 */
#pragma once

// A small hand-made plant for the recall trace, written on either backend.
//
// Production table 1 (company 1) made item 101, code "AB1234" (printed
// "AB-1234" by company 1's format), with boxes
//   1001 in stock in chamber 1, 1002 shipped on list 50 (China, CN),
//   1003 written off in inventory 70, 1004 consumed by reprocessing table 2.
// Reprocessing chain: table 2 made 2001 (consumed by table 3) and 2002 (in
// stock); table 3 made 3001 (consumed by table 4); table 4 made 4001
// (shipped on list 51).
// Item 501, code "NF0001": box 5001 received with invoice "NF 5001".
// Item 601, code "DV0001": box 6001 returned under "BO 701", then shipped
// again on list 52.
// Corrupt data: table 6 made 8001 and consumed 8001 itself (code "CY0001");
// table 7 made 8101 (code "CY0002"), consumed by table 8, whose box 8201
// (code "CY0003") table 7 consumed.

#include "query.h"
#include "testsupport.h"

#include <QDate>
#include <QVariantList>

namespace norva::test {

// Values are bound by index, in the order the names first appear in the SQL. A repeated name
// counts once: tracePlantBox's :7 and tracePlantShipping's :i each take a single value. execSql
// runs the statement without opening a result set.
inline void traceExec(const char* sql, const QVariantList& values = {})
{
    db::Query q;
    q.setSqlText(QString::fromUtf8(sql));
    for (int i = 0; i < values.size(); ++i)
        q.param(i).setValue(values[i]);
    q.execSql();
}

// buildTracePlant passes "P" for the production table and "R" for every reprocessing table.
inline void tracePlantTable(int id, int empresa, const char* operacao)
{
    traceExec("INSERT INTO NORVA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, OPERACAO) "
              "VALUES (:i, :e, :o)",
              {id, empresa, QString::fromLatin1(operacao)});
}

// ordem defaults to a null QVariant, so only item 101 is given a sales order. Every item gets the
// same slaughter and production dates.
inline void tracePlantItem(int id, int tabela, int produto, const char* code, QVariant ordem = {})
{
    traceExec("INSERT INTO NORVA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
              "SEQUENCIAL_PRODUTO, ID_ORDEM_VENDA, DATA_ABATE, DATA_PRODUCAO, RASTREABILIDADE) "
              "VALUES (:i, :t, :p, :o, :a, :d, :r)",
              {id, tabela, produto, ordem, QDate(2026, 3, 8), QDate(2026, 3, 10),
               QString::fromLatin1(code)});
}

// With the defaults, {id, item} is enough for a plain box of product 1 with two pieces, weight
// 10.5 and tare 0.5, in stock in chamber 11. Aggregate initialisation fills the fields in
// declaration order, so {5001, 501, 1, 2, 10.5, 0.5, 11, 1} sets recepcao to 1.
struct TraceBox
{
    int id;
    int item;
    int produto = 1;
    int pecas = 2;
    double peso = 10.5;
    double tara = 0.5;
    // 11 is the ID_CAMARA of chamber number 1 written by buildTracePlant. A box given {} here has
    // no chamber.
    QVariant camara = 11;
    // recepcao, devolucao and pedidoLote are null unless set. A value links the box to a receipt
    // item, a return item or an order-item lot.
    QVariant recepcao = {};
    QVariant devolucao = {};
    QVariant pedidoLote = {};
};

inline void tracePlantBox(const TraceBox& b)
{
    // The single date bound to :7 fills DATA_PRODUCAO, DATA_IMPRESSA and DATA_ETIQUETA alike.
    traceExec("INSERT INTO NORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_ITEM_TABELA_PCP, "
              "SEQUENCIAL_PRODUTO, QUANTIDADE, PESO, TARA_TOTAL, DATA_PRODUCAO, DATA_IMPRESSA, "
              "DATA_ETIQUETA, ID_CAMARA, ID_ITEM_RECEPCAO_PRODUTO, ID_ITEM_LOTE_DEVOLUCAO, "
              "ID_ITEM_PEDIDO_LOTE) VALUES (:1, :2, :3, :4, :5, :6, :7, :7, :7, :8, :9, :10, :11)",
              {b.id, b.item, b.produto, b.pecas, b.peso, b.tara, QDate(2026, 3, 10), b.camara,
               b.recepcao, b.devolucao, b.pedidoLote});
}

// A shipping list with one order and an order-item lot; returns the lot.
inline int tracePlantShipping(int romaneio)
{
    // Every key is derived from the list number. List 50 gets order 500, order item 500 and lot
    // 500, and the returned 500 becomes the box's pedidoLote.
    traceExec("INSERT INTO NORVA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, "
              "PLACA_VEICULO) VALUES (:r, 1, :d, 'ABC1234')",
              {romaneio, QDate(2026, 3, 20)});
    traceExec("INSERT INTO NORVA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, "
              "SEQUENCIAL_ROMANEIO, DATA_FATURAMENTO) VALUES (:p, 1, :r, :d)",
              {romaneio * 10, romaneio, QDate(2026, 3, 21)});
    traceExec("INSERT INTO NORVA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
              "SEQUENCIAL_PRODUTO) VALUES (:i, :p, 1)",
              {romaneio * 10, romaneio * 10});
    traceExec("INSERT INTO NORVA_VEN.ITEM_PEDIDO_LOTE (ID_ITEM_PEDIDO_LOTE, "
              "SEQUENCIAL_ITEM_PEDIDO) VALUES (:i, :i)",
              {romaneio * 10});
    return romaneio * 10;
}

// The box weighed by a production order of table (consumed by it).
inline void tracePlantConsume(int box, int tabela)
{
    // The order id is tabela * 100, so table 2 gets order 200. The NOT EXISTS guard writes that
    // order only once, however many boxes the table consumes.
    traceExec("INSERT INTO NORVA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) "
              "SELECT :o, :t FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
              "NORVA_PCP.ORDEM_PRODUCAO WHERE ID_ORDEM_PRODUCAO = :o)",
              {tabela * 100, tabela});
    // The weighing id reuses the box id, and its weight is 1.
    traceExec("INSERT INTO NORVA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, "
              "SEQUENCIAL_PRODUTO, ID_LOTE_ENTRADA, DATA_MOVIMENTO, PESO) VALUES (:b, :o, 1, "
              ":b, :d, 1)",
              {box, tabela * 100, QDate(2026, 3, 15)});
}

// Writes the whole plant on the connection "Data_Base"; user is the login
// whose company permissions apply.
inline void buildTracePlant(const QString& user)
{
    // Two companies exist, and the user gets permission on both.
    traceExec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um')");
    traceExec("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Dois')");
    for (int e = 1; e <= 2; ++e)
        traceExec("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                  "VALUES (:u, :e)",
                  {user, e});
    // Only company 1 has a format. The pattern takes two letters and four digits, and the format
    // joins them with a hyphen, so AB1234 prints as AB-1234. In C++ the doubled backslashes reach
    // the SQL as \1 and \2.
    traceExec("INSERT INTO NORVA_PCP.PARAMETRO_RASTREABILIDADE (CODIGO_EMPRESA, PADRAO, FORMATO) "
              "VALUES (1, '^([A-Z]{2})([0-9]{4})$', '\\1-\\2')");
    traceExec("INSERT INTO NORVA_VEN.LINHA (SEQUENCIAL_LINHA, DESCRICAO, ORIGEM) "
              "VALUES (1, 'Cortes', 'P')");
    traceExec("INSERT INTO NORVA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
              "SEQUENCIAL_LINHA) VALUES (1, 100, 'Picanha', 1)");
    traceExec("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) "
              "VALUES (11, 1, 'Câmara A')");
    traceExec("INSERT INTO NORVA_FIS.PAIS (ID_PAIS, CODIGO_PAIS, DESCRICAO) "
              "VALUES (2, 160, 'China')");
    traceExec("INSERT INTO NORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO) "
              "VALUES (1, 'CN', 'China')");
    traceExec("INSERT INTO NORVA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, PAIS_DESTINO, "
              "ID_DESTINO_ABATE) VALUES (1, 2, 1)");
    traceExec("INSERT INTO NORVA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, "
              "DESCRICAO) VALUES (10, 1, 'Estoque')");

    tracePlantTable(1, 1, "P");
    // Tables 2, 3 and 4 form the reprocessing chain. Tables 6, 7 and 8 hold the looping data.
    for (int t : {2, 3, 4, 6, 7, 8})
        tracePlantTable(t, 1, "R");

    tracePlantItem(101, 1, 1, "AB1234", 1);
    tracePlantBox({1001, 101});
    // tracePlantShipping(50) runs before box 1002 is written, because the argument is evaluated
    // first. The box then carries lot 500.
    tracePlantBox({1002, 101, 1, 3, 11.0, 1.0, {}, {}, {}, tracePlantShipping(50)});
    tracePlantBox({1003, 101, 1, 4, 12.0, 1.0});
    // Inventory 70 leads to product 71, whose cancelled entry 72 names box 1003. That is how the
    // box is written off.
    traceExec("INSERT INTO NORVA_PCP.INVENTARIO (ID_INVENTARIO, CODIGO_ALMOXARIFADO, "
              "DATA_INVENTARIO) VALUES (70, 10, :d)",
              {QDate(2026, 3, 30)});
    traceExec("INSERT INTO NORVA_PCP.INVENTARIO_PRODUTO (ID_INVENTARIO_PRODUTO, ID_INVENTARIO) "
              "VALUES (71, 70)");
    traceExec("INSERT INTO NORVA_PCP.INVENTARIO_CANCELADAS (ID_INVENTARIO_CANCELADAS, "
              "ID_INVENTARIO_PRODUTO, ID_LOTE_ENTRADA) VALUES (72, 71, 1003)");
    tracePlantBox({1004, 101, 1, 5, 13.0, 1.0});
    // Consuming 1004 by table 2 links item 101's boxes to table 2's output. A forward trace from
    // AB1234 therefore reaches 1001 to 1004 at level 0, then 2001 and 2002, 3001 and 4001, which
    // is eight boxes with 4001 at level 3.
    tracePlantConsume(1004, 2);

    tracePlantItem(201, 2, 1, "RP0001");
    tracePlantBox({2001, 201});
    tracePlantBox({2002, 201});
    tracePlantConsume(2001, 3);
    tracePlantItem(301, 3, 1, "RP0002");
    tracePlantBox({3001, 301});
    tracePlantConsume(3001, 4);
    tracePlantItem(401, 4, 1, "RP0003");
    tracePlantBox({4001, 401, 1, 2, 10.5, 0.5, {}, {}, {}, tracePlantShipping(51)});

    traceExec("INSERT INTO NORVA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
              "NUMERO_NOTA_ENTRADA) VALUES (1, 1, 5001)");
    traceExec("INSERT INTO NORVA_VEN.ITEM_RECEPCAO_PRODUTO (ID_ITEM_RECEPCAO_PRODUTO, "
              "ID_RECEPCAO_PRODUTO) VALUES (1, 1)");
    tracePlantItem(501, 1, 1, "NF0001");
    // Box 5001's recepcao of 1 points to receipt item 1 of receipt 1, whose entry invoice number
    // is 5001.
    tracePlantBox({5001, 501, 1, 2, 10.5, 0.5, 11, 1});

    traceExec("INSERT INTO NORVA_VEN.BOLETIM_OCORRENCIA_DEV_ITEM "
              "(ID_BOLETIM_OCORRENCIA_DEV_ITEM, ID_BOLETIM_OCORRENCIA_DEV) VALUES (1, 701)");
    traceExec("INSERT INTO NORVA_VEN.ITEM_LOTE_DEVOLUCAO (ID_ITEM_LOTE_DEVOLUCAO, "
              "ID_BOLETIM_OCORRENCIA_DEV_ITEM) VALUES (1, 1)");
    tracePlantItem(601, 1, 1, "DV0001");
    // Box 6001 carries return item 1, which belongs to report 701, and also the lot of list 52.
    tracePlantBox({6001, 601, 1, 2, 10.5, 0.5, {}, {}, 1, tracePlantShipping(52)});

    tracePlantItem(801, 6, 1, "CY0001");
    tracePlantBox({8001, 801});
    // Table 6 consumes the very box it made, so the trace meets a loop of length one.
    tracePlantConsume(8001, 6);
    tracePlantItem(811, 7, 1, "CY0002");
    tracePlantBox({8101, 811});
    tracePlantConsume(8101, 8);
    tracePlantItem(821, 8, 1, "CY0003");
    tracePlantBox({8201, 821});
    // Table 7 consumes 8201, made by table 8, which consumed 7's box 8101. This closes a loop of
    // two tables.
    tracePlantConsume(8201, 7);
}

} // namespace norva::test
