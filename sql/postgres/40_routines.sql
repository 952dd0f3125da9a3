-- Server routines that the module calls, and the session role.
--
-- A routine SCHEMA.ROUTINE is schema.routine here; a packaged routine
-- SCHEMA.PACKAGE.ROUTINE is schema.package__routine. Procedures are functions
-- returning void, called with SELECT.

-- NORVA.SET_NLS_PARAMETERS: the session's date style (day/month/year) and the
-- date format of ora.to_char(date).
create or replace function norva.set_nls_parameters() returns void
language plpgsql as $$
begin
    perform set_config('DateStyle', 'SQL, DMY', false);
    perform set_config('norva.nls_date_format', 'DD/MM/YYYY', false);
end
$$;

-- NORVA.PKG_NORVA.SET_EMPRESA: the session's current company.
create or replace function norva.pkg_norva__set_empresa(p_codigo_empresa numeric) returns void
language plpgsql as $$
begin
    perform set_config('norva.empresa', trim_scale(p_codigo_empresa)::text, false);
end
$$;

-- NORVA.PKG_NORVA.GET_EMPRESA: the session's current company, NULL when none
-- was set.
create or replace function norva.pkg_norva__get_empresa() returns bigint
language sql stable parallel safe as $$
    select nullif(current_setting('norva.empresa', true), '')::numeric::bigint
$$;

-- NORVA.PERMISSAO_EMPRESA: 1 when the login user may see the company, else 0.
-- session_user is the login user also after SET ROLE.
create or replace function norva.permissao_empresa(p_codigo_empresa numeric) returns integer
language sql stable parallel safe as $$
    select case
               when exists (select 1
                              from norva.permissao_usuario_empresa pue
                             where upper(pue.usuario) = upper(session_user::text)
                               and pue.codigo_empresa = p_codigo_empresa)
                   then 1
               else 0
           end
$$;

-- NORVA.PKG_ERRO.MENSAGEM_ERRO: the text to show for a server error message.
-- The first row of norva.erro_mensagem, by prioridade and id, whose padrao
-- matches the message gives the text. Its texto is expanded against the first
-- match with the rules of regexp_replace: \1 to \9 are the capture groups (a
-- group the pattern lacks, or one that took no part in the match, is empty),
-- \& is the whole match, \\ is one backslash; other characters stay. No
-- matching row: the message unchanged. A row whose pattern is not a valid
-- regular expression is skipped.
create or replace function norva.pkg_erro__mensagem_erro(msg text) returns text
language plpgsql stable as $$
declare
    v_row      record;
    v_start    integer;
    v_end      integer;
    v_replaced text;
begin
    if msg is null then
        return null;
    end if;
    for v_row in
        select em.padrao, em.texto
          from norva.erro_mensagem em
         order by em.prioridade, em.id_erro_mensagem
    loop
        begin
            v_start := regexp_instr(msg, v_row.padrao);
        exception
            when invalid_regular_expression then
                continue;
        end;
        if v_start = 0 then
            continue;
        end if;
        -- regexp_replace expands the text in place of the first match; the
        -- parts of the message before and after the match are cut off again.
        v_end := regexp_instr(msg, v_row.padrao, 1, 1, 1);
        v_replaced := regexp_replace(msg, v_row.padrao, v_row.texto);
        return substr(v_replaced, v_start,
                      length(v_replaced) - (v_start - 1) - (length(msg) - v_end + 1));
    end loop;
    return msg;
end
$$;

-- NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA: adds one
-- inconsistency to the session's pending list.
create or replace function norva_fis.pkg_inconsistencia_contabil__registra_inconsistencia(
    p_codigo_empresa numeric,
    p_data timestamp,
    p_chave text,
    p_especie text,
    p_documento text,
    p_descricao_erro text) returns void
language plpgsql as $$
begin
    insert into norva_fis.inconsistencia_pendente
        (codigo_empresa, data, chave, especie, documento, descricao_erro)
    values (p_codigo_empresa, p_data, p_chave, p_especie, p_documento, p_descricao_erro);
end
$$;

-- NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO: fails with the
-- CTB_ONLINE error when the session has pending inconsistencies.
create or replace function norva_fis.pkg_inconsistencia_contabil__valida_contabilizacao()
returns void
language plpgsql as $$
begin
    if exists (select 1 from norva_fis.inconsistencia_pendente) then
        raise exception 'ORA-20100: CTB_ONLINE - Existem inconsistências na contabilização on-line'
            using errcode = 'P0001';
    end if;
