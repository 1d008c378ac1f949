#!/usr/bin/env bash
# Sets `velmarin /S` beside the floor program: each is started in turn, floor
# first (A B A B ...), and timed from its start to the first frame that shows
# the panorama; its CPU time (all threads) is read at that frame and its peak
# resident size a moment after it. Prints every pair, then the medians of the
# pairs' start ratio and CPU ratio (velmarin / floor) and of their memory
# difference (velmarin - floor). On a busy machine the CPU ratio is the
# steadier of the two.
# Needs a display with GLX; for a private one:
#   scripts/with-xvfb.sh --size 1920x1080x24 bench/floor/versus_floor.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
build=${1:-build}
pairs=${2:-7}
source "$(dirname "$0")/programs.sh"
((pairs >= 1)) || { echo "versus_floor.sh: at least one pair" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
settle_ms=300

# run PROBE_ARGUMENTS...: "milliseconds KiB cpu_milliseconds" of one start.
run() {
  local out
  out=$("$probe" --memory "$settle_ms" "$@") || { echo "versus_floor.sh: no first frame ($out)" >&2; exit 1; }
  # Let the server take the ended program's windows down before the next start.
  sleep 0.3
  echo "$out"
}

size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}')
echo "screen $size, $pairs pairs, floor first"
printf '%4s  %9s %9s %7s  %9s %9s %7s  %9s %9s %9s\n' pair floor_ms viewer_ms ratio \
  floor_cpu viewer_cpu ratio floor_MiB viewer_MiB extra_MiB
results=()
for ((i = 1; i <= pairs; i++)); do
  read -r floor_ms floor_kib floor_cpu < <(run "Velmarin floor" 20000 "$floor" "Velmarin floor")
  rm -rf "$work/drive"
  read -r viewer_ms viewer_kib viewer_cpu < <(VELMARIN_DRIVE_C=$work/drive run --background ffffff Velmarin 20000 "$program" /S)
  line=$(awk -v i="$i" -v fm="$floor_ms" -v vm="$viewer_ms" -v fk="$floor_kib" -v vk="$viewer_kib" \
    -v fc="$floor_cpu" -v vc="$viewer_cpu" 'BEGIN {
    printf "%4d  %9.1f %9.1f %7.3f  %9.0f %9.0f %7.3f  %9.1f %9.1f %9.1f", i, fm, vm, vm / fm,
      fc, vc, (fc > 0 ? vc / fc : 0), fk / 1024, vk / 1024, (vk - fk) / 1024 }')
  echo "$line"
  results+=("$line")
done
printf '%s\n' "${results[@]}" | awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { fm[NR] = $2; vm[NR] = $3; r[NR] = $4; fc[NR] = $5; vc[NR] = $6; rc[NR] = $7
    fk[NR] = $8; vk[NR] = $9; d[NR] = $10 }
  END {
    printf "median: floor %.1f ms, viewer %.1f ms; start ratio %.3f\n", median(fm, NR), median(vm, NR), median(r, NR)
    printf "median: floor %.0f ms, viewer %.0f ms of CPU to the first frame; CPU ratio %.3f\n", median(fc, NR), median(vc, NR), median(rc, NR)
    printf "median: floor %.1f MiB, viewer %.1f MiB; memory difference %+.1f MiB\n", median(fk, NR), median(vk, NR), median(d, NR)
  }'
