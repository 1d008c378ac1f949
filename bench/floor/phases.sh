#!/usr/bin/env bash
# Where the start of `velmarin /S` and of the floor program goes: each is
# started RUNS times under strace (only a few system calls are traced, with a
# seccomp filter, so the program runs at nearly its own pace) and its first
# frame is timed by the probe. The traced calls mark the phases:
#   display       exec to the connection to the X server (loading, set-up)
#   gl context    to the GL's first worker thread (drivers, windows, fonts,
#                 pixel format, context)
#   to texture    to the scratch folder's creation (fixed GL state, choice)
#   decode        to the first file made in the scratch folder
#   bmp write     to the last opening of a file there (the read-back's)
#   read+upload   to the deletion of the BMP file
#   first frame   from the folder's removal to the first frame on the screen
# Prints the median of each phase in ms. The first frame is timed from the
# probe's start, so the tracer's own start counts in the last phase.
# Needs a display with GLX; for a private one:
#   scripts/with-xvfb.sh --size 1920x1080x24 bench/floor/phases.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
source "$(dirname "$0")/programs.sh"
command -v strace >/dev/null || { echo "phases.sh: needs strace" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/traced" <<'TRACED'
#!/bin/sh
log=$1
shift
exec strace --seccomp-bpf -f -ttt -o "$log" \
  -e trace=execve,connect,openat,mkdir,mkdirat,unlink,unlinkat,rmdir,clone,clone3 "$@"
TRACED
chmod +x "$work/traced"

# phases LOG FIRST_FRAME_MS SCRATCH_FOLDER_PATTERN: one line of phase times.
# The scratch file is panorama.bmp or a temporary name for it, reached by a
# full path or relative to an open folder.
phases() {
  awk -v frame="$2" -v folder="$3" '
    / execve\(/ && !start { start = $2 }
    / connect\(/ && !display { display = $2 }
    / clone3?\(/ && !gl { gl = $2 }
    / mkdir(at)?\(/ && $0 ~ folder "\"" && $0 !~ /= -1/ && !made { made = $2 }
    / openat\(/ && made && !unlinked && /panorama\.bmp/ { if (!created && /O_CREAT/) created = $2; opened = $2 }
    / unlink(at)?\(/ && made && !unlinked && /panorama\.bmp"/ { unlinked = $2 }
    / (rmdir|unlinkat)\(/ && unlinked && !removed && $0 ~ folder "\"" { removed = $2 }
    END {
      ms = 1000
      printf "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", (display - start) * ms, (gl - display) * ms,
        (made - gl) * ms, (created - made) * ms, (opened - created) * ms, (unlinked - opened) * ms,
        frame - (removed - start) * ms, frame
    }' "$1"
}

report() {
  awk -v label="$1" '
    function median(column,   i, j, t, a) {
      for (i = 1; i <= NR; i++) a[i] = v[i, column]
      for (i = 2; i <= NR; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    }
    { for (c = 1; c <= NF; c++) v[NR, c] = $c }
    END {
      printf "%-8s", label
      for (c = 1; c <= 8; c++) printf " %11.1f", median(c)
      printf "   (%d runs)\n", NR
    }'
}

size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}')
echo "screen $size; medians in ms"
printf '%-8s %11s %11s %11s %11s %11s %11s %11s %11s\n' "" display "gl context" "to texture" decode \
  "bmp write" read+upload "first frame" total
for ((i = 0; i < runs; i++)); do
  ms=$("$probe" "Velmarin floor" 20000 "$work/traced" "$work/floor.log" "$floor" "Velmarin floor")
  phases "$work/floor.log" "$ms" "velmarin-floor-[A-Za-z0-9]*" >>"$work/floor.txt"
  sleep 0.3
  rm -rf "$work/drive"
  ms=$(VELMARIN_DRIVE_C=$work/drive "$probe" --background ffffff Velmarin 20000 "$work/traced" \
    "$work/viewer.log" "$program" /S)
  phases "$work/viewer.log" "$ms" "Qelvard" >>"$work/viewer.txt"
  sleep 0.3
done
report floor <"$work/floor.txt"
report velmarin <"$work/viewer.txt"
