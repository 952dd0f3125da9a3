#!/usr/bin/env bash
# Spreadsheet export of the movement report (every filter 0, the whole year):
#   - the export of the report's rows (writeRowsXlsx, as norva-relatorio
#     --xlsx), next to the floor: libxlsxwriter alone writing the same values
#     from memory, in the same run;
#   - the resident memory the export adds, sampled while it runs;
#   - the peak memory of `norva-relatorio --xlsx` next to `--csv`.
#   bench/xlsx.sh [BOXES...]     (default 10000 100000)
# Demo plants are generated into NORVA_BENCH_DIR (default /work/benchdata when
# it exists, else /tmp/norva-bench) on first use; NORVA_BUILD chooses the build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${NORVA_BUILD:-build/release}"
if [ -z "${NORVA_BENCH_DIR:-}" ]; then
  if [ -d /work/benchdata ]; then NORVA_BENCH_DIR=/work/benchdata; else NORVA_BENCH_DIR=/tmp/norva-bench; fi
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j 2 --target norva-xlsx-bench norva-relatorio norva-demo-gen >/dev/null
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
for n in "${@:-10000 100000}"; do
  for N in $n; do
    DB="$NORVA_BENCH_DIR/$N"
    if ! "$BUILD/tools/norva-demo-gen" --summary "$DB" >/dev/null 2>&1; then
      mkdir -p "$NORVA_BENCH_DIR"
      rm -rf "$DB" "$DB.tmp"
      "$BUILD/tools/norva-demo-gen" --print-times --boxes "$N" --seed 1 --end 2026-06-30 "$DB.tmp" >/dev/null
      mv "$DB.tmp" "$DB"
    fi
    echo "== $N boxes"
    "$BUILD/bench/norva-xlsx-bench" "$DB" 2025-07-01 2026-06-30 "$OUT"
    for fmt in csv xlsx; do
      /usr/bin/time -f "norva-relatorio --$fmt: wall %e s, peak %M KB" \
        "$BUILD/tools/batch/norva-relatorio" --db "$DB" --from 2025-07-01 --to 2026-06-30 \
        --base-date 2026-06-30 --quiet --$fmt "$OUT/r.$fmt"
    done
  done
done
