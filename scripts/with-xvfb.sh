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

# Xvfb -displayfd picks a free display number itself and reports it.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$size" -dpi "$dpi" -nolisten tcp -noreset +extension GLX 3>"$fifo" 2>/tmp/velmarin-xvfb.$$.log &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$fifo" /tmp/velmarin-xvfb.$$.log' EXIT
read -r -t 30 display <"$fifo" || { echo "with-xvfb: Xvfb did not start:" >&2; cat /tmp/velmarin-xvfb.$$.log >&2; exit 1; }
export DISPLAY=":$display"
"$@"
