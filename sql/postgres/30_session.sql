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
-- "<backend pid>.<backend start in microseconds since 1970>.<random digest>",
-- so that the rows of a session that has ended (the server process is gone,
-- or another process now has its pid) are told from those of live sessions.
-- Generating the key deletes the rows of ended sessions (see
-- norva.limpa_sessoes_encerradas): rows never accumulate, and no manual call
-- is needed, also after a crash.
--
-- STABLE so that the views' filter is evaluated once per statement and can
-- use the index on sid. Setting the key from a STABLE function is allowed: it
-- changes no table itself, and every later call returns the same value.
create or replace function norva.session_key() returns text
language plpgsql stable parallel restricted as $$
declare
    v_key text := current_setting('norva.session_key', true);
begin
    if v_key is null or v_key = '' then
        v_key := pg_backend_pid()::text || '.'
                 || coalesce((select (extract(epoch from a.backend_start) * 1000000)::bigint::text
                                from pg_catalog.pg_stat_activity a
                               where a.pid = pg_backend_pid()), '0') || '.'
                 || md5(pg_backend_pid()::text || clock_timestamp()::text || random()::text);
        perform set_config('norva.session_key', v_key, false);
        begin
            perform norva.limpa_sessoes_encerradas();
        exception when others then
            -- A read-only transaction cannot delete; the next session will.
            null;
        end;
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

-- Deletes the rows that ended sessions left in the session-private tables
-- and returns how many. A session has ended when no server process has its
-- pid and start time, or when it is an earlier key of the calling process
-- (RESET ALL / DISCARD ALL start a new key). Runs with its owner's rights so
-- that it sees the start time of every process (the owner should be a
-- superuser or a member of pg_read_all_stats; a process whose start time
-- cannot be read counts as alive). Rows locked by another session's
-- statement are left for a later call instead of waiting on them.
create or replace function norva.limpa_sessoes_encerradas() returns bigint
language plpgsql volatile security definer
set search_path = pg_catalog, pg_temp as $$
declare
    v_me    text := pg_backend_pid()::text;
    v_key   text := coalesce(current_setting('norva.session_key', true), '');
    v_total bigint := 0;
    v_rows  bigint;
    v_table text;
begin
    foreach v_table in array array['norva.norva_session_dados', 'norva.clausula_in_dados',
                                   'norva_fis.inconsistencia_contabilizacao_dados',
                                   'norva_fis.inconsistencia_pendente_dados'] loop
        execute format(
            'with vivas as ('
            '    select a.pid::text as pid,'
            '           (extract(epoch from a.backend_start) * 1000000)::bigint::text as inicio'
            '      from pg_stat_activity a) '
            'delete from %s d where d.ctid = any(array('
            '    select x.ctid from %s x'
            '     where (split_part(x.sid, ''.'', 1) = $1 and x.sid <> $2)'
            '        or not exists (select 1 from vivas v'
            '                        where v.pid = split_part(x.sid, ''.'', 1)'
            '                          and (v.inicio is null'
            '                               or v.inicio = split_part(x.sid, ''.'', 2)))'
            '       for update skip locked))', v_table, v_table)
            using v_me, v_key;
        get diagnostics v_rows = row_count;
        v_total := v_total + v_rows;
    end loop;
    return v_total;
end
$$;

-- Deletes the rows of the calling session; the data access layer calls it
-- when it closes a connection it opened.
create or replace function norva.encerra_sessao() returns void
language plpgsql volatile as $$
declare
    v_key text := nullif(current_setting('norva.session_key', true), '');
begin
    if v_key is null then
        return;
    end if;
    delete from norva.norva_session_dados where sid = v_key;
    delete from norva.clausula_in_dados where sid = v_key;
    delete from norva_fis.inconsistencia_contabilizacao_dados where sid = v_key;
    delete from norva_fis.inconsistencia_pendente_dados where sid = v_key;
end
$$;
