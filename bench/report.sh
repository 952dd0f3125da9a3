#!/usr/bin/env bash
# Times the movement report with every filter 0 over the whole year of
# production and over its last month, on 10k, 100k and 1M boxes, on the
# embedded backend and on the test PostgreSQL server (scripts/start-postgres.sh),
# next to the bare scan of the same boxes and to DuckDB running the report as
# one statement on the same tables. Wall time and peak memory of each.
# Generated databases are kept in $NORVA_BENCH_DIR (default /tmp/norva-bench)
# and in PostgreSQL databases norva_bench_<boxes> (the prefix is
# $NORVA_BENCH_PG_PREFIX when set); DuckDB (the npm package
# @duckdb/node-api, run with node) is installed into a temporary folder.
#   bench/report.sh [BOXES...]
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(10000 100000 1000000)
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
END=2026-06-30
FROM=2025-07-01
MONTH=2026-06-01
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-demo-gen norva-report-bench norva-sqlrewrite >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
mkdir -p "$DIR"

DUCK="$(mktemp -d)"
trap 'rm -rf "$DUCK"' EXIT
(cd "$DUCK" && npm install --no-audit --no-fund --silent @duckdb/node-api@1.5.6-r.1 >/dev/null)
# The one-statement report (the tests' reference) without the shipping-list
# block, as the data access layer rewrites it for PostgreSQL.
sed 's|/\*P_FILTRA_ROMANEIO(I)\*/.*/\*P_FILTRA_ROMANEIO(F)\*/||' tests/report/q_relatorio_referencia.sql |
  "$BUILD/tools/norva-sqlrewrite" postgres >"$DUCK/statement.sql"

timed() { # LABEL COMMAND...: the command's last line, its wall time and peak memory
  local label="$1"
  shift
  local out
  out="$(/usr/bin/time -f "wall %e s, peak %M KB" "$@" 2>&1 | tail -2 | tr '\n' ' ')"
  printf '  %-22s %s\n' "$label" "$out"
}

for n in "${SIZES[@]}"; do
  db="${NORVA_BENCH_PG_PREFIX:-norva_bench_}$n"
  csv="$DIR/$n.csv"
  if ! "$BUILD/tools/norva-demo-gen" --summary "$DIR/$n" >/dev/null 2>&1; then
    rm -rf "$DIR/$n"
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$DIR/$n" 2>/dev/null
    # A plant made by an older generator: the server's copy and its CSV go
    # too, so that all three sides read the same generation.
    psql "$NORVA_TEST_PG_URI" -qc "drop database if exists $db" >/dev/null ||
      echo "warning: $db is in use and was kept" >&2
    rm -rf "$csv"
  fi
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$PGBASE/$db" 2>/dev/null
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
  # The plant's tables as CSV for DuckDB (same seed on both backends).
  if [ ! -f "$csv/columns.tsv" ]; then
    mkdir -p "$csv"
    psql "$PGBASE/$db" -AtF $'\t' -c "select table_schema, table_name, column_name, data_type
        from information_schema.columns
       where table_schema in ('norva_fis','norva_ven','norva_pcp','norva_mat','norva_pec')
         and data_type <> 'bytea' order by table_schema, table_name, ordinal_position" >"$csv/columns.tmp"
    cut -f1,2 "$csv/columns.tmp" | sort -u | while IFS=$'\t' read -r s t; do
      cols="$(awk -F'\t' -v s="$s" -v t="$t" '$1==s && $2==t {print $3}' "$csv/columns.tmp" | paste -sd,)"
      psql "$PGBASE/$db" -qc "\\copy (select $cols from $s.$t) to '$csv/$s.$t.csv' csv header"
    done
    mv "$csv/columns.tmp" "$csv/columns.tsv"
  fi
  for period in "$FROM a year" "$MONTH a month"; do
    start="${period%% *}"
    echo "== $n boxes, ${period#* } ($start to $END)"
    timed "SQLite report" "$BUILD/bench/norva-report-bench" "$DIR/$n" "$start" "$END" 1 report
    timed "SQLite bare scan" "$BUILD/bench/norva-report-bench" "$DIR/$n" "$start" "$END" 1 scan
    timed "PostgreSQL report" "$BUILD/bench/norva-report-bench" "$PGBASE/$db" "$start" "$END" 1 report
    timed "PostgreSQL bare scan" "$BUILD/bench/norva-report-bench" "$PGBASE/$db" "$start" "$END" 1 scan
    timed "DuckDB statement" env NODE_PATH="$DUCK/node_modules" node bench/duckdb_peer.cjs \
      "$csv" "$DUCK/statement.sql" "$start" "$END" "$END"
  done
done
