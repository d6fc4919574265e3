#!/usr/bin/env bash
# Builds ZORV Configure and starts it on a scratch copy of the bundled example files, so that
# saving never changes the repository's examples.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/need.sh
NEED_NOTE="the first build takes about a minute, 2 on 2 cores" need_packages "${needs_build[@]}"
cmake -S . -B build -G Ninja -DZORV_TESTS=OFF >/dev/null
cmake --build build -j"$(jobs_for_build)" --target zorvcfg
scratch=build/scratch
mkdir -p "$scratch"
cp examples/ZORV.FMT examples/ZORV.CFG "$scratch"/
cd "$scratch"
exec ../zorvcfg "$@"
