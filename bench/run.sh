#!/usr/bin/env bash
# Builds ZORV Configure and its micro benchmarks (Release), runs the micro benchmarks, then
# runs the program, dialog, whiptail and kconfig-mconf by turns in an 80x25 pseudo-terminal
# (15 rounds), beside an empty C and an empty C++ program with ncursesw loaded, and prints
# every figure as min / median / max with the ratios ours/theirs, whether the terminal's
# repeat drew it, and whether each target holds; the same figures go to
# build-bench/bench-results.md as the Markdown table of docs/performance.md, and with the
# raw runs to bench-results.json. Arguments go to the pseudo-terminal harness (for example
# --runs 20, --idle-seconds 10, --only-ours).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_packages "${needs_build[@]}" libbenchmark-dev dialog whiptail kconfig-frontends-nox python3 \
  valgrind linux-perf libfaketime
export PYTHONDONTWRITEBYTECODE=1 # no bench/__pycache__/ in the work tree
build=build-bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(jobs_for_build)"

echo "== micro benchmarks"
for micro in "$build"/bench/micro_*; do
  [ -x "$micro" ] && "$micro" --benchmark_min_time=0.5
done

# The floors: an empty C and an empty C++ program, each with ncursesw loaded.
cc -O2 -o "$build/floor-c" bench/floor.c -Wl,--no-as-needed -lncursesw -ltinfo
c++ -O2 -x c++ -o "$build/floor-c++" bench/floor.c -Wl,--no-as-needed -lncursesw -ltinfo -lstdc++

echo "== the program, dialog, whiptail and kconfig-mconf in a pseudo-terminal"
python3 bench/pty_bench.py "$build/zorvcfg" examples --floors "$build/floor-c" "$build/floor-c++" \
  --json "$build/bench-results.json" --markdown "$build/bench-results.md" "$@"
