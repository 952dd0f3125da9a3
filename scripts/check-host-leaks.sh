#!/usr/bin/env bash
# Loads the module library through norva-host (load, DBSync, a modal and a
# non-modal report call, LibExit, unload) under valgrind and under the
# AddressSanitizer build, and reports any error or leak that comes from the
# module. Exits non-zero when there is one.
#
#   scripts/check-host-leaks.sh [valgrind|asan|both]   (default both)
#
# Build folders: NORVA_VALGRIND_BUILD (default build/valgrind, no sanitizers)
# and NORVA_ASAN_BUILD (default build/asan, the test build).
set -euo pipefail
cd "$(dirname "$0")/.."
MODE="${1:-both}"
VG_BUILD="${NORVA_VALGRIND_BUILD:-build/valgrind}"
ASAN_BUILD="${NORVA_ASAN_BUILD:-build/asan}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$WORK/xdg"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
MODULE_SO=libnorva_rastreabilidade.so
failed=0

build() { # folder, cmake options... (only the host and the library are built)
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DNORVA_BENCHMARKS=OFF "$@" >/dev/null
  cmake --build "$dir" --target norva-host norva_rastreabilidade >/dev/null
}

# One host run per way of opening the window, on a small demo database.
runs=("--modal" "--non-modal")

if [ "$MODE" = valgrind ] || [ "$MODE" = both ]; then
  command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
  build "$VG_BUILD" -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=OFF -DNORVA_TESTS=OFF
  for opt in "${runs[@]}"; do
    log="$WORK/valgrind${opt}.log"
    valgrind --leak-check=full --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect --keep-debuginfo=yes \
      --num-callers=40 --log-file="$log" \
      "$VG_BUILD/tools/norva-host" --db "$WORK/demo" --create-demo --boxes 300 "$opt" \
      --snapshot "$WORK/window.png" >/dev/null 2>"$WORK/host.err" || {
        echo "norva-host $opt failed under valgrind:" >&2; cat "$WORK/host.err" >&2; failed=1; }
    # Error and leak records are separated by empty "==pid== " lines; count
    # those whose stack passes through the module.
    summary="$(awk -v so="$MODULE_SO" '
      /^==[0-9]+== *$/ { if (rec != "") { n++; if (index(rec, so)) m++; if (index(rec, so)) print rec > "/dev/stderr" } rec=""; next }
      /^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|Argument|[0-9,]+ (\([0-9,]+ direct, [0-9,]+ indirect\) )?bytes in)/ { rec=$0; next }
      rec != "" { rec = rec "\n" $0 }
      END { printf "%d %d", n + 0, m + 0 }' "$log" 2>"$WORK/module-records.txt")"
    total="${summary% *}"; mine="${summary#* }"
    echo "valgrind $opt: $total error/leak record(s) in the process, $mine from the module"
    grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$log" | sed 's/^==[0-9]*== /  /'
    if [ "$mine" != 0 ]; then cat "$WORK/module-records.txt"; failed=1; fi
  done
fi

if [ "$MODE" = asan ] || [ "$MODE" = both ]; then
  build "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=ON
  for opt in "${runs[@]}"; do
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$ASAN_BUILD/tools/norva-host" --db "$WORK/demo" --create-demo --boxes 300 "$opt" \
       --snapshot "$WORK/window.png" >/dev/null 2>"$WORK/asan.err"; then
      echo "sanitizers $opt: no error, no leak"
    else
      echo "sanitizers $opt: failed"; cat "$WORK/asan.err"; failed=1
    fi
  done
fi
exit "$failed"
