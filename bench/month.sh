#!/usr/bin/env bash
# One month of company 1 as whole norva-relatorio processes (start, open,
# query, CSV to a real file, exit) next to the bare scan of the same month's
# boxes (norva-report-bench ... scan, also a whole process), on the embedded
# backend and on the test PostgreSQL server (scripts/start-postgres.sh), on
# both shapes of the generated plant: print dates as days (the generator's
# default) and --print-times (one group per box). Interleaved rounds; prints
# each round's wall and CPU seconds, then per command the minimum and median.
# Plants: $NORVA_BENCH_DIR/BOXES and $NORVA_BENCH_DIR/days-BOXES (default
# /tmp/norva-bench), databases norva_bench_BOXES and norva_bench_days_BOXES;
# each is generated when missing (seed 1, ending 2026-06-30).
#   bench/month.sh [BOXES [ROUNDS]]      (default 1000000 5)
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-1000000}"
ROUNDS="${2:-5}"
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
END=2026-06-30
FROM=2026-06-01
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-demo-gen norva-relatorio norva-report-bench >/dev/null
eval "$(./scripts/start-postgres.sh)"
PGBASE="${NORVA_TEST_PG_URI%/*}"
GEN="$BUILD/tools/norva-demo-gen"
mkdir -p "$DIR"

plant() { # FOLDER DATABASE [--print-times]: makes both copies when missing
  local folder="$1" db="$2"
  shift 2
  "$GEN" --summary "$folder" >/dev/null 2>&1 ||
    "$GEN" "$@" --replace --boxes "$N" --seed 1 --end "$END" "$folder" >/dev/null 2>&1
  if ! psql "$NORVA_TEST_PG_URI" -Atqc "select 1 from pg_database where datname = '$db'" | grep -q 1; then
    psql "$NORVA_TEST_PG_URI" -qc "create database $db" >/dev/null
    "$GEN" "$@" --boxes "$N" --seed 1 --end "$END" "$PGBASE/$db" >/dev/null 2>&1
    psql "$PGBASE/$db" -qc "vacuum analyze" >/dev/null
  fi
}
plant "$DIR/$N" "norva_bench_$N" --print-times
plant "$DIR/days-$N" "norva_bench_days_$N"

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
RESULTS="$OUT/results"
: >"$RESULTS"
timed() { # NAME COMMAND...: appends "NAME wall cpu"
  local name="$1"
  shift
  /usr/bin/time -f "%e %U %S" -o "$OUT/time" "$@" >/dev/null 2>"$OUT/err" || {
    echo "$name failed:" >&2
    cat "$OUT/err" >&2
    exit 1
  }
  read -r wall user sys <"$OUT/time"
  echo "$name $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" >>"$RESULTS"
}

echo "== $N boxes, company 1, $FROM to $END, $ROUNDS rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  for shape in times days; do
    if [ "$shape" = times ]; then folder="$DIR/$N" db="norva_bench_$N"; else folder="$DIR/days-$N" db="norva_bench_days_$N"; fi
    for target in "$folder" "$PGBASE/$db"; do
      backend=sqlite
      [ "$target" = "$folder" ] || backend=postgres
      timed "$backend-$shape-relatorio" "$BUILD/tools/batch/norva-relatorio" --db "$target" --company 1 \
        --from "$FROM" --to "$END" --base-date "$END" --quiet --csv "$OUT/month.csv"
      timed "$backend-$shape-scan" "$BUILD/bench/norva-report-bench" "$target" "$FROM" "$END" 1 scan
    done
  done
done
echo "-- wall and CPU seconds over $ROUNDS rounds (min / median)"
awk "$(cat bench/stats.awk)"'
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    for (i = 1; i <= n; i++) {
      c = order[i]
      printf "  %-26s wall %5.2f / %5.2f s   cpu %5.2f / %5.2f s\n", c, minimum(wall[c]), median(wall[c]), minimum(cpu[c]), median(cpu[c])
    }
  }' "$RESULTS"
