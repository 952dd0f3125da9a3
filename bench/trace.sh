#!/usr/bin/env bash
# The recall trace on a generated plant (a million boxes by default) on the
# embedded backend and on the test PostgreSQL server
# (scripts/start-postgres.sh): for a code of one production item and for a
# code whose boxes went into a chain of reprocessings, the median of seven
# runs of the whole trace (summary and detail, what the window shows first)
# next to the bare indexed read of the code's own boxes, the boxes reached,
# the levels, and the memory the process kept after the runs.
# Without arguments the plant is kept in $NORVA_BENCH_DIR/BOXES (default
# /work/plants/trace) and in the PostgreSQL database norva_trace_BOXES, both
# generated when missing; or name the databases (folders or postgresql://
# addresses).
#   bench/trace.sh [--boxes N] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/work/plants/trace}"
N=1000000
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --boxes) N="$2"; shift 2 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-demo-gen norva-trace-bench >/dev/null
if [ ${#TARGETS[@]} -eq 0 ]; then
  eval "$(./scripts/start-postgres.sh)"
  PGBASE="${NORVA_TEST_PG_URI%/*}"
  mkdir -p "$DIR"
  if ! "$BUILD/tools/norva-demo-gen" --summary "$DIR/$N" >/dev/null 2>&1; then
    "$BUILD/tools/norva-demo-gen" --boxes "$N" --seed 1 --end 2026-06-30 "$DIR/$N" 2>/dev/null
  fi
  db="norva_trace_$N"
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$BUILD/tools/norva-demo-gen" --boxes "$N" --seed 1 --end 2026-06-30 "$PGBASE/$db" 2>/dev/null
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
  TARGETS=("$DIR/$N" "$PGBASE/$db")
fi
for target in "${TARGETS[@]}"; do
  "$BUILD/bench/norva-trace-bench" "$target" 7
done
