# Sourced by the scripts beside it: the programs they start, from the build
# folder in $build, each checked to be there.
probe=$build/bench/viewer/first_frame_probe
program=$build/app/velmarin
floor=$build/bench/floor/velmarin_floor
for needed in "$probe" "$program" "$floor"; do
  [ -x "$needed" ] || { echo "$(basename "$0"): build $needed first" >&2; exit 1; }
done
