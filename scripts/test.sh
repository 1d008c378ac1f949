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

# The same suite again, built with clang under AddressSanitizer and UBSan, so
# that a read past a buffer, a leak of ours or undefined behaviour fails the
# run; this build also holds the fuzz targets, whose seed corpora ctest
# replays. Then each fuzz target explores briefly from its corpus.
asan_build=${VELMARIN_ASAN_BUILD_DIR:-build-asan}
CC=clang CXX=clang++ cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=Debug \
    -DVELMARIN_ASAN=ON -DVELMARIN_FUZZ=ON -DVELMARIN_WERROR=$werror
cmake --build "$asan_build" -j "$(nproc)"
ctest --test-dir "$asan_build" --output-on-failure -j "$(nproc)" "$@"
VELMARIN_ASAN_BUILD_DIR=$asan_build scripts/fuzz.sh --seconds 5
