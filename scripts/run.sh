#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. When no scanner is attached as
# port 1 (no COM1 link in the program folder), the scanner simulator is started and linked
# as port 1. Without a display the program runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release orvi ascan-sim orvi-calc
BIN="$PWD/build/bin"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
SIM_PID=""
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
if [ ! -e "$BIN/COM1" ] && [ "${ORVI_NO_SIMULATOR:-0}" != "1" ]; then
  "$BIN/ascan-sim" --link "$BIN/COM1" ${ORVI_SIM_ARGS:-} > "$BIN/ascan-sim.log" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 1 50); do [ -e "$BIN/COM1" ] && break; sleep 0.1; done
  echo "Scanner simulator attached as port 1 ($(readlink "$BIN/COM1" || true))"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under a virtual X server (xvfb-run)."
  xvfb-run -a -s '-screen 0 1280x1024x24' "$BIN/orvi"
else
  "$BIN/orvi"
fi
