-- Tables of the suite that the traceability report reads, and the tables of
-- the server objects. Parents come before their children so that the foreign
-- keys can be declared inline.
--
-- Types: identifiers, codes and keys bigint; quantities and weights numeric;
-- dates timestamp(0) (a date with its time of day to the second); texts
-- varchar; images bytea.

-- ---------------------------------------------------------------------------
-- Companies, countries, slaughter destinations, chambers, warehouses
-- ---------------------------------------------------------------------------

create table if not exists norva_fis.empresa (
    codigo_empresa bigint not null,
    razao_social   varchar(100),
    logotipo       bytea,
    constraint pk_empresa primary key (codigo_empresa)
);

create table if not exists norva_fis.pais (
    id_pais     bigint not null,
    codigo_pais bigint not null,
    descricao   varchar(100),
    constraint pk_pais primary key (id_pais)
);
create unique index if not exists ux_pais_codigo on norva_fis.pais (codigo_pais);

create table if not exists norva_pec.destino_abate (
    id_destino_abate bigint not null,
    sigla            varchar(10),
    descricao        varchar(100),
    constraint pk_destino_abate primary key (id_destino_abate)
);

create table if not exists norva_mat.camara (
    id_camara     bigint not null,
    numero_camara bigint not null,
    descricao     varchar(100),
    constraint pk_camara primary key (id_camara)
);
create index if not exists ix_camara_numero on norva_mat.camara (numero_camara);

create table if not exists norva_mat.almoxarifado (
    codigo_almoxarifado bigint not null,
    codigo_empresa      bigint,
    descricao           varchar(100),
    constraint pk_almoxarifado primary key (codigo_almoxarifado),
    constraint fk_almoxarifado_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);
create index if not exists ix_almoxarifado_empresa on norva_mat.almoxarifado (codigo_empresa);

-- ---------------------------------------------------------------------------
-- Product families, groups, lines, products and product mixes
-- ---------------------------------------------------------------------------

create table if not exists norva_pcp.familia (
    id_familia     bigint not null,
    codigo_familia bigint not null,
    descricao      varchar(100),
    ativo          numeric(1),
    constraint pk_familia primary key (id_familia)
);
create unique index if not exists ux_familia_codigo on norva_pcp.familia (codigo_familia);

create table if not exists norva_pcp.grupo (
    id_grupo   bigint not null,
    id_familia bigint not null,
    descricao  varchar(100),
    constraint pk_grupo primary key (id_grupo),
    constraint fk_grupo_familia foreign key (id_familia)
        references norva_pcp.familia (id_familia)
);
create index if not exists ix_grupo_familia on norva_pcp.grupo (id_familia);

create table if not exists norva_ven.linha (
    sequencial_linha bigint not null,
    descricao        varchar(100),
    origem           varchar(1),
    constraint pk_linha primary key (sequencial_linha)
);

create table if not exists norva_ven.produto (
    sequencial_produto bigint not null,
    codigo_produto     bigint not null,
    descricao          varchar(200),
    id_grupo           bigint,
    sequencial_linha   bigint,
    constraint pk_produto primary key (sequencial_produto),
    constraint fk_produto_grupo foreign key (id_grupo)
        references norva_pcp.grupo (id_grupo),
    constraint fk_produto_linha foreign key (sequencial_linha)
        references norva_ven.linha (sequencial_linha)
);
create unique index if not exists ux_produto_codigo on norva_ven.produto (codigo_produto);
create index if not exists ix_produto_grupo on norva_ven.produto (id_grupo);
create index if not exists ix_produto_linha on norva_ven.produto (sequencial_linha);

create table if not exists norva_ven.produto_mix (
    id_produto_mix bigint not null,
    descricao      varchar(100),
    constraint pk_produto_mix primary key (id_produto_mix)
);

create table if not exists norva_ven.produto_mix_item (
    id_produto_mix     bigint not null,
    sequencial_produto bigint not null,
    constraint pk_produto_mix_item primary key (id_produto_mix, sequencial_produto),
    constraint fk_produto_mix_item_mix foreign key (id_produto_mix)
        references norva_ven.produto_mix (id_produto_mix),
    constraint fk_produto_mix_item_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto)
);
create index if not exists ix_produto_mix_item_produto
    on norva_ven.produto_mix_item (sequencial_produto);

