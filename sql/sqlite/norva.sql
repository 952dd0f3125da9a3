-- Schema NORVA (file NORVA.db, attached as NORVA).
-- Identifiers and codes INTEGER, quantities NUMERIC, dates DATE holding the
-- text 'YYYY-MM-DD HH:MM:SS', texts VARCHAR.

-- The session-private tables (NORVA.NORVA_SESSION, NORVA.CLAUSULA_IN) are
-- temporary tables that the data access layer creates on every connection.

-- Companies that a database user may see (NORVA.PERMISSAO_EMPRESA). USUARIO
-- is compared upper-cased with the connection's user.
CREATE TABLE IF NOT EXISTS NORVA.PERMISSAO_USUARIO_EMPRESA (
    USUARIO        VARCHAR(60) NOT NULL,
    CODIGO_EMPRESA INTEGER NOT NULL,
    PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

-- Texts shown for server error messages (NORVA.PKG_ERRO.MENSAGEM_ERRO).
CREATE TABLE IF NOT EXISTS NORVA.ERRO_MENSAGEM (
    ID_ERRO_MENSAGEM INTEGER NOT NULL PRIMARY KEY,
    PRIORIDADE       NUMERIC,
    PADRAO           VARCHAR(400) NOT NULL,
    TEXTO            VARCHAR(4000) NOT NULL
);

-- Offset of the server clock in seconds (SYSDATE); always one row.
CREATE TABLE IF NOT EXISTS NORVA.RELOGIO_SERVIDOR (
    DESLOCAMENTO_SEGUNDOS NUMERIC NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS NORVA.UX_RELOGIO_SERVIDOR_UNICA ON RELOGIO_SERVIDOR (1);
INSERT INTO NORVA.RELOGIO_SERVIDOR (DESLOCAMENTO_SEGUNDOS)
SELECT 0
 WHERE NOT EXISTS (SELECT 1 FROM NORVA.RELOGIO_SERVIDOR);

-- Roles that SET ROLE may enable, with the SHA-256 (hex, lower case) of each
-- role's password. Filled by the administrator.
CREATE TABLE IF NOT EXISTS NORVA.PAPEL_SESSAO (
    NOME_PAPEL VARCHAR(60) NOT NULL PRIMARY KEY,
    HASH_SENHA VARCHAR(64) NOT NULL
);

-- Mark of a complete database: one row, written by whoever creates the
-- database (schema installer, demo generator) after everything else. A folder
-- without it is an unfinished creation and is not opened.
CREATE TABLE IF NOT EXISTS NORVA.BANCO_COMPLETO (
    DATA_CONCLUSAO DATE NOT NULL
);
