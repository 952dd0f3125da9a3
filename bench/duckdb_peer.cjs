// The movement report as one statement on DuckDB, as a peer for the
// benchmark: loads the tables exported from the generated plant (CSV with
// the column types of the server), runs the statement as rewritten for
// PostgreSQL with the server's routines as DuckDB macros, reads every row
// and prints the time, the row count and the checksum of the figure columns.
//   node duckdb_peer.cjs DIR STATEMENT FROM TO BASE
// DIR holds SCHEMA.TABLE.csv files and columns.tsv (schema, table, column,
// type); STATEMENT is the output of norva-sqlrewrite postgres.
'use strict';
const fs = require('fs');
const path = require('path');
const { DuckDBInstance } = require('@duckdb/node-api');

const [dir, statementFile, from, to, base] = process.argv.slice(2);

const types = { bigint: 'BIGINT', numeric: 'DOUBLE', 'timestamp without time zone': 'TIMESTAMP',
                'character varying': 'VARCHAR', text: 'VARCHAR', integer: 'BIGINT' };

async function main() {
  const db = await DuckDBInstance.create(':memory:', { threads: '2' });
  const c = await db.connect();
  await c.run("SET default_null_order = 'nulls_last'");
  const columns = {};
  for (const line of fs.readFileSync(path.join(dir, 'columns.tsv'), 'utf8').split('\n')) {
    if (!line) continue;
    const [schema, table, column, type] = line.split('\t');
    (columns[`${schema}.${table}`] ??= []).push(`'${column}': '${types[type] ?? 'VARCHAR'}'`);
  }
  const schemas = new Set();
  for (const name of Object.keys(columns)) {
    const schema = name.split('.')[0];
    if (!schemas.has(schema)) {
      await c.run(`CREATE SCHEMA ${schema}`);
      schemas.add(schema);
    }
    const file = path.join(dir, `${name}.csv`);
    await c.run(`CREATE TABLE ${name} AS SELECT * FROM read_csv('${file}', header = true, ` +
                `columns = {${columns[name].join(', ')}})`);
  }
  await c.run('CREATE SCHEMA ora');
  await c.run(`CREATE MACRO ora.lpad(s, n, p) AS lpad(CAST(s AS VARCHAR), CAST(n AS INTEGER), p)`);
  await c.run(`CREATE MACRO ora.substr(s, a, n) AS
               nullif(substr(CAST(s AS VARCHAR), CAST(a AS INTEGER), CAST(n AS INTEGER)), '')`);
  await c.run(`CREATE MACRO ora.trunc(d) AS date_trunc('day', d)`);
  await c.run(`CREATE MACRO ora.to_number(s) AS CAST(s AS DOUBLE)`);
  await c.run(`CREATE MACRO ora.to_char(s) AS CAST(s AS VARCHAR)`);
  // The traceability reformatting as the server's routine does it (the
  // company's first match of padrao replaced by formato, an empty result
  // NULL), with each company's pattern as a constant so that DuckDB compiles
  // it once rather than once per row.
  const formats = await (await c.run(
    'SELECT codigo_empresa, padrao, formato FROM norva_pcp.parametro_rastreabilidade')).getRows();
  const quote = (v) => `'${String(v).replace(/'/g, "''")}'`;
  const branches = formats.map(([e, padrao, formato]) =>
    `WHEN e = ${Number(e)} THEN nullif(regexp_replace(code, ${quote(padrao)}, ${quote(formato)}), '')`);
  await c.run(`CREATE MACRO norva_pcp.pkg_parametros__reformata_cod_rastreabilidade(e, code) AS
               CASE WHEN code IS NULL OR code = '' THEN NULL ${branches.join(' ')} ELSE code END`);

  // Parameters as literals: every filter 0, the production period and base date.
  const text = fs.readFileSync(statementFile, 'utf8');
  const [sqlText, paramLine] = text.split('\n-- parameters: ');
  const names = paramLine.trim().split(', ');
  const values = { DATA_INICIAL: `TIMESTAMP '${from} 00:00:00'`,
                   DATA_FINAL: `TIMESTAMP '${to} 00:00:00'`,
                   DATA_BASE: `TIMESTAMP '${base} 00:00:00'`, CODIGO_PRODUTO: `'0'`,
                   QUEBRA_FAMILIA: '1' };
  // DATA is a keyword of DuckDB's parser: quote it as a name.
  let sql = sqlText.replace(/\bDATA\b/g, '"DATA"');
  // "X IS NULL, X" makes nulls sort last on the servers; DuckDB sorts them
  // last already (default_null_order, set on connecting), so the window and
  // the final order take each key once: half the sort keys, the same order.
  sql = sql.replace(/\bM\.(\w+|"DATA") IS NULL,\s*(?=M\.\1\b)/g, '');
  for (let i = names.length; i >= 1; --i)
    sql = sql.split(`$${i}`).join(values[names[i - 1]] ?? '0');

  const figures = [];
  const started = process.hrtime.bigint();
  const result = await c.stream(sql);
  const columnNames = result.columnNames();
  columnNames.forEach((n, i) => {
    if (/^(QTDE_|PESO_|SDF_)/i.test(n)) figures.push(i);
  });
  // Every row is computed and read; only the figure columns are converted
  // to JavaScript values, as the report's benchmark reads only its figures.
  let rows = 0;
  let checksum = 0;
  for (let chunk = await result.fetchChunk(); chunk && chunk.rowCount > 0;
       chunk = await result.fetchChunk()) {
    rows += chunk.rowCount;
    for (const i of figures)
      for (const v of chunk.getColumnValues(i)) checksum += Number(v ?? 0);
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`duckdb ${seconds.toFixed(2)} s ${rows} rows checksum ${checksum.toFixed(6)}`);
}

main().catch((e) => { console.error(e.message ?? e); process.exit(1); });
