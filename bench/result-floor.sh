#!/usr/bin/env bash
# Times only reading the finished movement report: its rows (every filter 0,
# the whole year) are written as CSV by norva-relatorio, copied into a table
# on both backends and read back with SELECT * through the data access
# (norva-sql-time). That is the least a one-statement report of this size
# costs its client, to set beside the bare scan of bench/report.sh.
#   bench/result-floor.sh [BOXES]      (default 1000000; after bench/report.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-1000000}"
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-relatorio norva-sql-time >/dev/null
eval "$(./scripts/start-postgres.sh)"
PG="${NORVA_TEST_PG_URI%/*}/norva_bench_$N"
[ -f "$DIR/$N/NORVA.db" ] || { echo "run bench/report.sh $N first" >&2; exit 2; }
CSV="$(mktemp --suffix=.csv)"
trap 'rm -f "$CSV"' EXIT
"$BUILD/tools/batch/norva-relatorio" --db "$DIR/$N" --from 2025-07-01 --to 2026-06-30 \
  --base-date 2026-06-30 --quiet --csv "$CSV"

# Column types from the header: dates, numbers, texts.
columns() { # $1: date type, $2: number type, $3: text type
  head -1 "$CSV" | tr -d '\r' | tr ',' '\n' | awk -v d="$1" -v n="$2" -v t="$3" '
    /^DATA|^GRUPO_DATA/ { printf "%s%s %s", sep, $0, d; sep = ", "; next }
    /^(ORDEM|CODIGO_FAMILIA|ORDEM_PRODUCAO_SAIDA_REP|DOCUMENTO_SAIDA)$|^(QTDE|PESO|SDF)/ {
      printf "%s%s %s", sep, $0, n; sep = ", "; next }
    { printf "%s%s %s", sep, $0, t; sep = ", " }'
}
nulls() {
  head -1 "$CSV" | tr -d '\r' | tr ',' '\n' | awk '{ printf "%s%s = NULLIF(%s, '"''"')", sep, $0, $0; sep = ", " }'
}
sqlite3 "$DIR/$N/NORVA.db" <<SQL
DROP TABLE IF EXISTS RESULTADO_BENCH;
CREATE TABLE RESULTADO_BENCH ($(columns DATE NUMERIC TEXT));
.mode csv
.import --skip 1 $CSV RESULTADO_BENCH
UPDATE RESULTADO_BENCH SET $(nulls);
SQL
psql "$PG" -q <<SQL
SET client_min_messages = warning;
DROP TABLE IF EXISTS norva.resultado_bench;
CREATE TABLE norva.resultado_bench ($(columns timestamp numeric 'varchar(250)'));
\copy norva.resultado_bench from '$CSV' csv header
VACUUM ANALYZE norva.resultado_bench;
SQL
SQL_FILE="$(mktemp --suffix=.sql)"
trap 'rm -f "$CSV" "$SQL_FILE"' EXIT
echo "SELECT * FROM NORVA.RESULTADO_BENCH" >"$SQL_FILE"
echo "== reading the finished report of $N boxes"
for target in "$DIR/$N" "$PG"; do
  echo "$target: $("$BUILD/bench/norva-sql-time" "$target" "$SQL_FILE" fetch)"
done
