#!/usr/bin/env bash
# The save racing another program: an editor session saves ZORV.CFG (as the program saves it)
# while another process, at a random moment from the start of the save to a while after its
# end, either renames a new version over ZORV.CFG (mv) or rewrites it in place (a shell's >),
# many times; no delay is put into the save. After each run it counts (see
# fuzz/save_race_driver.cpp for the rules)
#   versions lost          the version read or the other program's version nowhere to be had
#   left only in ZORV.BAK  the other program's version only where the next save overwrites it
#   sessions whose result was lost    the save failed, or its result is nowhere
#   kept versions not named           a ZORV.Bnn that no closing line names, or the reverse
# all of which must be 0, and, for information, where the other version went.
#
#   fuzz/race_saves.sh [--runs N] [--max-delay-us D] [--seed S] [--driver PATH]
# Defaults: 300 runs of each kind; delays up to twice the time the last saves took. --driver
# runs another build of the driver (one built against other code, to compare). Exit code 1
# when a count that must be 0 is not. The files live in RACE_SAVES_DIR (default /var/tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=300 maxDelay=0 seed="" driver=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --max-delay-us) maxDelay=$2; shift ;;
    --seed) seed=$2; shift ;;
    --driver) driver=$2; shift ;;
    *) echo "usage: $0 [--runs N] [--max-delay-us D] [--seed S] [--driver PATH]" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$driver" ]; then
  (cd "$root" && cmake --preset test >/dev/null && cmake --build --preset test --target save_race_driver >/dev/null)
  driver="$root/build-test/save_race_driver"
fi
# On a disk (/var/tmp, not a memory file system).
work=$(mktemp -d "${RACE_SAVES_DIR:-/var/tmp}/zorv-race-saves.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for kind in mv rewrite; do
  # Each kind its own seed, so that a run can be repeated.
  kindSeed=${seed:-$(( (RANDOM << 15) | RANDOM ))}
  "$driver" "$kind" "$work" "$runs" "$maxDelay" "$kindSeed" || status=1
done
exit $status
