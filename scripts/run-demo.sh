#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the main job on the
# embedded demo database (created on first use in ./demo-db).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD="${NORVA_BUILD:-build/release}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=OFF
cmake --build "$BUILD" -j "$(nproc)"
DEMO="${NORVA_DEMO_DB:-demo-db}"
# A folder that is new or empty gets a new database; a complete one is kept;
# anything else is refused and left as it is (norva-demo-gen --replace
# replaces an unfinished database).
if ! "$BUILD/tools/norva-demo-gen" --summary "$DEMO" >/dev/null 2>&1; then
  "$BUILD/tools/norva-demo-gen" --boxes "${NORVA_DEMO_BOXES:-20000}" --seed 1 "$DEMO"
fi
"$BUILD/tools/norva-demo-gen" --summary "$DEMO"
# Open the report window through the module library, as the suite does.
# Options go to norva-host (--non-modal, --language N, --company N, ...).
# Without a screen the window opens on Qt's offscreen platform: its picture
# is saved, the report is previewed with the initial filters (picture of the
# first page) and printed to a PDF file, and the window is closed again.
HOST_ARGS=(--db "$DEMO")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  HOST_ARGS+=(--snapshot "${NORVA_SNAPSHOT:-$BUILD/report-window.png}"
              --preview-snapshot "${NORVA_PREVIEW_SNAPSHOT:-$BUILD/report-preview.png}"
              --pdf "${NORVA_PDF:-$BUILD/report.pdf}")
fi
"$BUILD/tools/norva-host" "${HOST_ARGS[@]}" "$@"
