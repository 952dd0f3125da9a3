-- Session-private tables.
--
-- Each is a base table <name>_dados whose column sid holds the key of the
-- database session that wrote the row, and a view <name> over it that shows
-- the session's own rows without sid. The views are updatable: an INSERT
-- through one fills sid with the session's key (the column default), and an
-- UPDATE or DELETE through one touches only the session's rows. Two sessions
-- never see or change each other's rows through the views.

-- The key of the current database session: generated on first use and kept in
-- the session setting norva.session_key for the rest of the session. It is
-- the backend's process id followed by a random digest, so that the process
-- id tells which server process wrote a row (see norva.limpa_sessoes_encerradas).
--
-- STABLE so that the views' filter is evaluated once per statement and can
-- use the index on sid. Setting the key from a STABLE function is allowed: it
-- changes no table, and every later call returns the same value.
create or replace function norva.session_key() returns text
language plpgsql stable parallel restricted as $$
declare
    v_key text := current_setting('norva.session_key', true);
begin
    if v_key is null or v_key = '' then
        v_key := pg_backend_pid()::text || '.'
                 || md5(pg_backend_pid()::text || clock_timestamp()::text || random()::text);
        perform set_config('norva.session_key', v_key, false);
    end if;
    return v_key;
end
$$;

-- Hand-over rows written by the host and read by the module.
create table if not exists norva.norva_session_dados (
    sid     text not null default norva.session_key(),
    name    varchar(100),
    c_value varchar(4000),
    n_value numeric
);
create index if not exists ix_norva_session_dados on norva.norva_session_dados (sid, name);

create or replace view norva.norva_session as
select name, c_value, n_value
  from norva.norva_session_dados
 where sid = norva.session_key();

-- Selections sent from the client to server queries, one set per CHAVE.
create table if not exists norva.clausula_in_dados (
    sid      text not null default norva.session_key(),
    chave    bigint,
    numero   numeric,
    data     timestamp(0) without time zone,
    caracter varchar(4000)
);
create index if not exists ix_clausula_in_dados on norva.clausula_in_dados (sid, chave, numero);

create or replace view norva.clausula_in as
select chave, numero, data, caracter
  from norva.clausula_in_dados
 where sid = norva.session_key();

-- Accounting inconsistencies recorded for the session
-- (norva_fis.pkg_inconsistencia_contabil__grava_inconsistencia).
create table if not exists norva_fis.inconsistencia_contabilizacao_dados (
    sid            text not null default norva.session_key(),
    codigo_empresa bigint,
    data           timestamp(0) without time zone,
    chave          varchar(100),
    especie        varchar(60),
    documento      varchar(100),
    descricao_erro varchar(4000)
);
create index if not exists ix_inconsistencia_contabilizacao_dados
    on norva_fis.inconsistencia_contabilizacao_dados (sid, data);

create or replace view norva_fis.inconsistencia_contabilizacao as
select codigo_empresa, data, chave, especie, documento, descricao_erro
  from norva_fis.inconsistencia_contabilizacao_dados
 where sid = norva.session_key();

-- Accounting inconsistencies pending in the session
-- (norva_fis.pkg_inconsistencia_contabil__registra_inconsistencia).
create table if not exists norva_fis.inconsistencia_pendente_dados (
    sid            text not null default norva.session_key(),
    codigo_empresa bigint,
    data           timestamp(0) without time zone,
    chave          varchar(100),
    especie        varchar(60),
    documento      varchar(100),
    descricao_erro varchar(4000)
);
create index if not exists ix_inconsistencia_pendente_dados
    on norva_fis.inconsistencia_pendente_dados (sid);

create or replace view norva_fis.inconsistencia_pendente as
select codigo_empresa, data, chave, especie, documento, descricao_erro
  from norva_fis.inconsistencia_pendente_dados
 where sid = norva.session_key();

-- Deletes the rows that sessions which no longer exist left in the
-- session-private tables and returns how many. A server process id that is
-- alive again for a new session keeps the old rows until that process ends;
-- they are invisible to the new session, whose key differs.
create or replace function norva.limpa_sessoes_encerradas() returns bigint
language plpgsql as $$
declare
    v_total bigint := 0;
    v_rows  bigint;
begin
    delete from norva.norva_session_dados d
     where split_part(d.sid, '.', 1) not in (select a.pid::text from pg_stat_activity a);
    get diagnostics v_rows = row_count;
    v_total := v_total + v_rows;

    delete from norva.clausula_in_dados d
     where split_part(d.sid, '.', 1) not in (select a.pid::text from pg_stat_activity a);
    get diagnostics v_rows = row_count;
    v_total := v_total + v_rows;

    delete from norva_fis.inconsistencia_contabilizacao_dados d
     where split_part(d.sid, '.', 1) not in (select a.pid::text from pg_stat_activity a);
    get diagnostics v_rows = row_count;
    v_total := v_total + v_rows;

    delete from norva_fis.inconsistencia_pendente_dados d
     where split_part(d.sid, '.', 1) not in (select a.pid::text from pg_stat_activity a);
    get diagnostics v_rows = row_count;
    v_total := v_total + v_rows;

    return v_total;
end
$$;
