#!/usr/bin/env bash
# Installs what is missing, builds Velmarin and starts it on the X display
# that DISPLAY names, passing the arguments through: scripts/run.sh /S
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${VELMARIN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmarin >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "velmarin: no X display: set DISPLAY (for example DISPLAY=:0) and try again." >&2
  exit 1
fi
exec "$build/app/velmarin" "$@"
