-- Oracle built-ins with Oracle's meaning, in schema ora.
--
-- The data access layer rewrites TRUNC, LPAD, SUBSTR, TO_CHAR, TO_NUMBER,
-- TO_DATE and SYSDATE to ora.<name>, and SET ROLE ... IDENTIFIED BY to
-- ora.set_role. Overloads follow PostgreSQL's resolution rules: an argument of
-- unknown type (a literal or an untyped parameter) picks the text variant,
-- bigint and integer columns pick a numeric or double precision variant, and
-- date values pick the timestamp variant.
--
-- Oracle makes no difference between '' and NULL, so every function here
-- returns NULL where PostgreSQL would return the empty text.
--
-- Runs before the tables exist: functions that read tables are written in
-- PL/pgSQL, whose bodies are resolved at call time.

create schema if not exists ora;

-- Anybody may call ora.set_role before the session role is enabled.
grant usage on schema ora to public;

-- SYSDATE: the server's local date and time to the second, moved by the clock
-- offset in norva.relogio_servidor (tests move it to simulate a server whose
-- clock differs from the client's). Constant within one statement.
create or replace function ora.sysdate() returns timestamp
language plpgsql stable parallel safe as $$
declare
    v_offset numeric;
begin
    select r.deslocamento_segundos into v_offset from norva.relogio_servidor r limit 1;
    return date_trunc('second',
                      statement_timestamp()::timestamp
                      + coalesce(v_offset, 0) * interval '1 second');
end
$$;

-- TRUNC(date): start of the day.
create or replace function ora.trunc(d timestamp) returns timestamp
language sql immutable parallel safe as $$
    select date_trunc('day', d)
$$;

-- TRUNC(date, format) for the day, month, year, hour, minute, quarter and ISO
-- week formats.
create or replace function ora.trunc(d timestamp, fmt text) returns timestamp
language plpgsql immutable parallel safe as $$
begin
    if d is null or fmt is null or fmt = '' then
        return null;
    end if;
    case upper(btrim(fmt))
        when 'DD', 'DDD', 'J' then
            return date_trunc('day', d);
        when 'MM', 'MON', 'MONTH', 'RM' then
            return date_trunc('month', d);
        when 'YYYY', 'SYYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYEAR' then
            return date_trunc('year', d);
        when 'Q' then
            return date_trunc('quarter', d);
        when 'IW' then
            return date_trunc('week', d);
        when 'HH', 'HH12', 'HH24' then
            return date_trunc('hour', d);
        when 'MI' then
            return date_trunc('minute', d);
        else
            raise exception 'ORA-01821: formato de data não reconhecido'
                using errcode = '22007';
    end case;
end
$$;

-- TRUNC(text, format): the text read as a date (with a format, Oracle takes
-- the text for a date). Also what an untyped parameter with a format picks.
create or replace function ora.trunc(s text, fmt text) returns timestamp
language sql stable parallel safe as $$
    select ora.trunc(nullif(btrim(s), '')::timestamp, fmt)
$$;

-- TRUNC(number): towards zero.
create or replace function ora.trunc(n numeric) returns numeric
language sql immutable parallel safe as $$
    select trunc(n)
$$;

create or replace function ora.trunc(n numeric, places integer) returns numeric
language sql immutable parallel safe as $$
    select trunc(n, places)
$$;

create or replace function ora.trunc(n double precision) returns double precision
language sql immutable parallel safe as $$
    select trunc(n)
$$;

-- TRUNC of a text: Oracle converts the text to a number.
create or replace function ora.trunc(s text) returns numeric
language sql immutable parallel safe as $$
    select trunc(nullif(btrim(s), '')::numeric)
$$;

-- TO_NUMBER: blank or empty text is NULL.
create or replace function ora.to_number(s text) returns numeric
language sql immutable parallel safe as $$
    select nullif(btrim(s), '')::numeric
$$;

create or replace function ora.to_number(n numeric) returns numeric
language sql immutable parallel safe as $$
    select n
$$;

create or replace function ora.to_number(s text, fmt text) returns numeric
language sql stable parallel safe as $$
    select case when btrim(s) = '' or fmt = '' then null else to_number(s, fmt) end
$$;

-- TO_CHAR(number): the shortest text, without trailing zeros (1.50 -> 1.5).
create or replace function ora.to_char(n numeric) returns text
language sql immutable parallel safe as $$
    select trim_scale(n)::text
$$;

create or replace function ora.to_char(n double precision) returns text
language sql immutable parallel safe as $$
    select trim_scale(n::numeric)::text
$$;

-- TO_CHAR(number, format). PostgreSQL keeps Oracle's blank for the sign:
-- to_char(1, '09') is ' 01'.
create or replace function ora.to_char(n numeric, fmt text) returns text
language sql stable parallel safe as $$
    select nullif(to_char(n, fmt), '')
$$;

create or replace function ora.to_char(n double precision, fmt text) returns text
language sql stable parallel safe as $$
    select nullif(to_char(n, fmt), '')
$$;

-- TO_CHAR(date, format).
create or replace function ora.to_char(d timestamp, fmt text) returns text
language sql stable parallel safe as $$
    select nullif(to_char(d, fmt), '')
$$;

-- TO_CHAR(date): the session's date format (set by
-- norva.set_nls_parameters), else ISO.
create or replace function ora.to_char(d timestamp) returns text
language sql stable parallel safe as $$
    select to_char(d, coalesce(nullif(current_setting('norva.nls_date_format', true), ''),
                               'YYYY-MM-DD HH24:MI:SS'))
