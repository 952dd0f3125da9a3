#!/usr/bin/env bash
# The PDF of the movement report for a whole year as a whole norva-relatorio
# process (every filter 0, ppReport1), in rounds, optionally next to another
# build of the program (REFERENCE, e.g. an earlier release build's
# tools/batch/norva-relatorio), the two run in turn:
#   - each round's wall, user and system seconds and peak memory
#     (/usr/bin/time), and the pages (pdfinfo);
#   - per program the minimum and median wall time, the median CPU time,
#     pages per second of wall time, and the median peak memory;
#   - with a reference, the ratio of the medians (this build / reference) and
#     the median of the round-by-round ratios, the steadier figure on a busy
#     machine.
# The plant is PLANT (a folder of the embedded backend, e.g. made with
# norva-demo-gen --boxes 1000000 --seed 1 --end 2026-06-30 [--print-times]);
# the PDF is written to a real file in a temporary folder.
#   bench/pdf.sh PLANT [ROUNDS [REFERENCE]]      (default 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
PLANT="${1:?usage: bench/pdf.sh PLANT [ROUNDS [REFERENCE]]}"
ROUNDS="${2:-3}"
REFERENCE="${3:-}"
BUILD="${NORVA_BUILD:-build/release}"
FROM=2025-07-01
END=2026-06-30
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target norva-relatorio >/dev/null
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
RESULTS="$OUT/results"
: >"$RESULTS"

timed() { # NAME PROGRAM: appends "NAME wall user sys peak_MB pages"
  local name="$1" program="$2"
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/time" "$program" --db "$PLANT" --from "$FROM" \
    --to "$END" --base-date "$END" --quiet --pdf "$OUT/r.pdf" >/dev/null 2>"$OUT/err" || {
    echo "$name failed:" >&2
    cat "$OUT/err" >&2
    exit 1
  }
  local pages
  pages="$(pdfinfo "$OUT/r.pdf" | awk '/^Pages:/ { print $2 }')"
  rm -f "$OUT/r.pdf"
  read -r wall user sys kb <"$OUT/time"
  echo "$name $wall $user $sys $((kb / 1024)) $pages" | tee -a "$RESULTS"
}

echo "== $PLANT, $FROM to $END, $ROUNDS rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  echo "-- round $round (name, wall s, user s, sys s, peak MB, pages)"
  timed this "$BUILD/tools/batch/norva-relatorio"
  [ -z "$REFERENCE" ] || timed reference "$REFERENCE"
done
echo "-- over $ROUNDS rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  { n[$1]++; k = n[$1]; wall[$1, k] = $2; cpu[$1, k] = $3 + $4; peak[$1, k] = $5; pages[$1] = $6
    if (!($1 in seen)) { seen[$1] = 1; order[++m] = $1 } }
  function median(arr, name, count,   a, i, j, t) {
    for (i = 1; i <= count; i++) a[i] = arr[name, i]
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
  }
  function minimum(arr, name, count,   i, v) {
    v = arr[name, 1]; for (i = 2; i <= count; i++) if (arr[name, i] < v) v = arr[name, i]; return v
  }
  END {
    for (i = 1; i <= m; i++) {
      c = order[i]; w = median(wall, c, n[c])
      printf "  %-9s %d pages  wall min %6.2f median %6.2f s  %5.0f pages/s  cpu median %6.2f s  peak %4d MB\n",
        c, pages[c], minimum(wall, c, n[c]), w, pages[c] / w, median(cpu, c, n[c]), median(peak, c, n[c])
    }
    if ("reference" in seen) {
      for (k = 1; k <= n["this"]; k++) { rw["r", k] = wall["this", k] / wall["reference", k]; rc["r", k] = cpu["this", k] / cpu["reference", k] }
      printf "  this / reference: wall %.2f (round by round %.2f), cpu %.2f (round by round %.2f)\n",
        median(wall, "this", n["this"]) / median(wall, "reference", n["reference"]), median(rw, "r", n["this"]),
        median(cpu, "this", n["this"]) / median(cpu, "reference", n["reference"]), median(rc, "r", n["this"])
    }
  }' "$RESULTS"
