#!/usr/bin/env bash
# Times the demo data generator on the embedded backend (and on PostgreSQL
# when NORVA_BENCH_PG_URI names an empty server database to fill).
#   bench/demogen.sh [BOXES]      default 1000000
# Prints wall time and peak memory (from /usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
BOXES="${1:-1000000}"
BUILD="${NORVA_BUILD:-build/release}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target norva-demo-gen >/dev/null
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
echo "embedded, $BOXES boxes:"
/usr/bin/time -f "  wall %e s, peak %M KB" "$BUILD/tools/norva-demo-gen" --boxes "$BOXES" --seed 1 \
  --end 2026-12-14 "$OUT/db" 2>&1 | grep -E "wall|caixas em"
if [ -n "${NORVA_BENCH_PG_URI:-}" ]; then
  echo "PostgreSQL, $BOXES boxes:"
  /usr/bin/time -f "  wall %e s, peak %M KB" "$BUILD/tools/norva-demo-gen" --boxes "$BOXES" --seed 1 \
    --end 2026-12-14 "$NORVA_BENCH_PG_URI" 2>&1 | grep -E "wall|caixas em"
fi
