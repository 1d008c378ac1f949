#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite
# (each test that needs a display starts its own private Xvfb).
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${VELMARIN_BUILD_DIR:-build}
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARIN_WERROR=$werror
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

# The texture load's read-back and the picture facility take files from
# outside the program: a second, small build runs their tests under
# AddressSanitizer and UBSan, so a read past a buffer fails the run.
asan_build=${VELMARIN_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=Debug -DVELMARIN_ASAN=ON -DVELMARIN_WERROR=$werror
cmake --build "$asan_build" -j "$(nproc)" --target viewer_texture_tests picture_tests
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan_build" --output-on-failure -R '^(viewer_texture_tests|picture_tests)$'
