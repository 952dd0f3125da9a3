SELECT /*PRG#8480*/
-- Movements of the boxes, one row per box movement with ids, dates and the
-- box's figures (layer 1), and the rows the report takes its texts from:
-- the production items of the boxes read (codes, product, family, slaughter
-- destination, reformatted traceability code), the chambers and the date
-- form of the server. Grouping, sums, balances and order are the client's.
--   K   0 item, 1 production, 2 reprocessing entry, 3 reception, 4 return,
--       5 inventory write-off, 6 reprocessing consumption, 7 shipment,
--       8 shipment of a returned box, 9 chamber, 10 date form, 11 a box of
--       the period read once for its production (or reprocessing entry) and
--       its shipment, 12 product
--   movements: ITEM, N1 chamber, N2 document (OP table, NF, BO, inventory,
--       consuming table, shipping list), N3 quantity, N4 pieces, N5 net
--       weight, N6 tare, D1 print date, D2 label date (entries) or output
--       date (exits), T1 certificate, T2 slaughter destination of the
--       consuming table (6); receptions and returns (3, 4) give N7 the box's
--       product and no N3 (their quantity is the box's product's, as for a
--       box's entry). The filters on the box's item and product are the
--       client's, from the item's and the product's rows: receptions and
--       returns take them all (the mix only for items without a production
--       date), write-offs those of family and product, consumption those of
--       family and product and the mix (only for items with a production
--       date); the company is the item's table's only for boxes, receptions
--       and returns
--   boxes (11): as the movements, with N2 the box's product, N4 its
--       quantity (the quantity as produced when its product's line counts by
--       the quantity) and D2 its label date; N7 1 when it was neither
--       received nor returned (an entry as one of the plant's own boxes when
--       its product has a line; NULL when not), N8 when it was shipped (NULL
--       when not): 7 a box of the plant with a production date, 9 one
--       without, 8 a returned box; N9 the shipping list, D3 the invoice
--       date. What the item (N5 of its row) and the product (N1 of its row)
--       decide the client applies: whether the box is listed, production (1)
--       or reprocessing entry (2) with the item's table as document, the
--       quantity, and whether a box of kind 9 or 8 counts as shipped
--   items: ITEM, N1 product, N2 family code of the break, N3 family code,
--       N4 the item's table, N5 the sum of: 2 its table reprocesses
--       (NVL(OPERACAO,'P') = 'R'), 4 it has a production date, 8 its table's
--       OPERACAO is not 'R', 16 its table is on record and passes the company
--       filter, 32 its product, group and family are on record and pass the
--       family and product filters, 64 it passes the mix filter;
--       D1 slaughter date, T1 code, T2 code as printed, T3 destination of the
--       item's table or item, T4 destination of the item, T5 product code,
--       T6 product text, T7 family description
--   chambers: ITEM chamber id, T1 text with its "NÃO ENDEREÇADO" form, T2 bare text
--   products (12): ITEM product, N1 the sum of: 1 it passes the product
--       filter, 2 it has a line, 4 its line counts by the quantity (ORIGEM
--       'T'); the boxes' movements take these from it
-- A filter is written with its "no filter" value first, (:F = 0 OR X = :F),
-- so that a run without it does not read X for every box (the codes of the
-- family and the product are never NULL).
-- The company of a box's item is the client's (see the item's flags); with a
-- company chosen, the run puts in P_FILTRA_EMPRESA, which also leaves the
-- other companies' boxes on the server ("+": checked on each box of the
-- period rather than leading the search).
-- The chamber condition (P_FILTRA_CAMARA) holds for every box unless a
-- chamber is chosen and chambers break the report; the run leaves it out
-- then, so that a box is not read only to test it.
       10 K,
       CAST(NULL AS NUMERIC) ITEM,
       CAST(NULL AS NUMERIC) N1, CAST(NULL AS NUMERIC) N2, CAST(NULL AS NUMERIC) N3,
       CAST(NULL AS NUMERIC) N4, CAST(NULL AS NUMERIC) N5, CAST(NULL AS NUMERIC) N6,
       CAST(NULL AS DATE) D1, CAST(NULL AS DATE) D2,
       'x' || TO_DATE('2001-02-03 04:05:06', 'YYYY-MM-DD HH24:MI:SS') T1,
       CAST(NULL AS VARCHAR(250)) T2, CAST(NULL AS VARCHAR(250)) T3, CAST(NULL AS VARCHAR(250)) T4,
       CAST(NULL AS VARCHAR(250)) T5, CAST(NULL AS VARCHAR(250)) T6, CAST(NULL AS VARCHAR(250)) T7,
       CAST(NULL AS NUMERIC) N7, CAST(NULL AS NUMERIC) N8, CAST(NULL AS NUMERIC) N9,
       CAST(NULL AS DATE) D3
  FROM DUAL
UNION ALL
SELECT 9, CA.ID_CAMARA, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
       CA.NUMERO_CAMARA || ' - ' || NVL(CA.DESCRICAO, 'NÃO ENDEREÇADO'),
       CA.NUMERO_CAMARA || ' - ' || CA.DESCRICAO,
       NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
  FROM NORVA_MAT.CAMARA CA
UNION ALL
SELECT 12, PB.SEQUENCIAL_PRODUTO,
       CASE WHEN (TO_NUMBER(:CODIGO_PRODUTO) = 0 OR PB.CODIGO_PRODUTO = TO_NUMBER(:CODIGO_PRODUTO))
            THEN 1 ELSE 0 END
       + CASE WHEN L.SEQUENCIAL_LINHA IS NOT NULL THEN 2 ELSE 0 END
       + CASE WHEN L.ORIGEM = 'T' THEN 4 ELSE 0 END,
       NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
  FROM NORVA_VEN.PRODUTO PB
       LEFT JOIN NORVA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = PB.SEQUENCIAL_LINHA
UNION ALL
-- The production items of the boxes read, with the destination country
-- filter (the country is the item's) and, unless items without one are
-- listed, only those with a traceability code. The movements of an item left
-- out here are dropped by the client: the movement branches do not test the
-- item's code or country again for every box.
SELECT 0,
       IT.ID_ITEM_TABELA_PCP,
       IT.SEQUENCIAL_PRODUTO,
       DECODE(:QUEBRA_FAMILIA,0,0,F.CODIGO_FAMILIA),
       F.CODIGO_FAMILIA,
       IT.ID_TABELA_PCP,
       CASE WHEN NVL(T.OPERACAO,'P') = 'R' THEN 2 ELSE 0 END
       + CASE WHEN IT.DATA_PRODUCAO IS NOT NULL THEN 4 ELSE 0 END
       + CASE WHEN T.OPERACAO <> 'R' THEN 8 ELSE 0 END
       + CASE WHEN T.ID_TABELA_PCP IS NOT NULL
               AND T.CODIGO_EMPRESA = DECODE(:CODIGO_EMPRESA, 0, T.CODIGO_EMPRESA, :CODIGO_EMPRESA)
              THEN 16 ELSE 0 END
       + CASE WHEN F.ID_FAMILIA IS NOT NULL
               AND (:CODIGO_FAMILIA = 0 OR F.CODIGO_FAMILIA = :CODIGO_FAMILIA)
               AND (TO_NUMBER(:CODIGO_PRODUTO) = 0 OR P.CODIGO_PRODUTO = TO_NUMBER(:CODIGO_PRODUTO))
              THEN 32 ELSE 0 END
       + CASE WHEN (:UTILIZA_MIX_PRODUTO = 0) OR
                   ((:UTILIZA_MIX_PRODUTO = 1) AND (P.SEQUENCIAL_PRODUTO IN (SELECT MX.SEQUENCIAL_PRODUTO
                     FROM NORVA_VEN.PRODUTO_MIX_ITEM MX WHERE MX.ID_PRODUTO_MIX = DECODE(:ID_PRODUTO_MIX, 0, MX.ID_PRODUTO_MIX, :ID_PRODUTO_MIX))))
              THEN 64 ELSE 0 END,
       NULL,
       IT.DATA_ABATE,
       NULL,
       IT.RASTREABILIDADE,
       NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE(NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA), IT.RASTREABILIDADE),
       NVL(DS.SIGLA, 'MI'),
       NVL(DI.SIGLA, 'MI'),
       LPAD(P.CODIGO_PRODUTO,10,'0'),
       P.CODIGO_PRODUTO || ' - ' || P.DESCRICAO,
       F.DESCRICAO, NULL, NULL, NULL, NULL
  -- The items of the period's boxes: found as a list of the period's items
  -- for a short period (P_ITENS_AGRUPADOS), which the server reads item by
  -- item, or checked on each item against the period's boxes for a longer
  -- one (P_ITENS_DO_PERIODO), or the list's boxes (P_FILTRA_ROMANEIO); the
  -- run puts in one. Items beyond the movements' change nothing: they are
  -- only looked up.
  FROM /*P_ITENS_AGRUPADOS(R) (SELECT LE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.LOTE_ENTRADA LE WHERE LE.ID_ITEM_TABELA_PCP IS NOT NULL AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL GROUP BY LE.ID_ITEM_TABELA_PCP) LEI CROSS JOIN P_ITENS_AGRUPADOS(R)*/
       NORVA_PCP.ITEM_TABELA_PCP IT
       LEFT JOIN NORVA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = IT.ID_TABELA_PCP
       LEFT JOIN NORVA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = IT.SEQUENCIAL_PRODUTO
       LEFT JOIN NORVA_PCP.GRUPO G ON G.ID_GRUPO = P.ID_GRUPO
       LEFT JOIN NORVA_PCP.FAMILIA F ON F.ID_FAMILIA = G.ID_FAMILIA
       LEFT JOIN NORVA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = IT.ID_ORDEM_VENDA
       LEFT JOIN NORVA_FIS.PAIS PAIS ON PAIS.ID_PAIS = OV.PAIS_DESTINO
       LEFT JOIN NORVA_PEC.DESTINO_ABATE DI ON DI.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE
       LEFT JOIN NORVA_VEN.ORDEM_VENDA OVS ON OVS.ID_ORDEM_VENDA = NVL(T.ID_ORDEM_VENDA, IT.ID_ORDEM_VENDA)
       LEFT JOIN NORVA_PEC.DESTINO_ABATE DS ON DS.ID_DESTINO_ABATE = OVS.ID_DESTINO_ABATE
 WHERE (:CODIGO_PAIS = 0 OR NVL(PAIS.CODIGO_PAIS, 0) = :CODIGO_PAIS)
   AND ((:LISTAR_SEM_RASTREABILIDADE = 1) OR (IT.RASTREABILIDADE IS NOT NULL))
   /*P_ITENS_AGRUPADOS(R) AND IT.ID_ITEM_TABELA_PCP = LEI.ID_ITEM_TABELA_PCP P_ITENS_AGRUPADOS(R)*/
   /*P_ITENS_DO_PERIODO(I)*/ AND IT.ID_ITEM_TABELA_PCP IN (SELECT LE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.LOTE_ENTRADA LE WHERE LE.ID_ITEM_TABELA_PCP IS NOT NULL AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL) /*P_ITENS_DO_PERIODO(F)*/
   /*P_FILTRA_ROMANEIO(I)*/ AND IT.ID_ITEM_TABELA_PCP IN (SELECT LE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.LOTE_ENTRADA LE WHERE LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 )) /*P_FILTRA_ROMANEIO(F)*/
