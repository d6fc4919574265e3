#!/usr/bin/env bash
# run.sh where xterm.js's node packages are not installed and npm cannot have them: with npm's
# registry unreachable, xterm.js is skipped with why, xterm runs on and its screens go unjudged
# (xterm.js is their reference); with npm failing for another reason (here a broken lock
# file), the run fails. Each on a copy of run.sh with an
# empty node_modules and an empty npm cache, so that nothing installed or cached answers.
# Usage: unreachable_npm.sh PROGRAM. Ends with "unreachable_npm: N passed, N failed".
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
program=$(readlink -f "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorv-npm.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
passed=0 failures=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}

# A copy of the terminal checks' tree, without node_modules.
copy=$scratch/src
mkdir -p "$copy/tests/terminals" "$copy/scripts"
cp -r "$HERE/run.sh" "$HERE/lib" "$HERE/package.json" "$HERE/package-lock.json" "$copy/tests/terminals/"
cp "$SRC/scripts/need.sh" "$copy/scripts/"
cp -r "$SRC/examples" "$copy/" # xterm, the other reference, runs beside xterm.js on them
# A port on which nothing listens: taken from the system, then given back.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
registry=http://127.0.0.1:$port/
# run_xtermjs: run.sh for xterm.js alone, npm pointed at the registry, without retries.
run_xtermjs() {
  rm -rf "$copy/tests/terminals/node_modules" "$scratch/cache" "$scratch/out"
  npm_config_registry=$registry npm_config_cache=$scratch/cache npm_config_fetch_retries=0 \
    bash "$copy/tests/terminals/run.sh" --program "$program" --out "$scratch/out" xtermjs 2>&1
}

out=$(run_xtermjs)
code=$?
echo "$out" | sed 's/^/  /'
check "npm's registry unreachable: run.sh ends well (got $code)" test "$code" = 0
check "npm's registry unreachable: xterm.js is skipped, saying why" \
  grep -qx "skipped: xtermjs: npm could not reach its registry $registry (ECONNREFUSED): its node packages are not installed" <<<"$out"
check "npm's registry unreachable: the other terminals fail nothing" \
  grep -qE '^terminals: [0-9]+ passed, 0 failed$' <<<"$out"
check "npm's registry unreachable: the screens are not judged without xterm.js" \
  grep -qE '^\| xterm \|.*\| n-a \| n-a \| n-a \| n-a \| n-a \| n-a \| n-a \|$' <<<"$out"
check "npm's registry unreachable: xterm.js has no row in the table" test -z "$(grep '^| xtermjs ' <<<"$out")"

echo '{ not a lock file' >"$copy/tests/terminals/package-lock.json"
out=$(run_xtermjs)
code=$?
echo "$out" | sed 's/^/  /'
check "npm failing otherwise: run.sh fails (got $code)" test "$code" != 0
check "npm failing otherwise: nothing is skipped" test -z "$(grep '^skipped: ' <<<"$out")"
check "npm failing otherwise: it says npm ci failed" grep -q 'error: npm ci failed' <<<"$out"

echo "unreachable_npm: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
