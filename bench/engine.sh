#!/usr/bin/env bash
# Report engine figures on a synthetic landscape report in the shape of the
# movement report (18 columns, family / chamber / product groups kept
# together, sums and balances in every footer):
#   - pages per second to PDF, from 100,000 rows (about 2,300 pages);
#   - the time until the preview can paint the first page once the rows are
#     there (lay out page 1, paint it at page width on a 1280-pixel screen);
#   - peak memory of a 10,000-page run kept for the preview and printed to
#     PDF, with the rows computed as they are read and held in memory.
#   bench/engine.sh            (NORVA_BUILD chooses the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${NORVA_BUILD:-build/release}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF \
  -DNORVA_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target engine_bench >/dev/null
export QT_QPA_PLATFORM=offscreen
BENCH="$BUILD/bench/engine_bench"

echo "PDF export, pagination alone, first page (median of 3 runs):"
"$BENCH" --benchmark_filter='BM_(PdfExport|Paginate|FirstPage)' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep '_median'

echo "Peak memory, 10,000 pages kept for the preview and printed to PDF:"
for mode in "" "--table"; do
  OUT="$(mktemp)"
  /usr/bin/time -f "%M" -o "$OUT" "$BENCH" --memory-pages=10000 $mode 2>/dev/null
  echo "  peak $(( $(tail -1 "$OUT") / 1024 )) MB"
  rm -f "$OUT"
done
