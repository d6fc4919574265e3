#!/usr/bin/env bash
# Builds ZORV Configure and its micro benchmarks (Release), runs the micro benchmarks, then
# runs the program, dialog and whiptail side by side in an 80x25 pseudo-terminal and prints
# every figure with the ratios ours/theirs; the same figures go to build-bench/bench-results.md
# as the Markdown table of docs/performance.md, and with the raw runs to bench-results.json.
# Arguments go to the pseudo-terminal harness (for example --runs 9, --idle-seconds 5).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_packages "${needs_build[@]}" libbenchmark-dev dialog whiptail python3
export PYTHONDONTWRITEBYTECODE=1 # no bench/__pycache__/ in the work tree
build=build-bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(jobs_for_build)"

echo "== micro benchmarks"
for micro in "$build"/bench/micro_*; do
  [ -x "$micro" ] && "$micro" --benchmark_min_time=0.5
done

echo "== the program, dialog and whiptail in a pseudo-terminal"
python3 bench/pty_bench.py "$build/zorvcfg" examples --json "$build/bench-results.json" \
  --markdown "$build/bench-results.md" "$@"