$$;

-- TO_CHAR(text): the text itself.
create or replace function ora.to_char(s text) returns text
language sql immutable parallel safe as $$
    select nullif(s, '')
$$;

-- TO_CHAR(text, format): a text that reads as a number is formatted as a
-- number, any other as a date.
create or replace function ora.to_char(s text, fmt text) returns text
language sql stable parallel safe as $$
    select case
               when s is null or btrim(s) = '' or fmt is null or fmt = '' then null
               when s ~ '^\s*[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?\s*$'
                   then nullif(to_char(btrim(s)::numeric, fmt), '')
               else nullif(to_char(s::timestamp, fmt), '')
           end
$$;

-- TO_DATE(text, format), to the second. Parsed in UTC so that a local time
-- that falls into a daylight-saving gap is kept as written.
create or replace function ora.to_date(s text, fmt text) returns timestamp
language sql stable parallel safe
set timezone = 'UTC' as $$
    select case
               when s is null or btrim(s) = '' or fmt is null or fmt = '' then null
               else date_trunc('second', to_timestamp(s, fmt)::timestamp)
           end
$$;

-- TO_DATE(text): the session's date format when set, else PostgreSQL's input
-- rules (which follow DateStyle).
create or replace function ora.to_date(s text) returns timestamp
language plpgsql stable parallel safe as $$
declare
    v_fmt text := nullif(current_setting('norva.nls_date_format', true), '');
begin
    if s is null or btrim(s) = '' then
        return null;
    end if;
    if v_fmt is not null then
        return ora.to_date(s, v_fmt);
    end if;
    return date_trunc('second', s::timestamp);
end
$$;

-- LPAD: pads on the left with pad up to n characters, cuts a longer text to
-- n; NULL when the text or the pad is empty or n is below 1.
create or replace function ora.lpad(s text, n integer, pad text) returns text
language sql immutable parallel safe as $$
    select case when s = '' or pad = '' or n < 1 then null else lpad(s, n, pad) end
$$;

create or replace function ora.lpad(s text, n integer) returns text
language sql immutable parallel safe as $$
    select ora.lpad(s, n, ' ')
$$;

create or replace function ora.lpad(x numeric, n integer, pad text) returns text
language sql immutable parallel safe as $$
    select ora.lpad(ora.to_char(x), n, pad)
$$;

create or replace function ora.lpad(x numeric, n integer) returns text
language sql immutable parallel safe as $$
    select ora.lpad(ora.to_char(x), n, ' ')
$$;

-- SUBSTR: position 0 counts as 1, a negative position counts from the end,
-- a length below 1 and an empty result give NULL.
create or replace function ora.substr(s text, p integer, l integer) returns text
language sql immutable parallel safe as $$
    select case
               when l < 1 then null
               when p = 0 then nullif(substr(s, 1, l), '')
               when p > 0 then nullif(substr(s, p, l), '')
               when length(s) + p < 0 then null
               else nullif(substr(s, length(s) + p + 1, l), '')
           end
$$;

create or replace function ora.substr(s text, p integer) returns text
language sql immutable parallel safe as $$
    select case
               when p = 0 then nullif(s, '')
               when p > 0 then nullif(substr(s, p), '')
               when length(s) + p < 0 then null
               else nullif(substr(s, length(s) + p + 1), '')
           end
$$;

create or replace function ora.substr(x numeric, p integer, l integer) returns text
language sql immutable parallel safe as $$
    select ora.substr(ora.to_char(x), p, l)
$$;

create or replace function ora.substr(x numeric, p integer) returns text
language sql immutable parallel safe as $$
    select ora.substr(ora.to_char(x), p)
$$;

-- Password check of SET ROLE. Runs with its owner's rights so that callers
-- never read the stored hashes; it only answers whether the password is right.
create or replace function ora.senha_papel_confere(p_nome text, p_senha text) returns boolean
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp as $$
declare
    v_hash text;
begin
    if p_nome is null or p_senha is null or p_senha = '' then
        return false;
    end if;
    select ps.hash_senha into v_hash
      from norva.papel_sessao ps
     where upper(ps.nome_papel) = upper(p_nome);
    if v_hash is null then
        return false;
    end if;
    return lower(v_hash) = encode(sha256(convert_to(p_senha, 'UTF8')), 'hex');
end
$$;

-- SET ROLE name IDENTIFIED BY password: enables the role for the rest of the
-- session when the password is the one registered for it in
-- norva.papel_sessao. The password never appears in a message.
create or replace function ora.set_role(p_nome text, p_senha text) returns void
language plpgsql as $$
begin
    if not ora.senha_papel_confere(p_nome, p_senha) then
        raise exception 'ORA-01979: senha ausente ou inválida para o papel'
            using errcode = '28P01';
    end if;
    begin
        perform set_config('role', lower(p_nome), false);
    exception
        when insufficient_privilege or invalid_parameter_value then
            raise exception 'ORA-01924: papel % não concedido ou inexistente', upper(p_nome)
                using errcode = '42501';
    end;
end
$$;
