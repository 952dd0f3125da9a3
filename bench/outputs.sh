#!/usr/bin/env bash
# The three outputs of the movement report (every filter 0, the whole year)
# as whole norva-relatorio processes, next to the report without output and
# to the floor of the spreadsheet (libxlsxwriter alone writing the same cells
# with constant memory, from bench/xlsx_bench.cpp), in interleaved rounds:
#   - report: norva-report-bench (the run and every row read, no output);
#   - csv, pdf, xlsx: norva-relatorio --csv/--pdf/--xlsx to a real file;
#   - xlsx-floor: the floor's seconds as norva-xlsx-bench prints them, at
#     libxlsxwriter's own deflate level, and xlsx-floor1 at the export's
#     (kXlsxDeflateLevel): the floor the export is measured against.
# Prints each round's wall time, CPU time (user + system) and peak memory,
# then per command the minimum and median over the rounds and the median's
# ratio to the report's; for the spreadsheet, also to its floors. The CSV's
# own cost is csv - report (CPU), which stays meaningful as the report
# itself gets faster.
# The plant is $NORVA_BENCH_DIR/BOXES (default /tmp/norva-bench/1000000),
# generated when missing (seed 1, ending 2026-06-30); the embedded backend,
# or a postgresql:// address or a plant's folder given as NORVA_BENCH_TARGET.
# NORVA_OUTPUTS names the outputs to time (default "csv pdf xlsx"; the
# floors come with xlsx).
#   bench/outputs.sh [BOXES [ROUNDS]]      (default 1000000 3)
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-1000000}"
ROUNDS="${2:-3}"
BUILD="${NORVA_BUILD:-build/release}"
DIR="${NORVA_BENCH_DIR:-/tmp/norva-bench}"
FROM=2025-07-01
END=2026-06-30
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-demo-gen norva-relatorio norva-report-bench norva-xlsx-bench >/dev/null
DB="${NORVA_BENCH_TARGET:-$DIR/$N}"
if [ -z "${NORVA_BENCH_TARGET:-}" ] && ! "$BUILD/tools/norva-demo-gen" --summary "$DB" >/dev/null 2>&1; then
  mkdir -p "$DIR"
  "$BUILD/tools/norva-demo-gen" --boxes "$N" --seed 1 --end "$END" "$DB" 2>/dev/null
fi
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
RESULTS="$OUT/results"
: >"$RESULTS"
BATCH=("$BUILD/tools/batch/norva-relatorio" --db "$DB" --from "$FROM" --to "$END" --base-date "$END" --quiet)

timed() { # NAME COMMAND...: appends "NAME wall cpu peak_MB"
  local name="$1"
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/time" "$@" >/dev/null 2>"$OUT/err" || {
    echo "$name failed:" >&2
    cat "$OUT/err" >&2
    exit 1
  }
  read -r wall user sys kb <"$OUT/time"
  echo "$name $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $((kb / 1024))" | tee -a "$RESULTS"
}

echo "== $N boxes, $FROM to $END, $ROUNDS rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  echo "-- round $round (name, wall s, CPU s, peak MB)"
  timed report "$BUILD/bench/norva-report-bench" "$DB" "$FROM" "$END" 1 report
  for output in ${NORVA_OUTPUTS:-csv pdf xlsx}; do
    timed "$output" "${BATCH[@]}" "--$output" "$OUT/r.$output"
    rm -f "$OUT"/r.*
  done
  case " ${NORVA_OUTPUTS:-xlsx} " in *" xlsx "*) ;; *) continue ;; esac
  # The floors: libxlsxwriter alone, wall and CPU seconds as the bench prints them.
  "$BUILD/bench/norva-xlsx-bench" "$DB" "$FROM" "$END" "$OUT" >"$OUT/xlsx-bench" 2>&1
  grep -E '^(export|floor)' "$OUT/xlsx-bench" | sed 's/^/   bench: /'
  for f in floor floor1; do
    read -r wall cpu < <(awk -v f="$f" '$1 == f { print $2, $5 }' "$OUT/xlsx-bench")
    echo "xlsx-$f ${wall:-0} ${cpu:-0} 0" | tee -a "$RESULTS"
  done
  rm -f "$OUT"/*.xlsx
done
echo "-- load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- min and median over $ROUNDS rounds (wall s, CPU s), median peak MB, median / report's (wall, CPU)"
awk "$(cat bench/stats.awk)"'
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " $3; peak[$1] = peak[$1] " " $4; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END {
    base = median(wall["report"]); basecpu = median(cpu["report"])
    for (i = 1; i <= n; i++) {
      c = order[i]
      printf "  %-11s wall min %7.2f median %7.2f  CPU min %7.2f median %7.2f  peak %5d MB  %5.2fx %5.2fx\n", c, minimum(wall[c]), median(wall[c]), minimum(cpu[c]), median(cpu[c]), median(peak[c]), median(wall[c]) / base, median(cpu[c]) / basecpu
    }
    printf "  csv - report, CPU median: %.2f s\n", median(cpu["csv"]) - basecpu
    for (f = 1; f <= 2; f++) {
      name = f == 1 ? "xlsx-floor" : "xlsx-floor1"
      if (median(wall[name]) > 0)
        printf "  xlsx / %-11s wall %5.2fx  CPU %5.2fx\n", name, median(wall["xlsx"]) / median(wall[name]), median(cpu["xlsx"]) / median(cpu[name])
    }
  }' "$RESULTS"