end
$$;

-- NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA: records the
-- session's pending inconsistencies as rows of its
-- norva_fis.inconsistencia_contabilizacao. The pending list stays.
create or replace function norva_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
returns void
language plpgsql as $$
begin
    insert into norva_fis.inconsistencia_contabilizacao
        (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select ip.codigo_empresa, ip.data, ip.chave, ip.especie, ip.documento, ip.descricao_erro
      from norva_fis.inconsistencia_pendente ip;
end
$$;

-- NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA: discards the
-- session's pending inconsistencies.
create or replace function norva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
returns void
language plpgsql as $$
begin
    delete from norva_fis.inconsistencia_pendente;
end
$$;

-- NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE: a traceability code
-- in the company's printed form: the first match of the company's padrao
-- replaced by its formato (\1..\9 are the groups). A company without a
-- format, or whose padrao is not a valid expression, keeps the code as it
-- is. An empty result is NULL, as an empty text is in Oracle (and on the
-- embedded backend). Called once per production item of the movement report,
-- so the company's pattern, format and whether the pattern is valid are read
-- once per transaction and kept in transaction-local settings
-- (norva.rastreab_<company>_*): later calls neither query the table nor open
-- the block that catches an invalid pattern.
-- Parallel unsafe: that block is a subtransaction and the settings are
-- written, neither of which a parallel worker may do.
create or replace function norva_pcp.pkg_parametros__reformata_cod_rastreabilidade(
    p_codigo_empresa numeric,
    p_codigo text) returns text
language plpgsql stable parallel unsafe as $$
declare
    v_chave   text;
    v_estado  text;
    v_padrao  text;
    v_formato text;
begin
    if p_codigo is null or p_codigo = '' then
        return null;
    end if;
    if p_codigo_empresa is null then
        return p_codigo; -- no company has a format
    end if;
    v_chave := 'norva.rastreab_' || translate(p_codigo_empresa::text, '-.', 'm_');
    -- N: no format, I: a pattern that is not a valid expression, V: valid.
    v_estado := current_setting(v_chave || '_estado', true);
    if v_estado is null or v_estado = '' then
        select pr.padrao, pr.formato
          into v_padrao, v_formato
          from norva_pcp.parametro_rastreabilidade pr
         where pr.codigo_empresa = p_codigo_empresa;
        if v_padrao is null then
            v_estado := 'N';
        else
            begin
                perform regexp_replace('', v_padrao, '');
                v_estado := 'V';
            exception when invalid_regular_expression then
                v_estado := 'I';
            end;
        end if;
        perform set_config(v_chave || '_padrao', coalesce(v_padrao, ''), true),
                set_config(v_chave || '_formato', coalesce(v_formato, ''), true),
                set_config(v_chave || '_estado', v_estado, true);
    else
        v_padrao := current_setting(v_chave || '_padrao');
        v_formato := current_setting(v_chave || '_formato');
    end if;
    if v_estado <> 'V' then
        return p_codigo;
    end if;
    return nullif(regexp_replace(p_codigo, v_padrao, v_formato), '');
end
$$;

-- ---------------------------------------------------------------------------
-- Session role
-- ---------------------------------------------------------------------------

-- The role that a connection opened by the module enables with SET ROLE
-- (ora.set_role). Login users should be NOINHERIT members of it, so that its
-- rights apply only once the password has been given.
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'norva_sessao') then
        create role norva_sessao nologin;
    end if;
end
$$;

grant usage on schema norva, norva_fis, norva_ven, norva_pcp, norva_mat, norva_pec, ora
    to norva_sessao;
grant select, insert, update, delete
    on all tables in schema norva, norva_fis, norva_ven, norva_pcp, norva_mat, norva_pec
    to norva_sessao;
grant execute
    on all functions in schema norva, norva_fis, norva_ven, norva_pcp, norva_mat, norva_pec, ora
    to norva_sessao;

-- The administration tables are read-only for the session role: a session
-- must not grant itself companies, change error texts, formats or the clock,
-- and never reads the role passwords' hashes.
revoke insert, update, delete
    on norva.permissao_usuario_empresa, norva.erro_mensagem, norva.relogio_servidor,
       norva_pcp.parametro_rastreabilidade
    from norva_sessao;
revoke all on norva.papel_sessao from norva_sessao;
revoke all on norva.papel_sessao from public;
