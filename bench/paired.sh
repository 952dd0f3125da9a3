#!/usr/bin/env bash
# Times two commands as whole processes in turn (A B A B ...) and prints the
# median (min) wall and CPU seconds and peak memory of each, and the ratio
# A/B taken pair by pair, which stays meaningful when the machine's speed
# drifts during the rounds. One warm-up run of each is not counted.
#   bench/paired.sh ROUNDS 'COMMAND A' 'COMMAND B'
# Each command is one string run by sh; its output is thrown away.
# Example, the year against the bare scan:
#   bench/paired.sh 5 'build/release/bench/norva-report-bench PLANT 2025-07-01 2026-06-30 1 report' \
#                     'build/release/bench/norva-report-bench PLANT 2025-07-01 2026-06-30 1 scan'
set -euo pipefail
[ $# -eq 3 ] && [ "$1" -ge 1 ] 2>/dev/null || {
  echo "usage: bench/paired.sh ROUNDS 'COMMAND A' 'COMMAND B'" >&2
  exit 2
}
ROUNDS="$1"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
run() { # LABEL COMMAND: appends "LABEL wall cpu peakMB"
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/time" sh -c "$2" >/dev/null 2>"$OUT/err" || {
    echo "$1 failed: $2" >&2
    cat "$OUT/err" >&2
    exit 1
  }
  read -r wall user sys peak <"$OUT/time"
  echo "$1 $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $((peak / 1024))" >>"$OUT/results"
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
run warm "$2" && run warm "$3"
: >"$OUT/results"
for _ in $(seq "$ROUNDS"); do
  run A "$2"
  run B "$3"
done
awk "$(cat "$(dirname "$0")/stats.awk")"'
  $1 == "A" { n++; wa[n] = $2; ca[n] = $3; wA = wA " " $2; cA = cA " " $3; pA = pA " " $4 }
  $1 == "B" { m++; wB = wB " " $2; cB = cB " " $3; pB = pB " " $4
              rw = rw " " ($2 > 0 ? wa[m] / $2 : 0); rc = rc " " ($3 > 0 ? ca[m] / $3 : 0) }
  END {
    printf "A wall %.3f (%.3f) s  cpu %.3f (%.3f) s  peak %d MB\n", median(wA), minimum(wA), median(cA), minimum(cA), median(pA)
    printf "B wall %.3f (%.3f) s  cpu %.3f (%.3f) s  peak %d MB\n", median(wB), minimum(wB), median(cB), minimum(cB), median(pB)
    printf "A/B pair by pair, median: wall %.3f  cpu %.3f\n", median(rw), median(rc)
  }' "$OUT/results"