-- ---------------------------------------------------------------------------
-- Sales orders, shipping lists, orders and their lots
-- ---------------------------------------------------------------------------

create table if not exists norva_ven.ordem_venda (
    id_ordem_venda   bigint not null,
    pais_destino     bigint,
    id_destino_abate bigint,
    constraint pk_ordem_venda primary key (id_ordem_venda),
    constraint fk_ordem_venda_pais foreign key (pais_destino)
        references norva_fis.pais (id_pais),
    constraint fk_ordem_venda_destino foreign key (id_destino_abate)
        references norva_pec.destino_abate (id_destino_abate)
);

create table if not exists norva_ven.romaneio (
    sequencial_romaneio bigint not null,
    codigo_empresa      bigint,
    data                timestamp(0) without time zone,
    placa_veiculo       varchar(10),
    constraint pk_romaneio primary key (sequencial_romaneio),
    constraint fk_romaneio_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);
create index if not exists ix_romaneio_empresa_data on norva_ven.romaneio (codigo_empresa, data);

create table if not exists norva_ven.pedido (
    sequencial_pedido   bigint not null,
    codigo_empresa      bigint,
    sequencial_romaneio bigint,
    data_faturamento    timestamp(0) without time zone,
    constraint pk_pedido primary key (sequencial_pedido),
    constraint fk_pedido_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa),
    constraint fk_pedido_romaneio foreign key (sequencial_romaneio)
        references norva_ven.romaneio (sequencial_romaneio)
);
create index if not exists ix_pedido_romaneio on norva_ven.pedido (sequencial_romaneio);

create table if not exists norva_ven.item_pedido (
    sequencial_item_pedido bigint not null,
    sequencial_pedido      bigint not null,
    sequencial_produto     bigint,
    constraint pk_item_pedido primary key (sequencial_item_pedido),
    constraint fk_item_pedido_pedido foreign key (sequencial_pedido)
        references norva_ven.pedido (sequencial_pedido),
    constraint fk_item_pedido_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto)
);
create index if not exists ix_item_pedido_pedido on norva_ven.item_pedido (sequencial_pedido);

create table if not exists norva_ven.item_pedido_lote (
    id_item_pedido_lote    bigint not null,
    sequencial_item_pedido bigint not null,
    constraint pk_item_pedido_lote primary key (id_item_pedido_lote),
    constraint fk_item_pedido_lote_item foreign key (sequencial_item_pedido)
        references norva_ven.item_pedido (sequencial_item_pedido)
);
create index if not exists ix_item_pedido_lote_item
    on norva_ven.item_pedido_lote (sequencial_item_pedido);

-- ---------------------------------------------------------------------------
-- Receptions and transfers, customer returns
-- ---------------------------------------------------------------------------

create table if not exists norva_ven.recepcao_produto (
    id_recepcao_produto bigint not null,
    codigo_empresa      bigint,
    numero_nota_entrada bigint,
    data_recepcao       timestamp(0) without time zone,
    constraint pk_recepcao_produto primary key (id_recepcao_produto),
    constraint fk_recepcao_produto_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);

create table if not exists norva_ven.item_recepcao_produto (
    id_item_recepcao_produto bigint not null,
    id_recepcao_produto      bigint not null,
    sequencial_produto       bigint,
    constraint pk_item_recepcao_produto primary key (id_item_recepcao_produto),
    constraint fk_item_recepcao_produto_recepcao foreign key (id_recepcao_produto)
        references norva_ven.recepcao_produto (id_recepcao_produto),
    constraint fk_item_recepcao_produto_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto)
);
create index if not exists ix_item_recepcao_produto_recepcao
    on norva_ven.item_recepcao_produto (id_recepcao_produto);

