#!/usr/bin/env bash
# Start-up of the program against a bare Qt Widgets window under a private Xvfb.
# Usage: bench/startup/bench_startup.sh [repetitions] [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
reps="${1:-7}"
bin="${2:-build}/bin"
for t in orvi bare_window bench_startup; do
  [ -x "$bin/$t" ] || { echo "missing $bin/$t: bash scripts/build.sh release bench_startup" >&2; exit 2; }
done
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$bin/bench_startup" "$bin/orvi" "$bin/bare_window" "$reps"
