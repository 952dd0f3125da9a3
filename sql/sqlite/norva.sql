-- Schema NORVA (file NORVA.db, attached as NORVA).
-- Identifiers and codes INTEGER, quantities NUMERIC, dates DATE holding the
-- text 'YYYY-MM-DD HH:MM:SS', texts VARCHAR.

-- Session-private tables. Each is a base table <name>_DADOS whose column SID
-- holds the key of the connection that wrote the row (the function
-- norva_session_key(), registered on every connection), and a view <name>
-- that shows that connection's rows without SID. INSTEAD OF triggers make
-- the view writable: an insert fills SID, an update or a delete changes one
-- row of this connection with the old values per row of the view, so two
-- connections never see or change each other's rows.

-- Hand-over rows written by the host and read by the module.
CREATE TABLE IF NOT EXISTS NORVA.NORVA_SESSION_DADOS (
    SID     VARCHAR(100) NOT NULL,
    NAME    VARCHAR(100),
    C_VALUE VARCHAR(4000),
    N_VALUE NUMERIC
);
CREATE INDEX IF NOT EXISTS NORVA.IX_NORVA_SESSION_DADOS ON NORVA_SESSION_DADOS (SID, NAME);

CREATE VIEW IF NOT EXISTS NORVA.NORVA_SESSION AS
SELECT NAME, C_VALUE, N_VALUE
  FROM NORVA_SESSION_DADOS
 WHERE SID = norva_session_key();

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_NORVA_SESSION_INS
INSTEAD OF INSERT ON NORVA_SESSION
BEGIN
    INSERT INTO NORVA_SESSION_DADOS (SID, NAME, C_VALUE, N_VALUE)
    VALUES (norva_session_key(), NEW.NAME, NEW.C_VALUE, NEW.N_VALUE);
END;

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_NORVA_SESSION_DEL
INSTEAD OF DELETE ON NORVA_SESSION
BEGIN
    DELETE FROM NORVA_SESSION_DADOS
     WHERE ROWID = (SELECT D.ROWID
                      FROM NORVA_SESSION_DADOS D
                     WHERE D.SID = norva_session_key()
                       AND D.NAME IS OLD.NAME
                       AND D.C_VALUE IS OLD.C_VALUE
                       AND D.N_VALUE IS OLD.N_VALUE
                     LIMIT 1);
END;

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_NORVA_SESSION_UPD
INSTEAD OF UPDATE ON NORVA_SESSION
BEGIN
    UPDATE NORVA_SESSION_DADOS
       SET NAME = NEW.NAME, C_VALUE = NEW.C_VALUE, N_VALUE = NEW.N_VALUE
     WHERE ROWID = (SELECT D.ROWID
                      FROM NORVA_SESSION_DADOS D
                     WHERE D.SID = norva_session_key()
                       AND D.NAME IS OLD.NAME
                       AND D.C_VALUE IS OLD.C_VALUE
                       AND D.N_VALUE IS OLD.N_VALUE
                     LIMIT 1);
END;

-- Selections sent from the client to server queries, one set per CHAVE.
CREATE TABLE IF NOT EXISTS NORVA.CLAUSULA_IN_DADOS (
    SID      VARCHAR(100) NOT NULL,
    CHAVE    INTEGER,
    NUMERO   NUMERIC,
    DATA     DATE,
    CARACTER VARCHAR(4000)
);
CREATE INDEX IF NOT EXISTS NORVA.IX_CLAUSULA_IN_DADOS ON CLAUSULA_IN_DADOS (SID, CHAVE, NUMERO);

CREATE VIEW IF NOT EXISTS NORVA.CLAUSULA_IN AS
SELECT CHAVE, NUMERO, DATA, CARACTER
  FROM CLAUSULA_IN_DADOS
 WHERE SID = norva_session_key();

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_CLAUSULA_IN_INS
INSTEAD OF INSERT ON CLAUSULA_IN
BEGIN
    INSERT INTO CLAUSULA_IN_DADOS (SID, CHAVE, NUMERO, DATA, CARACTER)
    VALUES (norva_session_key(), NEW.CHAVE, NEW.NUMERO, NEW.DATA, NEW.CARACTER);
END;

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_CLAUSULA_IN_DEL
INSTEAD OF DELETE ON CLAUSULA_IN
BEGIN
    DELETE FROM CLAUSULA_IN_DADOS
     WHERE ROWID = (SELECT D.ROWID
                      FROM CLAUSULA_IN_DADOS D
                     WHERE D.SID = norva_session_key()
                       AND D.CHAVE IS OLD.CHAVE
                       AND D.NUMERO IS OLD.NUMERO
                       AND D.DATA IS OLD.DATA
                       AND D.CARACTER IS OLD.CARACTER
                     LIMIT 1);
END;

CREATE TRIGGER IF NOT EXISTS NORVA.TRG_CLAUSULA_IN_UPD
INSTEAD OF UPDATE ON CLAUSULA_IN
BEGIN
    UPDATE CLAUSULA_IN_DADOS
       SET CHAVE = NEW.CHAVE, NUMERO = NEW.NUMERO, DATA = NEW.DATA, CARACTER = NEW.CARACTER
     WHERE ROWID = (SELECT D.ROWID
                      FROM CLAUSULA_IN_DADOS D
                     WHERE D.SID = norva_session_key()
                       AND D.CHAVE IS OLD.CHAVE
                       AND D.NUMERO IS OLD.NUMERO
                       AND D.DATA IS OLD.DATA
                       AND D.CARACTER IS OLD.CARACTER
                     LIMIT 1);
END;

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