UNION ALL
--#CAIXAS: a long period may be read on two connections, the text split at
-- this line and at --#OUTROS_MOVIMENTOS (see the run); on the embedded
-- backend the boxes are split at DATA_CORTE too (P_ATE_O_CORTE,
-- P_DESDE_O_CORTE).
--PRODUÇÃO, --Entrada Reprocesso, --SAÍDAS PRODUÇÃO and --SAÍDAS DEVOLUCAO:
-- each box of the period is read once. It entered as the plant's own box
-- (by the operation of its table) when it was neither received nor
-- returned, and it left when it was shipped on an order of a shipping list.
-- The box's item (with its table, product, group and family) and the box's
-- own product (with its line) are not joined here: their filters and what
-- they decide come with the item's and the product's rows, once each rather
-- than once per box.
SELECT 11,
       LE.ID_ITEM_TABELA_PCP,
       LE.ID_CAMARA,
       LE.SEQUENCIAL_PRODUTO,
       NULL,
       LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL,
       LE.DATA_IMPRESSA, LE.DATA_ETIQUETA,
       LE.CERTIFICADO_SANITARIO, NULL, NULL, NULL, NULL, NULL, NULL,
       CASE WHEN NOT (LE.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL OR LE.ID_ITEM_LOTE_DEVOLUCAO IS NOT NULL)
            THEN 1
       END,
       -- Shipments of the plant's boxes need a production date on the item or
       -- the box (9: the box has none); shipments of returned boxes of items
       -- without one only come from tables that are not reprocessing.
       CASE WHEN PE.SEQUENCIAL_PEDIDO IS NOT NULL
            THEN CASE WHEN LE.ID_ITEM_LOTE_DEVOLUCAO IS NOT NULL THEN 8
                      WHEN LE.DATA_PRODUCAO IS NULL THEN 9 ELSE 7 END
       END,
       DECODE(:QUEBRA_ROMANEIO, 0, NULL, PE.SEQUENCIAL_ROMANEIO),
       PE.DATA_FATURAMENTO
  -- The box's order: looked up key by key for each box (P_PEDIDOS_POR_CAIXA),
  -- or, on the server for a long period, the orders of every shipped box
  -- joined first and the boxes to them once (P_PEDIDOS_AGRUPADOS): one
  -- lookup per box rather than three, most boxes having none. The keys are
  -- unique, so a box has one order at most either way; the run puts in one.
  FROM NORVA_PCP.LOTE_ENTRADA LE
       /*P_PEDIDOS_POR_CAIXA(I)*/
       LEFT JOIN NORVA_VEN.ITEM_PEDIDO_LOTE IPL ON IPL.ID_ITEM_PEDIDO_LOTE = LE.ID_ITEM_PEDIDO_LOTE
       LEFT JOIN NORVA_VEN.ITEM_PEDIDO IPE ON IPE.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO
       LEFT JOIN NORVA_VEN.PEDIDO PE ON PE.SEQUENCIAL_PEDIDO = IPE.SEQUENCIAL_PEDIDO
       /*P_PEDIDOS_POR_CAIXA(F)*/
       /*P_PEDIDOS_AGRUPADOS(R)
       LEFT JOIN (SELECT IPL.ID_ITEM_PEDIDO_LOTE, PE.SEQUENCIAL_PEDIDO, PE.SEQUENCIAL_ROMANEIO, PE.DATA_FATURAMENTO
                    FROM NORVA_VEN.ITEM_PEDIDO_LOTE IPL
                         JOIN NORVA_VEN.ITEM_PEDIDO IPE ON IPE.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO
                         JOIN NORVA_VEN.PEDIDO PE ON PE.SEQUENCIAL_PEDIDO = IPE.SEQUENCIAL_PEDIDO) PE
         ON PE.ID_ITEM_PEDIDO_LOTE = LE.ID_ITEM_PEDIDO_LOTE
       P_PEDIDOS_AGRUPADOS(R)*/
             AND PE.SEQUENCIAL_ROMANEIO = DECODE(:SEQUENCIAL_ROMANEIO, 0, PE.SEQUENCIAL_ROMANEIO, :SEQUENCIAL_ROMANEIO)
             /*P_FILTRA_DATA_BASE(I)*/ AND PE.DATA_FATURAMENTO <= :DATA_BASE /*P_FILTRA_DATA_BASE(F)*/
 WHERE LE.ID_REQUISICAO_PRODUTO_ITEM IS NULL
   -- An entry, an exit or both: the two CASE conditions above (the product's
   -- line is the client's).
   AND (NOT (LE.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL OR LE.ID_ITEM_LOTE_DEVOLUCAO IS NOT NULL)
        OR PE.SEQUENCIAL_PEDIDO IS NOT NULL)
   /*P_FILTRA_DATA(I)*/ AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL /*P_FILTRA_DATA(F)*/
   /*P_ATE_O_CORTE(R) AND LE.DATA_PRODUCAO < :DATA_CORTE P_ATE_O_CORTE(R)*/
   /*P_DESDE_O_CORTE(R) AND LE.DATA_PRODUCAO >= :DATA_CORTE P_DESDE_O_CORTE(R)*/
   /*P_FILTRA_ROMANEIO(I)*/ AND LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 ) /*P_FILTRA_ROMANEIO(F)*/
   AND LE.ID_ITEM_TABELA_PCP IS NOT NULL
   /*P_FILTRA_EMPRESA(R) AND +LE.ID_ITEM_TABELA_PCP IN (SELECT ITE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.TABELA_PCP TE CROSS JOIN NORVA_PCP.ITEM_TABELA_PCP ITE WHERE ITE.ID_TABELA_PCP = TE.ID_TABELA_PCP AND TE.CODIGO_EMPRESA = :CODIGO_EMPRESA) P_FILTRA_EMPRESA(R)*/
   AND LE.SEQUENCIAL_PRODUTO IS NOT NULL
   /*P_FILTRA_CAMARA(I)*/ AND ((NVL(LE.ID_CAMARA,0) = DECODE(:ID_CAMARA, 0, NVL(LE.ID_CAMARA,0), :ID_CAMARA) AND :QUEBRA_CAMARA = 1) OR (:QUEBRA_CAMARA = 0)) /*P_FILTRA_CAMARA(F)*/
