#!/usr/bin/env bash
# Time from the start of `velmarin /S` to its first frame on the screen, with
# the panorama and without it: for the second, drive C lies under a regular
# file, so the texture load's scratch folder cannot be made and no picture is
# decoded, written or uploaded. The sphere then shows white, the colour that
# Picture1 is filled with just before its first paint, so that start is timed
# to the fill: at most one paint before its frame.
# Needs a display with GLX; for a private one:
#   scripts/with-xvfb.sh --size 1920x1080x24 bench/viewer/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
probe=$build/bench/viewer/first_frame_probe
program=$build/app/velmarin
for needed in "$probe" "$program"; do
  [ -x "$needed" ] || { echo "startup.sh: build $needed first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/file"

# measure LABEL DRIVE_C [PROBE OPTIONS]: the median, least and greatest of
# the runs.
measure() {
  local label=$1 drive=$2 times=() t
  shift 2
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/drive"
    t=$(VELMARIN_DRIVE_C=$drive "$probe" "$@" Velmarin 20000 "$program" /S) ||
      { echo "startup.sh: $label: no first frame ($t)" >&2; exit 1; }
    times+=("$t")
    # Let the server take the ended program's windows down before the next
    # start, which would otherwise find a viewer already running.
    sleep 0.3
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" -v size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}')" '
    { t[NR] = $1 }
    END { printf "%-22s %-10s median %7.1f ms   least %7.1f   greatest %7.1f   (%d runs)\n",
                 label, size, t[int((NR + 1) / 2)], t[1], t[NR], NR }'
}

measure "with the panorama" "$work/drive" --background ffffff
measure "without the panorama" "$work/file/drive"
