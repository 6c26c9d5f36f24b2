#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (instrumented for coverage, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/, and fuzzes one target for a while.
# Usage: scripts/fuzz.sh TARGET SECONDS [--merge]     (TARGET: a file name in fuzz/targets/)
#        scripts/fuzz.sh all SECONDS [--merge]        (every target in turn, SECONDS each)
#        scripts/fuzz.sh --list
# Inputs that reach new code collect in build-fuzz/corpus/TARGET; --merge afterwards adds the
# ones that widen the coverage of fuzz/corpus/TARGET to it, so the replay test keeps them.
# A finding lands in build-fuzz/artifacts/TARGET/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--list" ]; then
  ls fuzz/targets | sed 's/\.cpp$//'
  exit 0
fi
target="${1:?usage: scripts/fuzz.sh TARGET SECONDS [--merge]}"
seconds="${2:-60}"
merge="${3:-}"
if [ "$target" = all ]; then
  for t in $(ls fuzz/targets | sed 's/\.cpp$//'); do bash "$0" "$t" "$seconds" $merge; done
  exit 0
fi
[ -f "fuzz/targets/$target.cpp" ] || { echo "no fuzz target $target" >&2; exit 2; }
bash scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVI_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "fuzz_$target"
work="build-fuzz/corpus/$target"
artifacts="build-fuzz/artifacts/$target"
mkdir -p "$work" "$artifacts"
# A target may bound its input size: a line "// fuzz-max-len: N" in its file.
max_len=$(sed -n 's|^// fuzz-max-len: *\([0-9]*\).*|\1|p' "fuzz/targets/$target.cpp" | head -1)
extra=()
[ -n "$max_len" ] && extra+=(-max_len="$max_len")
# No allocation stacks: recording one per allocation cost the report and page targets half their
# speed. Replay a finding (the replay test or the target with the input) for the full report.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:malloc_context_size=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
"build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 "${extra[@]}" \
  -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$target"
if [ "$merge" = "--merge" ]; then
  "build-fuzz/bin/fuzz_$target" -merge=1 "fuzz/corpus/$target" "$work"
fi