UNION ALL
--#OUTROS_MOVIMENTOS
--Entradas Recepção/Transferências
SELECT 3,
       LE.ID_ITEM_TABELA_PCP,
       LE.ID_CAMARA,
       R.NUMERO_NOTA_ENTRADA,
       NULL,
       LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL,
       LE.DATA_IMPRESSA, LE.DATA_ETIQUETA,
       LE.CERTIFICADO_SANITARIO, NULL, NULL, NULL, NULL, NULL, NULL, LE.SEQUENCIAL_PRODUTO, NULL, NULL, NULL
  FROM NORVA_PCP.LOTE_ENTRADA LE
       CROSS JOIN NORVA_VEN.ITEM_RECEPCAO_PRODUTO IR
       JOIN NORVA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = IR.ID_RECEPCAO_PRODUTO
 WHERE LE.ID_REQUISICAO_PRODUTO_ITEM IS NULL
   -- "+" on the box's side: the server joins the boxes found by their date
   -- rather than walking every received (returned) box in this order.
   AND +LE.ID_ITEM_RECEPCAO_PRODUTO = IR.ID_ITEM_RECEPCAO_PRODUTO
   AND LE.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL -- implied; tells the server how few boxes these are
   /*P_FILTRA_DATA(I)*/ AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL /*P_FILTRA_DATA(F)*/
   -- "+": the boxes are found by their production date among the received
   -- (returned) ones, the list checked on each (the embedded backend would
   -- otherwise look up every box of the list).
   /*P_FILTRA_ROMANEIO(I)*/ AND +LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 ) /*P_FILTRA_ROMANEIO(F)*/
   AND LE.ID_ITEM_TABELA_PCP IS NOT NULL
   /*P_FILTRA_EMPRESA(R) AND +LE.ID_ITEM_TABELA_PCP IN (SELECT ITE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.TABELA_PCP TE CROSS JOIN NORVA_PCP.ITEM_TABELA_PCP ITE WHERE ITE.ID_TABELA_PCP = TE.ID_TABELA_PCP AND TE.CODIGO_EMPRESA = :CODIGO_EMPRESA) P_FILTRA_EMPRESA(R)*/
   AND LE.SEQUENCIAL_PRODUTO IS NOT NULL
   /*P_FILTRA_CAMARA(I)*/ AND ((NVL(LE.ID_CAMARA,0) = DECODE(:ID_CAMARA, 0, NVL(LE.ID_CAMARA,0), :ID_CAMARA) AND :QUEBRA_CAMARA = 1) OR (:QUEBRA_CAMARA = 0)) /*P_FILTRA_CAMARA(F)*/
