#!/usr/bin/env bash
# The four lookup dialogs over the boxes of a generated plant (a million by
# default) on the offscreen platform, on the embedded backend and on the test
# PostgreSQL server (scripts/start-postgres.sh): each dialog opened over every
# box, searched with "csi" ("Contendo" on the sanitary certificate, which
# most boxes hold) and scrolled one screen. Prints per step the rows read from
# the server (Query::fetchedRows()) beside the rows shown, the time the step's
# statement takes to return its first row (opened alone), the time from the
# dialog's query returning its first row to the first screen painted, the
# time of the whole step and the statements it opened. Fails when opening or
# a search reads more than the rows shown + 2.
# Without arguments the plant is kept in $NORVA_BENCH_DIR/BOXES (default
# /tmp/norva-bench) and in the PostgreSQL database norva_bench_BOXES ($NORVA_BENCH_PG_PREFIX instead of
# norva_bench_ when set), both
# generated when missing; or name the databases (folders or postgresql://
# addresses).
#   bench/lookup.sh [--boxes N] [--search TEXT] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
N=1000000
ARGS=()
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --boxes) N="$2"; shift 2 ;;
    --search) ARGS+=(--search "$2"); shift 2 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-demo-gen norva-lookup-bench >/dev/null
if [ ${#TARGETS[@]} -eq 0 ]; then
  eval "$(./scripts/start-postgres.sh)"
  PGBASE="${NORVA_TEST_PG_URI%/*}"
  mkdir -p "$DIR"
  if ! "$BUILD/tools/norva-demo-gen" --summary "$DIR/$N" >/dev/null 2>&1; then
    "$BUILD/tools/norva-demo-gen" --boxes "$N" --seed 1 --end 2026-06-30 "$DIR/$N" 2>/dev/null
  fi
  db="${NORVA_BENCH_PG_PREFIX:-norva_bench_}$N"
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$BUILD/tools/norva-demo-gen" --boxes "$N" --seed 1 --end 2026-06-30 "$PGBASE/$db" 2>/dev/null
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
  TARGETS=("$DIR/$N" "$PGBASE/$db")
fi
rc=0
for target in "${TARGETS[@]}"; do
  QT_QPA_PLATFORM=offscreen "$BUILD/bench/norva-lookup-bench" "$target" "${ARGS[@]}" 2> >(
    grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' >&2) || rc=$?
  echo
done
exit "$rc"
