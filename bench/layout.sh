#!/usr/bin/env bash
# The movement layout (ppReport1) printed to PDF from the rows of a run,
# every filter 0 over the demo year, on both backends:
#   - the run alone (the query read, the rows computed, every value read);
#   - the time from the run's first row to the first page laid out;
#   - the whole PDF: pages per second of laying out and rendering (the time
#     spent waiting for rows taken out), and the peak memory of the run.
# Uses the demo plants of bench/report.sh ($NORVA_BENCH_DIR/<boxes>, default
# /tmp/norva-bench, and PostgreSQL databases norva_bench_<boxes>, or $NORVA_BENCH_PG_PREFIX<boxes>) and
# generates those missing. NORVA_BENCH_PDF names a file to keep the PDF
# (default: written to /dev/null).
#   bench/layout.sh [BOXES...]          (default 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(100000 1000000)
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
END=2026-06-30
FROM=2025-07-01
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-demo-gen norva-layout-bench >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
BENCH="$BUILD/bench/norva-layout-bench"
PDF="${NORVA_BENCH_PDF:-/dev/null}"
mkdir -p "$DIR"
for n in "${SIZES[@]}"; do
  if [ ! -f "$DIR/$n/NORVA.db" ]; then
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$DIR/$n" 2>/dev/null
  fi
  db="${NORVA_BENCH_PG_PREFIX:-norva_bench_}$n"
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$BUILD/tools/norva-demo-gen" --boxes "$n" --seed 1 --end "$END" "$PGBASE/$db" 2>/dev/null
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
  echo "== $n boxes"
  for target in "$DIR/$n" "$PGBASE/$db"; do
    OUT="$(mktemp)"
    /usr/bin/time -f "%M" -o "$OUT" "$BENCH" "$target" "$FROM" "$END" query
    echo "  peak memory of the query alone $(( $(tail -1 "$OUT") / 1024 )) MB"
    /usr/bin/time -f "%M" -o "$OUT" "$BENCH" "$target" "$FROM" "$END" pdf --pdf "$PDF"
    echo "  peak memory of the PDF run $(( $(tail -1 "$OUT") / 1024 )) MB"
    rm -f "$OUT"
  done
done