UNION ALL
--Entradas Devolução
SELECT 4,
       LE.ID_ITEM_TABELA_PCP,
       LE.ID_CAMARA,
       BI.ID_BOLETIM_OCORRENCIA_DEV,
       NULL,
       LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL,
       LE.DATA_IMPRESSA, LE.DATA_ETIQUETA,
       LE.CERTIFICADO_SANITARIO, NULL, NULL, NULL, NULL, NULL, NULL, LE.SEQUENCIAL_PRODUTO, NULL, NULL, NULL
  FROM NORVA_PCP.LOTE_ENTRADA LE
       CROSS JOIN NORVA_VEN.ITEM_LOTE_DEVOLUCAO ILD
       JOIN NORVA_VEN.BOLETIM_OCORRENCIA_DEV_ITEM BI ON BI.ID_BOLETIM_OCORRENCIA_DEV_ITEM = ILD.ID_BOLETIM_OCORRENCIA_DEV_ITEM
 WHERE LE.ID_REQUISICAO_PRODUTO_ITEM IS NULL
   AND +LE.ID_ITEM_LOTE_DEVOLUCAO = ILD.ID_ITEM_LOTE_DEVOLUCAO
   AND LE.ID_ITEM_LOTE_DEVOLUCAO IS NOT NULL -- implied; tells the server how few boxes these are
   /*P_FILTRA_DATA(I)*/ AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL /*P_FILTRA_DATA(F)*/
   -- "+": the boxes are found by their production date among the received
   -- (returned) ones, the list checked on each (the embedded backend would
   -- otherwise look up every box of the list).
   /*P_FILTRA_ROMANEIO(I)*/ AND +LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 ) /*P_FILTRA_ROMANEIO(F)*/
   AND LE.ID_ITEM_TABELA_PCP IS NOT NULL
   /*P_FILTRA_EMPRESA(R) AND +LE.ID_ITEM_TABELA_PCP IN (SELECT ITE.ID_ITEM_TABELA_PCP FROM NORVA_PCP.TABELA_PCP TE CROSS JOIN NORVA_PCP.ITEM_TABELA_PCP ITE WHERE ITE.ID_TABELA_PCP = TE.ID_TABELA_PCP AND TE.CODIGO_EMPRESA = :CODIGO_EMPRESA) P_FILTRA_EMPRESA(R)*/
   AND LE.SEQUENCIAL_PRODUTO IS NOT NULL
   /*P_FILTRA_CAMARA(I)*/ AND ((NVL(LE.ID_CAMARA,0) = DECODE(:ID_CAMARA, 0, NVL(LE.ID_CAMARA,0), :ID_CAMARA) AND :QUEBRA_CAMARA = 1) OR (:QUEBRA_CAMARA = 0)) /*P_FILTRA_CAMARA(F)*/
