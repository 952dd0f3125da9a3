#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and passes the tests:
# installs the packages, starts a private PostgreSQL server, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
eval "$(./scripts/start-postgres.sh)"
export NORVA_TEST_PG_URI NORVA_TEST_PG_STANDBY_URI
BUILD="${NORVA_TEST_BUILD:-build/asan}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=ON -DNORVA_BENCHMARKS=OFF
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure "$@"
