#!/usr/bin/env bash
# Times the movement query with every filter 0 over the whole year of
# production, on 10k, 100k and 1M boxes, on the embedded backend and on the
# test PostgreSQL server (scripts/start-postgres.sh), next to the bare scan of
# the same boxes. Generated databases are kept in $NORVA_BENCH_DIR (default
# /tmp/norva-bench) and in PostgreSQL databases norva_bench_<boxes>.
#   bench/report.sh [BOXES...]
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(10000 100000 1000000)
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
END=2026-06-30
FROM=2025-07-01
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-demo-gen norva-report-bench >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
mkdir -p "$DIR"
for n in "${SIZES[@]}"; do
  if ! "$BUILD/tools/norva-demo-gen" --summary "$DIR/$n" >/dev/null 2>&1; then
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$DIR/$n" 2>/dev/null
  fi
  db="norva_bench_$n"
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$PGBASE/$db" 2>/dev/null
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
  echo "== $n boxes"
  "$BUILD/bench/norva-report-bench" "$DIR/$n" "$FROM" "$END"
  "$BUILD/bench/norva-report-bench" "$PGBASE/$db" "$FROM" "$END"
done