UNION ALL
---Saídas Inventário
SELECT 5,
       LE.ID_ITEM_TABELA_PCP,
       LE.ID_CAMARA,
       I.ID_INVENTARIO,
       1,
       LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL,
       LE.DATA_IMPRESSA, LE.DATA_MOVIMENTACAO_SAIDA,
       LE.CERTIFICADO_SANITARIO, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
  -- Written-off boxes are found through the write-offs, or for a short
  -- period through the boxes of the period, each looked up among the
  -- write-offs (the run picks one of the two orders).
  FROM /*P_SAIDAS_POR_REGISTRO(I)*/ NORVA_PCP.INVENTARIO_CANCELADAS IC CROSS JOIN NORVA_PCP.LOTE_ENTRADA LE /*P_SAIDAS_POR_REGISTRO(F)*/
       /*P_SAIDAS_POR_CAIXA(R) NORVA_PCP.LOTE_ENTRADA LE CROSS JOIN NORVA_PCP.INVENTARIO_CANCELADAS IC P_SAIDAS_POR_CAIXA(R)*/
       JOIN NORVA_PCP.INVENTARIO_PRODUTO IP ON IP.ID_INVENTARIO_PRODUTO = IC.ID_INVENTARIO_PRODUTO
       JOIN NORVA_PCP.INVENTARIO I ON I.ID_INVENTARIO = IP.ID_INVENTARIO
       JOIN NORVA_MAT.ALMOXARIFADO A ON A.CODIGO_ALMOXARIFADO = I.CODIGO_ALMOXARIFADO
 WHERE LE.ID_LOTE_ENTRADA = IC.ID_LOTE_ENTRADA
   AND LE.ID_ITEM_TABELA_PCP IS NOT NULL
   /*P_FILTRA_DATA(I)*/ AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL /*P_FILTRA_DATA(F)*/
   /*P_FILTRA_ROMANEIO(I)*/ AND LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 ) /*P_FILTRA_ROMANEIO(F)*/
   AND A.CODIGO_EMPRESA = DECODE(:CODIGO_EMPRESA, 0, A.CODIGO_EMPRESA, :CODIGO_EMPRESA)
   /*P_FILTRA_CAMARA(I)*/ AND ((NVL(LE.ID_CAMARA,0) = DECODE(:ID_CAMARA, 0, NVL(LE.ID_CAMARA,0), :ID_CAMARA) AND :QUEBRA_CAMARA = 1) OR (:QUEBRA_CAMARA = 0)) /*P_FILTRA_CAMARA(F)*/