create table if not exists norva_ven.boletim_ocorrencia_dev_item (
    id_boletim_ocorrencia_dev_item bigint not null,
    id_boletim_ocorrencia_dev      bigint not null,
    constraint pk_boletim_ocorrencia_dev_item primary key (id_boletim_ocorrencia_dev_item)
);
create index if not exists ix_boletim_ocorrencia_dev_item_boletim
    on norva_ven.boletim_ocorrencia_dev_item (id_boletim_ocorrencia_dev);

create table if not exists norva_ven.item_lote_devolucao (
    id_item_lote_devolucao         bigint not null,
    id_boletim_ocorrencia_dev_item bigint not null,
    constraint pk_item_lote_devolucao primary key (id_item_lote_devolucao),
    constraint fk_item_lote_devolucao_boletim foreign key (id_boletim_ocorrencia_dev_item)
        references norva_ven.boletim_ocorrencia_dev_item (id_boletim_ocorrencia_dev_item)
);
create index if not exists ix_item_lote_devolucao_boletim
    on norva_ven.item_lote_devolucao (id_boletim_ocorrencia_dev_item);

-- ---------------------------------------------------------------------------
-- Production tables, their items and boxes
-- ---------------------------------------------------------------------------

create table if not exists norva_pcp.tabela_pcp (
    id_tabela_pcp  bigint not null,
    codigo_empresa bigint,
    id_ordem_venda bigint,
    operacao       varchar(1),
    constraint pk_tabela_pcp primary key (id_tabela_pcp),
    constraint fk_tabela_pcp_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa),
    constraint fk_tabela_pcp_ordem_venda foreign key (id_ordem_venda)
        references norva_ven.ordem_venda (id_ordem_venda)
);
create index if not exists ix_tabela_pcp_empresa on norva_pcp.tabela_pcp (codigo_empresa);

create table if not exists norva_pcp.item_tabela_pcp (
    id_item_tabela_pcp bigint not null,
    id_tabela_pcp      bigint not null,
    sequencial_produto bigint,
    id_ordem_venda     bigint,
    codigo_empresa     bigint,
    data_abate         timestamp(0) without time zone,
    data_producao      timestamp(0) without time zone,
    rastreabilidade    varchar(100),
    constraint pk_item_tabela_pcp primary key (id_item_tabela_pcp),
    constraint fk_item_tabela_pcp_tabela foreign key (id_tabela_pcp)
        references norva_pcp.tabela_pcp (id_tabela_pcp),
    constraint fk_item_tabela_pcp_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto),
    constraint fk_item_tabela_pcp_ordem_venda foreign key (id_ordem_venda)
        references norva_ven.ordem_venda (id_ordem_venda),
    constraint fk_item_tabela_pcp_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);
create index if not exists ix_item_tabela_pcp_tabela on norva_pcp.item_tabela_pcp (id_tabela_pcp);
create index if not exists ix_item_tabela_pcp_produto
    on norva_pcp.item_tabela_pcp (sequencial_produto);
-- The recall trace finds the production items of a traceability code.
create index if not exists ix_item_tabela_pcp_rastreabilidade
    on norva_pcp.item_tabela_pcp (rastreabilidade);

-- One row per box ("lote de entrada"). The optional references say where the
-- box came from (reception item, return-lot item) and where it went (order
-- lot, material requisition item).
create table if not exists norva_pcp.lote_entrada (
    id_lote_entrada            bigint not null,
    id_item_tabela_pcp         bigint,
    sequencial_produto         bigint,
    quantidade                 numeric,
    peso                       numeric,
    tara_total                 numeric,
    data_producao              timestamp(0) without time zone,
    data_impressa              timestamp(0) without time zone,
    data_etiqueta              timestamp(0) without time zone,
    data_movimentacao_saida    timestamp(0) without time zone,
    id_camara                  bigint,
    certificado_sanitario      varchar(100),
    id_requisicao_produto_item bigint,
    id_item_recepcao_produto   bigint,
    id_item_lote_devolucao     bigint,
    id_item_pedido_lote        bigint,
    constraint pk_lote_entrada primary key (id_lote_entrada),
    constraint fk_lote_entrada_item foreign key (id_item_tabela_pcp)
        references norva_pcp.item_tabela_pcp (id_item_tabela_pcp),
    constraint fk_lote_entrada_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto),
    constraint fk_lote_entrada_camara foreign key (id_camara)
        references norva_mat.camara (id_camara),
    constraint fk_lote_entrada_recepcao foreign key (id_item_recepcao_produto)
        references norva_ven.item_recepcao_produto (id_item_recepcao_produto),
    constraint fk_lote_entrada_devolucao foreign key (id_item_lote_devolucao)
        references norva_ven.item_lote_devolucao (id_item_lote_devolucao),
    constraint fk_lote_entrada_pedido_lote foreign key (id_item_pedido_lote)
        references norva_ven.item_pedido_lote (id_item_pedido_lote)
);
create index if not exists ix_lote_entrada_item on norva_pcp.lote_entrada (id_item_tabela_pcp);
create index if not exists ix_lote_entrada_pedido_lote
    on norva_pcp.lote_entrada (id_item_pedido_lote);
