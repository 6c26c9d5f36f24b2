#!/usr/bin/env bash
# The main window's frame rate against the scanner simulator while the archive's outbox sends
# examinations to a PostgreSQL server at the same time, as a share of its rate without.
# Usage: bench/archive/frame-rate.sh [SECONDS] [EXAMINATIONS]   (after scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-8}"
count="${2:-400}"
dir="$(mktemp -d /tmp/orvi-bench-pg.XXXXXX)"
chmod 755 "$dir"
trap 'bash scripts/pg-test-server.sh stop "$dir/pg"; rm -rf "$dir"' EXIT
bash scripts/pg-test-server.sh start "$dir/pg" >/dev/null
psql -h "$dir/pg" -U orvi -d postgres -qc "CREATE DATABASE bench"
without="$(build/bin/bench_window --seconds "$seconds")"
with="$(build/bin/bench_window --seconds "$seconds" --outbox-drain "$count" --pg-host "$dir/pg" --pg-database bench)"
echo "without: $without"
echo "with:    $with"
fps() { sed -n 's/.* fps=\([0-9.]*\).*/\1/p' <<<"$1" | head -1; }
awk -v a="$(fps "$without")" -v b="$(fps "$with")" 'BEGIN { printf "fps_without=%.3f fps_with=%.3f ratio=%.3f\n", a, b, b / a }'
