#!/usr/bin/env bash
# Builds ZORV Configure and starts it on a scratch copy of the bundled example files, so that
# saving never changes the repository's examples.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/need.sh
NEED_NOTE="the first build takes about a minute, 2 on 2 cores" need_packages "${needs_build[@]}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(jobs_for_build)"
scratch=build/scratch
mkdir -p "$scratch"
cp examples/ZORV.FMT examples/ZORV.CFG "$scratch"/
cd "$scratch"
exec ../zorvcfg "$@"