create index if not exists ix_lote_entrada_recepcao
    on norva_pcp.lote_entrada (id_item_recepcao_produto);
create index if not exists ix_lote_entrada_devolucao
    on norva_pcp.lote_entrada (id_item_lote_devolucao);
create index if not exists ix_lote_entrada_camara on norva_pcp.lote_entrada (id_camara);
create index if not exists ix_lote_entrada_data_producao on norva_pcp.lote_entrada (data_producao);
create index if not exists ix_lote_entrada_produto on norva_pcp.lote_entrada (sequencial_produto);
-- The production items of the boxes of a period, read from the index alone
-- (the items of the movement report).
create index if not exists ix_lote_entrada_data_item
    on norva_pcp.lote_entrada (data_producao, id_item_tabela_pcp);
-- The received and the returned boxes by production date: the movement report
-- finds those of its period without reading the others.
create index if not exists ix_lote_entrada_recepcao_data
    on norva_pcp.lote_entrada (data_producao) where id_item_recepcao_produto is not null;
create index if not exists ix_lote_entrada_devolucao_data
    on norva_pcp.lote_entrada (data_producao) where id_item_lote_devolucao is not null;

-- ---------------------------------------------------------------------------
-- Reprocessing: production orders and deboning weighings
-- ---------------------------------------------------------------------------

create table if not exists norva_pcp.ordem_producao (
    id_ordem_producao bigint not null,
    id_tabela_pcp     bigint,
    constraint pk_ordem_producao primary key (id_ordem_producao),
    constraint fk_ordem_producao_tabela foreign key (id_tabela_pcp)
        references norva_pcp.tabela_pcp (id_tabela_pcp)
);
create index if not exists ix_ordem_producao_tabela on norva_pcp.ordem_producao (id_tabela_pcp);

create table if not exists norva_pec.pesagem_desossa (
    id_pesagem_desossa bigint not null,
    id_ordem_producao  bigint,
    sequencial_produto bigint,
    id_lote_entrada    bigint,
    data_movimento     timestamp(0) without time zone,
    peso               numeric,
    constraint pk_pesagem_desossa primary key (id_pesagem_desossa),
    constraint fk_pesagem_desossa_ordem foreign key (id_ordem_producao)
        references norva_pcp.ordem_producao (id_ordem_producao),
    constraint fk_pesagem_desossa_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto),
    constraint fk_pesagem_desossa_lote foreign key (id_lote_entrada)
        references norva_pcp.lote_entrada (id_lote_entrada)
);
create index if not exists ix_pesagem_desossa_lote on norva_pec.pesagem_desossa (id_lote_entrada);
create index if not exists ix_pesagem_desossa_ordem on norva_pec.pesagem_desossa (id_ordem_producao);

-- ---------------------------------------------------------------------------
-- Inventories and the boxes they wrote off
-- ---------------------------------------------------------------------------

