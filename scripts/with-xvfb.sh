#!/usr/bin/env bash
# Runs a command under a private Xvfb on a display number nobody else uses,
# and stops the server afterwards, whatever the command's outcome.
# Usage: scripts/with-xvfb.sh [--size WxHxD] [--dpi N] command args...
set -euo pipefail
size=1024x768x24
dpi=96
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    *) break ;;
  esac
done

# A private folder for the server's log and the pipe it reports on; it goes,
# and the server with it, however this script ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/velmarin-xvfb.XXXXXX")
xvfb_pid=
stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

# Xvfb -displayfd picks a free display number itself and reports it.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$size" -dpi "$dpi" -nolisten tcp -noreset +extension GLX \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 30 display <"$work/display" || { echo "with-xvfb: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
"$@"
