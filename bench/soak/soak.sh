#!/usr/bin/env bash
# Soak: the real main window (bench_window) against ascan-sim at 230400 baud, once per fault
# kind, for FRAMES drawn frames each (10000 by default). For every run it checks that
#  - every frame the window drew is one the simulator sent whole and intact (the simulator logs
#    the frames it sent, the window logs the frames it drew, both by the hash of bytes 0..510);
#  - polling resumes after every fault: the run reached its frame count, no fault is left
#    without a drawn frame after it, and no gap between drawn frames exceeds GAP_MS;
#  - CPU and memory stay flat: CPU per frame of the last quarter against the first quarter
#    (at most CPU_FLAT), and resident memory growth from the first quarter to the end (at most
#    RSS_GROWTH_KB).
# Usage: bench/soak/soak.sh [frames] [kind...]    (kinds: bad-crc short long silence garbage disconnect)
# Environment: BAUD (230400), BUILD (build), KEEP=1 keeps the logs, RATE_<kind> overrides a rate.
set -uo pipefail
cd "$(dirname "$0")/../.."
frames="${1:-10000}"
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(bad-crc short long silence garbage disconnect)
baud="${BAUD:-230400}"
bin="${BUILD:-build}/bin"
gap_ms="${GAP_MS:-6000}"
cpu_flat="${CPU_FLAT:-1.5}"
rss_growth_kb="${RSS_GROWTH_KB:-4096}"
[ -x "$bin/bench_window" ] && [ -x "$bin/ascan-sim" ] || {
  echo "missing $bin/bench_window or ascan-sim: bash scripts/build.sh release bench_window" >&2
  exit 2
}
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# Faults that make the window wait out its 2 s answer timer (or a line that is away for 1.5 s)
# are rarer, so each run stays within minutes.
rate_for() {
  local var="RATE_${1//-/_}"
  if [ -n "${!var:-}" ]; then echo "${!var}"; return; fi
  case "$1" in
    bad-crc|long) echo 0.05 ;;
    short|silence|garbage) echo 0.005 ;;
    disconnect) echo 0.003 ;;
  esac
}

work="$(mktemp -d)"
[ "${KEEP:-0}" = 1 ] && echo "logs in $work" || trap 'rm -rf "$work"' EXIT
failed=0
printf '%-11s %6s %7s %6s %7s %8s %9s %9s %10s %s\n' kind rate drawn faults invalid max_gap cpu_q1 cpu_q4 rss_grow result
for kind in "${kinds[@]}"; do
  rate="$(rate_for "$kind")"
  [ -n "$rate" ] || { echo "unknown fault kind $kind" >&2; exit 2; }
  sim_log="$work/$kind.sim"
  win_log="$work/$kind.win"
  out="$work/$kind.out"
  # The time limit only ends a run whose polling died: the wire time per frame, the faults'
  # time-outs and a wide margin.
  limit=$(awk -v f="$frames" -v b="$baud" -v r="$rate" 'BEGIN { printf "%d", f * 5200 / b * 3 + f * r * 4 + 60 }')
  "$bin/bench_window" --baud "$baud" --frames "$frames" --seconds "$limit" --idle 1 --warmup 5 \
    --sample-every $(( frames / 20 > 0 ? frames / 20 : 1 )) --frame-log "$win_log" \
    --sim-arg --fault --sim-arg "$kind:$rate" --sim-arg --log-frames --sim-arg "$sim_log" \
    >"$out" 2>"$work/$kind.err"
  # Both logs carry CLOCK_MONOTONIC nanoseconds; merged in time order they tell the whole story.
  # The simulator logs a frame once its last byte is out, which can be after the window drew it,
  # so the set of intact frames is read whole first.
  verdict=$(sort -n -k1,1 "$sim_log" "$win_log" | awk -v want="$frames" -v gapms="$gap_ms" '
    FNR == NR     { if ($2 == "sent") sent[$3] = 1; next }
    $2 == "fault" { faults++; open_fault = 1 }
    $2 == "drawn" {
      drawn++
      if (!($3 in sent)) invalid++
      if (last && ($1 - last) / 1e6 > maxgap) maxgap = ($1 - last) / 1e6
      last = $1; open_fault = 0
    }
    END {
      printf "%d %d %d %.0f %d\n", drawn, faults, invalid, maxgap, open_fault
    }' "$sim_log" -)
  read -r drawn nfaults invalid maxgap open_fault <<<"$verdict"
  # Samples: frames, cpu seconds and resident memory every twentieth of the run.
  flat=$(awk '
    $1 == "sample" {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      n++; fr[n] = v["frames"]; cpu[n] = v["cpu_s"]; rss[n] = v["rss_kb"]
    }
    END {
      if (n < 8) { print "0 0 0"; exit }
      q = int(n / 4)
      c1 = (cpu[q] - 0) / fr[q] * 1000
      c4 = (cpu[n] - cpu[n - q]) / (fr[n] - fr[n - q]) * 1000
      printf "%.3f %.3f %d\n", c1, c4, rss[n] - rss[q]
    }' "$out")
  read -r cpu_q1 cpu_q4 rss_grow <<<"$flat"
  result=ok
  reasons=()
  [ "$drawn" -ge "$frames" ] || reasons+=("only $drawn frames drawn")
  [ "$invalid" -eq 0 ] || reasons+=("$invalid invalid frames drawn")
  [ "$open_fault" -eq 0 ] || reasons+=("no frame after the last fault")
  awk -v g="$maxgap" -v l="$gap_ms" 'BEGIN { exit !(g <= l) }' || reasons+=("gap ${maxgap} ms")
  awk -v a="$cpu_q1" -v b="$cpu_q4" -v f="$cpu_flat" 'BEGIN { exit !(a > 0 && b <= a * f) }' ||
    reasons+=("CPU per frame rose")
  [ "$rss_grow" -le "$rss_growth_kb" ] || reasons+=("memory grew ${rss_grow} kB")
  if [ ${#reasons[@]} -gt 0 ]; then
    result="FAIL: $(IFS=';'; echo "${reasons[*]}")"
    failed=1
  fi
  printf '%-11s %6s %7s %6s %7s %8s %9s %9s %10s %s\n' "$kind" "$rate" "$drawn" "$nfaults" "$invalid" \
    "$maxgap" "$cpu_q1" "$cpu_q4" "$rss_grow" "$result"
  grep -h '^message:' "$work/$kind.err" | sort | uniq -c | sed 's/^/    /'
done
exit $failed
