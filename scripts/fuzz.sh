#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UBSan,
# and lets each explore from its seed corpus for a while. New inputs go to a
# scratch copy of the corpus, so the repository's seeds stay as committed; an
# input that crashes a target is kept in <build>/fuzz-artifacts/ (make it a
# case in the reader's test table, then add it to the target's seeds).
# Usage: scripts/fuzz.sh [--seconds N] [--jobs N] [target...]
#   --seconds N  time each target explores (default 5)
#   --jobs N     parallel fuzzing processes per target (default 1)
#   target...    the targets to run (default: every target in fuzz/)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=5
jobs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    [ -e "$src" ] || continue
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in fuzz/" >&2
  exit 1
fi

build=${VELMARIN_ASAN_BUILD_DIR:-build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
      -DVELMARIN_ASAN=ON -DVELMARIN_FUZZ=ON
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

artifacts="$(cd "$build" && pwd)/fuzz-artifacts"
bin="$(cd "$build" && pwd)/fuzz"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1

# The targets run side by side, each in a folder of its own, where libFuzzer
# also puts the logs of its parallel jobs.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t/corpus"
  cp -r "fuzz/corpus/$t/." "$scratch/$t/corpus/"
  (cd "$scratch/$t" && exec "$bin/$t" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
      -artifact_prefix="$artifacts/$t-" -print_final_stats=1 corpus >run.log 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(cat "$scratch/$t"/*.log | grep -o 'stat::number_of_executed_units: *[0-9]*' |
           awk '{s += $2} END {print s + 0}')
    echo "fuzz: $t: no failure in ${seconds}s ($runs runs)"
  else
    failed=1
    echo "fuzz: $t FAILED; the end of its log:" >&2
    log=$(grep -l 'Test unit written' "$scratch/$t"/*.log | head -n 1 || true)
    tail -n 40 "${log:-$scratch/$t/run.log}" >&2
    echo "fuzz: crashing input kept in $artifacts/" >&2
  fi
done
exit $failed
