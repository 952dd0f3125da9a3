#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it: its size,
# its dependencies (computed by dpkg-shlibdeps) and lintian, which must
# report no error.
#   scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD="${1:-build/release}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=OFF -DNORVA_BENCHMARKS=OFF
fi
cmake --build "$BUILD" --target package
deb="$(ls -t "$BUILD"/norva-rastreabilidade_*_amd64.deb | head -n 1)"
echo "$deb: $(du -h "$deb" | cut -f1) ($(stat -c %s "$deb") bytes)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "Installed-Size: $(dpkg-deb -f "$deb" Installed-Size) KB"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"