UNION ALL
--Saidas para Reprocessamento: T is the reprocessing table that consumed the box.
SELECT 6,
       IT.ID_ITEM_TABELA_PCP,
       LE.ID_CAMARA,
       T.ID_TABELA_PCP,
       1,
       LE.QUANTIDADE, LE.PESO, LE.TARA_TOTAL,
       LE.DATA_IMPRESSA, PD.DATA_MOVIMENTO,
       LE.CERTIFICADO_SANITARIO, NVL(D.SIGLA, 'MI'), NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
  -- As the write-offs: through the weighings or through the boxes.
  FROM /*P_SAIDAS_POR_REGISTRO(I)*/ NORVA_PEC.PESAGEM_DESOSSA PD CROSS JOIN NORVA_PCP.LOTE_ENTRADA LE /*P_SAIDAS_POR_REGISTRO(F)*/
       /*P_SAIDAS_POR_CAIXA(R) NORVA_PCP.LOTE_ENTRADA LE CROSS JOIN NORVA_PEC.PESAGEM_DESOSSA PD P_SAIDAS_POR_CAIXA(R)*/
       CROSS JOIN NORVA_PCP.ITEM_TABELA_PCP IT
       JOIN NORVA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO
       JOIN NORVA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP
       LEFT JOIN NORVA_VEN.ORDEM_VENDA OVS ON OVS.ID_ORDEM_VENDA = NVL(T.ID_ORDEM_VENDA, IT.ID_ORDEM_VENDA)
       LEFT JOIN NORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OVS.ID_DESTINO_ABATE
 WHERE IT.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP
   -- Through the boxes, "+" keeps the server from looking up each weighing's
   -- box by its key: the boxes of the period are read by date and joined.
   /*P_SAIDAS_POR_REGISTRO(I)*/ AND LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA /*P_SAIDAS_POR_REGISTRO(F)*/
   /*P_SAIDAS_POR_CAIXA(R) AND +LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA P_SAIDAS_POR_CAIXA(R)*/
   AND IT.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO
   -- NVL(T.OPERACAO,'P') = 'R', in the form the server estimates from its
   -- statistics.
   AND T.OPERACAO = 'R'
   /*P_FILTRA_DATA(I)*/ AND LE.DATA_PRODUCAO BETWEEN :DATA_INICIAL AND :DATA_FINAL /*P_FILTRA_DATA(F)*/
   /*P_FILTRA_ROMANEIO(I)*/ AND LE.ID_LOTE_ENTRADA IN (SELECT NUMERO FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 ) /*P_FILTRA_ROMANEIO(F)*/
   AND T.CODIGO_EMPRESA = DECODE(:CODIGO_EMPRESA, 0, T.CODIGO_EMPRESA, :CODIGO_EMPRESA)
   /*P_FILTRA_CAMARA(I)*/ AND ((NVL(LE.ID_CAMARA,0) = DECODE(:ID_CAMARA, 0, NVL(LE.ID_CAMARA,0), :ID_CAMARA) AND :QUEBRA_CAMARA = 1) OR (:QUEBRA_CAMARA = 0)) /*P_FILTRA_CAMARA(F)*/
