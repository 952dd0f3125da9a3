#!/usr/bin/env bash
# From the click on "&Visualiza" to the first page visible in the preview, next
# to the movement query's own time to its first row, for one month of the
# 100k-box demo plant on both backends (medians of 5 runs).
#   bench/window.sh [BOXES] [FROM TO]     (default 100000 2026-05-01 2026-05-31)
# Plants: $NORVA_BENCH_DIR/<boxes> (default /work/benchdata if it holds one,
# else /tmp/norva-bench) and the PostgreSQL database norva_bench_<boxes>,
# generated with the demo year ending 2026-06-30 when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-100000}"
FROM="${2:-2026-05-01}"
TO="${3:-2026-05-31}"
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-}"
if [ -z "$DIR" ]; then
  if [ -f "/work/benchdata/$N/NORVA.db" ]; then DIR=/work/benchdata; else DIR=/tmp/norva-bench; fi
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-demo-gen norva-window-bench >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
mkdir -p "$DIR"
if ! "$BUILD/tools/norva-demo-gen" --summary "$DIR/$N" >/dev/null 2>&1; then
  "$BUILD/tools/norva-demo-gen" --print-times --boxes "$N" --seed 1 --end 2026-06-30 "$DIR/$N" 2>/dev/null
fi
DB="norva_bench_$N"
if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$DB'" | grep -q 1; then
  psql "$NORVA_TEST_PG_URI" -qc "create database $DB" >/dev/null
  "$BUILD/tools/norva-demo-gen" --print-times --boxes "$N" --seed 1 --end 2026-06-30 "$PGBASE/$DB" 2>/dev/null
  psql "$PGBASE/$DB" -qc "vacuum analyze" >/dev/null
fi
QT_QPA_PLATFORM=offscreen "$BUILD/bench/norva-window-bench" "$DIR/$N" "$FROM" "$TO"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/norva-window-bench" "$PGBASE/$DB" "$FROM" "$TO"
