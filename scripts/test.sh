#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# Qt wants a private runtime folder; a fresh root shell has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
bash scripts/build.sh release
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)")
bash scripts/build.sh asan
# LeakSanitizer's scan of the threads at exit crashes on the dynamic TLS that glib's event
# dispatcher leaves behind once a print preview has run ("Tracer caught signal 11"); Qt's own
# dispatcher has none, and the program's code behaves the same on either.
(cd build-asan && QT_NO_GLIB=1 ctest --output-on-failure --timeout 900 -j "$(nproc)")
