#!/usr/bin/env bash
# Renders the pictures at the top of the README, each under a private Xvfb:
# the viewer's start view with its notice (velmarin /S) and the information
# window (velmarin /C), into docs/. Run it again when what they show changes.
# Usage: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
size=1024x640x24
# The picture is taken this long after the window shows: time for the first
# frames, well inside the notice's 5 seconds and before the tour's first move
# (after 2.5 seconds at rest).
settle_ms=1500

# One picture, on the display that with-xvfb.sh has started:
# screenshots.sh --shoot TOOL PROGRAM SWITCH OUTPUT
if [ "${1:-}" = "--shoot" ]; then
  tool=$2 program=$3 switch=$4 output=$5
  # A drive C and a registry of its own, so the user's stay untouched.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmarin-screenshots.XXXXXX")
  VELMARIN_DRIVE_C=$scratch/C VELMARIN_REGISTRY=$scratch/registry.reg "$program" "$switch" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
  "$tool" Velmarin "$settle_ms" "$output"
  exit
fi

scripts/install-deps.sh
build=${VELMARIN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmarin >/dev/null
# The capture program needs only what the build has already installed
# (Xlib and libpng, which the font packages bring).
tool=$build/window-to-png
g++ -std=c++20 -O2 -Wall -Wextra -Werror scripts/window-to-png.cpp -o "$tool" -lX11 -lpng

mkdir -p docs
for shot in "/S start-view" "/C information-window"; do
  read -r switch name <<<"$shot"
  scripts/with-xvfb.sh --size "$size" "$0" --shoot "$tool" "$build/app/velmarin" "$switch" \
    "docs/$name.png"
  echo "docs/$name.png"
done
