#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmarin need.
# Does nothing when all of them are present. Runs apt-get as root directly or
# through sudo; where neither is possible it prints the exact command and stops.
set -euo pipefail

packages=(
  # toolchain; clang and its run-time libraries for the sanitizer and fuzz build
  g++ cmake make pkg-config clang libclang-rt-14-dev
  # X11, GL and text
  libx11-dev libxext-dev libxfixes-dev libxtst-dev libxft-dev libfontconfig-dev libfreetype-dev
  libgl-dev libgl1-mesa-dri libglu1-mesa-dev libglx-mesa0
  # pictures and passwords
  libjpeg62-turbo-dev libcrypt-dev
  # fonts: Turkish letters, and a metric-compatible "Times New Roman"
  fonts-dejavu-core fonts-liberation fontconfig
  # tests and benchmarks; the floor scripts read the screen size with
  # xdpyinfo (x11-utils) and time the start's phases with strace
  googletest libgtest-dev libgmock-dev libbenchmark-dev x11-utils strace
  # the private display the tests and a start without a desktop use; a
  # window manager with a panel for the end-to-end test
  xvfb icewm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  run=(sudo)
else
  echo "install-deps: cannot install as this user. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update
"${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
