#!/usr/bin/env bash
# Kills the program with SIGKILL at random moments while it saves its files, ROUNDS times for each
# kind of file, and checks after every kill that each file is the complete old version or the
# complete new one: never torn, never mixed, never gone. The saves run through the real window
# (bench/kill/killsave.cpp), in a fresh program folder. Not part of the tests (it takes a while).
# Usage: scripts/kill-test.sh [ROUNDS [KIND...]]  (default 100 rounds of every kind)
# Kinds and what is checked after every kill:
#   settings  the settings file equals, byte for byte, the record of the old or the new version.
#   report    generating the report: "Graph.bmp", "ascanReport.html" and the chart that text names.
#   copy      the viewer's Save: the named copy "<name>.htm" and the chart that text names.
#   archive   filing examinations in the archive "Orvi.sqlite": after every kill the file passes
#             PRAGMA integrity_check and holds examinations 0..N, each whole, N the last one filed
#             or the one being filed.
# Each report version carries its number in the patient's notes and as its chart's colour. A report
# text must end in its closing </html>, a bitmap must be as long as its header says and decode;
# then the helper makes that version again in a scratch folder and the file must equal it byte for
# byte. A text and the chart it names must be the same version: every version's chart has a name
# of its own, the text is renamed last and the previous chart removed only after it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS="${1:-100}"
KINDS=(settings report copy archive)
[ $# -gt 1 ] && KINDS=("${@:2}")
# The span, in milliseconds, the kill moment is drawn from: a few saves of each kind (a settings
# save takes a few milliseconds, a report or a copy about 50 here).
declare -A SPAN=([settings]=80 [report]=400 [copy]=400 [archive]=400)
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
  read -r -a held < <("$helper" check "$kind" "$folder") # the version each file holds
  mixed=0         # kills after which a text named a chart of another version
  at_chart=0      # of those, kills between the chart's rename and its text's
  at_rename=0     # kills after a report file's temporary was written, before the save was done
  saves=0         # the newest version on disk: versions are saved in order from 1
  bad=0
  mid_save=0      # kills that came after a save began and before it was reported done
  for round in $(seq 1 "$ROUNDS"); do
    first=0
    for v in "${held[@]}"; do if [ "$v" -ge "$first" ]; then first=$((v + 1)); fi; done
    coproc SAVER { exec "$helper" save "$kind" "$folder" "$first" 100000 2>&1; }
    pid=$SAVER_PID
    exec {out}<&"${SAVER[0]}" # bash drops SAVER once the helper is gone; keep its output open
    read -r line <&"$out"
    [ "$line" = ready ] || { echo "$kind: helper did not start: $line"; failures=$((failures + 1)); break; }
    # A random moment within the first few saves.
    ms=$((RANDOM % ${SPAN[$kind]}))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
    kill -KILL "$pid"
    last=$((first - 1))
    began=$last
    renaming=0
    while read -r line; do
      if [[ "$line" =~ ^[0-9]+$ ]]; then last=$line; renaming=0
      elif [[ "$line" =~ ^begin\ ([0-9]+)$ ]]; then began=${BASH_REMATCH[1]}; renaming=0
      elif [[ "$line" =~ ^rename\ .*\.bmp$ ]]; then renaming=2
      elif [[ "$line" =~ ^rename\  ]]; then renaming=1
      else echo "$kind: $line"; fi
    done <&"$out"
    if [ "$renaming" -ne 0 ] && [ "$began" -gt "$last" ]; then at_rename=$((at_rename + 1)); fi
    if [ "$renaming" -eq 2 ] && [ "$began" -gt "$last" ]; then at_chart=$((at_chart + 1)); fi
    if [ "$began" -gt "$last" ]; then mid_save=$((mid_save + 1)); fi
    exec {out}<&-
    wait "$pid" 2>/dev/null || true
    read -r -a got < <("$helper" check "$kind" "$folder" || true)
    # Saved up to "last"; the kill may have come after the next rename but before its report.
    # With no save done this round, a file still holds what it held.
    bad=0
    for i in "${!held[@]}"; do
      old=$last
      [ "$last" -lt "$first" ] && old=${held[$i]}
      g=${got[$i]:--1}
      if [ "$g" != "$old" ] && [ "$g" != "$((last + 1))" ]; then
        echo "$kind round $round: file $((i + 1)) holds version $g, expected $old (old) or $((last + 1)) (new)"
        bad=1
      fi
    done
    if [ "$bad" -ne 0 ]; then
      failures=$((failures + 1))
      break
    fi
    held=("${got[@]}")
    n=${#held[@]}
    if [ "${held[n - 2]}" != "${held[n - 1]}" ]; then mixed=$((mixed + 1)); fi
    for v in "${held[@]}"; do if [ "$v" -gt "$saves" ]; then saves=$v; fi; done
  done
  whole="every file whole after every kill"
  [ "$bad" -ne 0 ] && whole="a file NOT whole after kill $round"
  echo "$kind: $round kills, $saves saves in all, $whole; $mid_save kills hit a save in progress, $at_rename of them after its files were written, at or after their renames, $at_chart between a chart's rename and its text's; $mixed left a text naming a chart of another version"
  rm -rf "$folder"
done
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures"
  exit 1
fi
echo "kill test passed"
