#!/usr/bin/env bash
# Times the movement report (a year of production, every filter 0, CSV) of a
# plant on the test PostgreSQL server and on its streaming hot standby
# (scripts/start-postgres.sh starts both), in turn, several runs each, and
# prints each run's wall time and peak memory and the medians. The plant is
# generated on the primary as database norva_bench_replica_<boxes> and read
# on the standby once replayed.
#   bench/replica.sh [BOXES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
BOXES="${1:-100000}"
RUNS="${2:-5}"
BUILD="${NORVA_BUILD:-build/release}"
END=2026-06-30
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-demo-gen norva-relatorio >/dev/null
eval "$(./scripts/start-postgres.sh)"
[ -n "${NORVA_TEST_PG_STANDBY_URI:-}" ] || { echo "no standby (NORVA_PG_STANDBY=0?)" >&2; exit 1; }
db="norva_bench_replica_$BOXES"
primary="${NORVA_TEST_PG_URI%/*}/$db"
standby="${NORVA_TEST_PG_STANDBY_URI%/*}/$db"
if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
  psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
  "$BUILD/tools/norva-demo-gen" --boxes "$BOXES" --seed 1 --end "$END" "$primary" 2>/dev/null
  psql "$primary" -qc "vacuum analyze" >/dev/null
fi
lsn="$(psql "$NORVA_TEST_PG_URI" -Atqc "select pg_current_wal_lsn()")"
until [ "$(psql "$NORVA_TEST_PG_STANDBY_URI" -Atqc "select pg_last_wal_replay_lsn() >= '$lsn'")" = t ]; do
  sleep 0.5
done
args=(--from 2025-07-01 --to "$END" --base-date "$END" --quiet --csv /dev/null)
declare -A walls
for i in $(seq 1 "$RUNS"); do
  for side in primary standby; do
    target="$primary"
    [ "$side" = standby ] && target="$standby"
    line="$(/usr/bin/time -f "%e %M" "$BUILD/tools/batch/norva-relatorio" --db "$target" \
      "${args[@]}" 2>&1 | tail -1)"
    printf '  run %d %-8s wall %s s, peak %s KB\n' "$i" "$side" ${line}
    walls[$side]+="${line%% *} "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p="$(median <<<"${walls[primary]}")"
s="$(median <<<"${walls[standby]}")"
echo "median wall: primary $p s, standby $s s, standby/primary $(awk -v a="$s" -v b="$p" 'BEGIN {printf "%.2f", a / b}')"
