#!/usr/bin/env bash
# Kills the program with SIGKILL at random moments while it saves its files, ROUNDS times for each
# kind of file, and checks after every kill that the file is the complete old version or the
# complete new one: never torn, never mixed, never gone. The saves run through the real window
# (bench/kill/killsave.cpp), in a fresh program folder. Not part of the tests (it takes a while).
# Usage: scripts/kill-test.sh [ROUNDS]          (default 100)
# Kinds: settings. The report and the named copy of a report are added to KINDS below, and to
# the table in killsave.cpp, once the report code is in.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS="${1:-100}"
KINDS=(settings)
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
bash scripts/build.sh release orvi-killsave >/dev/null
helper="$PWD/build/bin/orvi-killsave"

failures=0
for kind in "${KINDS[@]}"; do
  folder=$(mktemp -d)
  "$helper" init "$kind" "$folder"
  held=0          # the version the file holds
  torn_moments=0  # kills that left the temporary file behind: they hit a save mid-write
  for round in $(seq 1 "$ROUNDS"); do
    first=$((held + 1))
    tmp_before=$(stat -c '%i %y' "$folder"/*.tmp 2>/dev/null || echo none)
    coproc SAVER { exec "$helper" save "$kind" "$folder" "$first" 100000 2>&1; }
    pid=$SAVER_PID
    exec {out}<&"${SAVER[0]}" # bash drops SAVER once the helper is gone; keep its output open
    read -r line <&"$out"
    [ "$line" = ready ] || { echo "$kind: helper did not start: $line"; failures=$((failures + 1)); break; }
    # A random moment within the first saves (each takes a few milliseconds).
    sleep "$(printf '0.%03d' $((RANDOM % 80)))"
    kill -KILL "$pid"
    last=$((first - 1))
    while read -r line; do
      [[ "$line" =~ ^[0-9]+$ ]] && last=$line || echo "$kind: $line"
    done <&"$out"
    exec {out}<&-
    wait "$pid" 2>/dev/null || true
    tmp_after=$(stat -c '%i %y' "$folder"/*.tmp 2>/dev/null || echo none)
    [ "$tmp_after" != none ] && [ "$tmp_after" != "$tmp_before" ] && torn_moments=$((torn_moments + 1))
    got=$("$helper" check "$kind" "$folder" || true)
    # Saved up to "last"; the kill may have come after the next rename but before its report.
    if [ "$got" != "$last" ] && [ "$got" != "$((last + 1))" ]; then
      echo "$kind round $round: file holds version $got, expected $last (old) or $((last + 1)) (new)"
      failures=$((failures + 1))
      break
    fi
    held=$got
  done
  echo "$kind: $round kills, $held saves in all, file whole after every kill; $torn_moments kills hit a save between its temporary file and the rename"
  rm -rf "$folder"
done
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures"
  exit 1
fi
echo "kill test passed"
