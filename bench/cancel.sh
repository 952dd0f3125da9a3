#!/usr/bin/env bash
# How long norva-relatorio takes to end after Ctrl-C in the middle of the
# movement statement of the whole year (the statement itself is stopped:
# sqlite3_interrupt, or the PostgreSQL cancel request), on the embedded plant
# and on its PostgreSQL copy. Each round starts the CSV run, waits DELAY
# seconds after the statement started, sends SIGINT and measures the time to
# the process's end; the exit code must be 130.
# The plants are those of bench/report.sh ($NORVA_BENCH_DIR/BOXES, default
# /tmp/norva-bench, and the PostgreSQL database norva_bench_BOXES, or
# $NORVA_BENCH_PG_PREFIX instead of norva_bench_), which must exist.
#   bench/cancel.sh [BOXES [ROUNDS [DELAY]]]     (default 1000000 3 1)
set -euo pipefail
# Job control: a background command of a script otherwise starts with
# SIGINT ignored, and norva-relatorio keeps an ignored SIGINT ignored.
set -m
cd "$(dirname "$0")/.."
N="${1:-1000000}"
ROUNDS="${2:-3}"
DELAY="${3:-1}"
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-relatorio >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for target in "$DIR/$N" "$PGBASE/${NORVA_BENCH_PG_PREFIX:-norva_bench_}$N"; do
  echo "== $target"
  for round in $(seq "$ROUNDS"); do
    : >"$OUT/err"
    "$BUILD/tools/batch/norva-relatorio" --db "$target" --from 2025-07-01 --to 2026-06-30 \
      --base-date 2026-06-30 --csv "$OUT/r.csv" 2>"$OUT/err" &
    pid=$!
    until grep -q "Executando a consulta" "$OUT/err" 2>/dev/null; do sleep 0.01; done
    sleep "$DELAY"
    start=$(date +%s.%N)
    kill -INT "$pid"
    rc=0
    wait "$pid" || rc=$?
    end=$(date +%s.%N)
    printf '  round %d: ended %s s after SIGINT, exit %d, files left: %d\n' "$round" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" "$rc" \
      "$(find "$OUT" -mindepth 1 ! -name err | wc -l)"
  done
done