create table if not exists norva_pcp.inventario (
    id_inventario       bigint not null,
    codigo_almoxarifado bigint,
    data_inventario     timestamp(0) without time zone,
    constraint pk_inventario primary key (id_inventario),
    constraint fk_inventario_almoxarifado foreign key (codigo_almoxarifado)
        references norva_mat.almoxarifado (codigo_almoxarifado)
);
create index if not exists ix_inventario_almoxarifado on norva_pcp.inventario (codigo_almoxarifado);

create table if not exists norva_pcp.inventario_produto (
    id_inventario_produto bigint not null,
    id_inventario         bigint not null,
    sequencial_produto    bigint,
    constraint pk_inventario_produto primary key (id_inventario_produto),
    constraint fk_inventario_produto_inventario foreign key (id_inventario)
        references norva_pcp.inventario (id_inventario),
    constraint fk_inventario_produto_produto foreign key (sequencial_produto)
        references norva_ven.produto (sequencial_produto)
);
create index if not exists ix_inventario_produto_inventario
    on norva_pcp.inventario_produto (id_inventario);

create table if not exists norva_pcp.inventario_canceladas (
    id_inventario_canceladas bigint not null,
    id_inventario_produto    bigint not null,
    id_lote_entrada          bigint not null,
    constraint pk_inventario_canceladas primary key (id_inventario_canceladas),
    constraint fk_inventario_canceladas_produto foreign key (id_inventario_produto)
        references norva_pcp.inventario_produto (id_inventario_produto),
    constraint fk_inventario_canceladas_lote foreign key (id_lote_entrada)
        references norva_pcp.lote_entrada (id_lote_entrada)
);
create index if not exists ix_inventario_canceladas_lote
    on norva_pcp.inventario_canceladas (id_lote_entrada);
create index if not exists ix_inventario_canceladas_produto
    on norva_pcp.inventario_canceladas (id_inventario_produto);

-- ---------------------------------------------------------------------------
-- Tables of the server objects
-- ---------------------------------------------------------------------------

-- Companies that a database user may see (norva.permissao_empresa). USUARIO
-- is compared upper-cased with the login user.
create table if not exists norva.permissao_usuario_empresa (
    usuario        varchar(60) not null,
    codigo_empresa bigint not null,
    constraint pk_permissao_usuario_empresa primary key (usuario, codigo_empresa),
    constraint fk_permissao_usuario_empresa_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);

-- Texts shown for server error messages (norva.pkg_erro__mensagem_erro).
create table if not exists norva.erro_mensagem (
    id_erro_mensagem bigint not null,
    prioridade       numeric,
    padrao           varchar(400) not null,
    texto            varchar(4000) not null,
    constraint pk_erro_mensagem primary key (id_erro_mensagem)
);

-- Offset of the server clock in seconds (ora.sysdate); always one row.
create table if not exists norva.relogio_servidor (
    deslocamento_segundos numeric not null
);
create unique index if not exists ux_relogio_servidor_unica on norva.relogio_servidor ((true));
insert into norva.relogio_servidor (deslocamento_segundos)
select 0
 where not exists (select 1 from norva.relogio_servidor);

-- Mark of a complete database: one row, written last by whoever fills the
-- database (sql/install-postgres.sh, the schema installer, the demo generator
-- in the same transaction as its rows).
create table if not exists norva.banco_completo (
    data_conclusao timestamp not null
);

-- Roles that ora.set_role may enable, with the SHA-256 (hex, lower case) of
-- each role's password. Filled by the administrator; nobody else reads it.
create table if not exists norva.papel_sessao (
    nome_papel varchar(60) not null,
    hash_senha varchar(64) not null,
    constraint pk_papel_sessao primary key (nome_papel)
);
revoke all on norva.papel_sessao from public;

-- Per-company format of traceability codes
-- (norva_pcp.pkg_parametros__reformata_cod_rastreabilidade).
create table if not exists norva_pcp.parametro_rastreabilidade (
    codigo_empresa bigint not null,
    padrao         varchar(200) not null,
    formato        varchar(200) not null,
    constraint pk_parametro_rastreabilidade primary key (codigo_empresa),
    constraint fk_parametro_rastreabilidade_empresa foreign key (codigo_empresa)
        references norva_fis.empresa (codigo_empresa)
);
