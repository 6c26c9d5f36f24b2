#!/usr/bin/env bash
# Before/after in one run: the real window (bench_window) and the bare exchange (bench_link) of two
# builds against each build's own ascan-sim, interleaved (ABBA) at 115200 and 230400 baud.
# Prints min/median/max of each figure for both builds and of the per-pair ratio after / before.
# Usage: bench/compare.sh BEFORE_BIN AFTER_BIN [repetitions=5] [seconds=5]
set -euo pipefail
before="$1"; after="$2"; reps="${3:-5}"; secs="${4:-5}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
raw="$(mktemp)"
trap 'rm -f "$raw"' EXIT
run_window() { # tag bin baud rep
  "$2/bench_window" --sim "$2/ascan-sim" --baud "$3" --seconds "$secs" --idle 2 2>/dev/null |
    awk -v tag="$1" -v rep="$4" '/^baud=/ { for (i = 1; i <= NF; i++) { split($i, kv, "=");
      if (kv[1] ~ /^(of_wire|cpu_ms_per_frame|csw_per_frame|idle_cpu_pct|idle_csw_per_s|openclose_ms)$/)
        print tag, rep, "window_" kv[1] "@" $1, kv[2] } }' >>"$raw"
}
run_link() { # tag bin rep
  ASCAN_SIM="$2/ascan-sim" "$2/bench_link" "$secs" 2>/dev/null |
    awk -v tag="$1" -v rep="$3" '$1 ~ /^[0-9]+$/ { print tag, rep, "link_of_wire@baud=" $1, $NF }' >>"$raw"
}
for rep in $(seq "$reps"); do
  if (( rep % 2 )); then order=(before after); else order=(after before); fi
  for tag in "${order[@]}"; do
    bin=$([ "$tag" = before ] && echo "$before" || echo "$after")
    for baud in 115200 230400; do run_window "$tag" "$bin" "$baud" "$rep"; done
    run_link "$tag" "$bin" "$rep"
  done
  echo "repetition $rep done" >&2
done
awk '
  { v[$1, $3, $2] = $4; metric[$3] = 1; if ($2 > reps) reps = $2 }
  function stats(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return sprintf("%8.3f %8.3f %8.3f", a[1], a[int((n + 1) / 2)], a[n])
  }
  END {
    printf "%-36s %-26s %-26s %-26s\n", "figure", "before min/med/max", "after min/med/max", "after/before min/med/max"
    for (m in metric) {
      nb = na = nr = 0; delete b; delete a; delete r
      for (k = 1; k <= reps; k++) {
        if ((("before", m, k) in v) && (("after", m, k) in v)) {
          b[++nb] = v["before", m, k]; a[++na] = v["after", m, k]
          if (v["before", m, k] != 0) r[++nr] = v["after", m, k] / v["before", m, k]
        }
      }
      if (nb) printf "%-36s %s   %s   %s\n", m, stats(b, nb), stats(a, na), nr ? stats(r, nr) : "   -"
    }
  }' "$raw" | sort
