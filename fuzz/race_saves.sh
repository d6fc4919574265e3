#!/usr/bin/env bash
# The save racing another program: an editor session saves ZORV.CFG (as the program saves it)
# while another process changes the file or its directory, many times, for each kind of
# change (fuzz/save_race_driver.cpp says what each does and the rules):
#   mv rewrite unlink symlink directory dirswap chmod chown
# each at a random moment from the start of the save to a while after its end (by timing,
# every call of the save on the file system delayed by --widen-us to widen its windows), and
# then just before each call of the save in turn (by call, where timing cannot reach). After
# each run it counts
#   versions lost          the version read or the other program's nowhere to be had
#   left only in ZORV.BAK  the other program's version only where the next save overwrites it
#   edits lost             the save failed, or its result is nowhere the user is told of
#   identity changed       the result without the owner, group or mode of the file it replaced
#   kept versions not named           a ZORV.Bnn that no closing line names, or the reverse
#   refusals that wrote    a save that said "not saved" (a box, the menu back) yet wrote
#   names of the save's left          a working name of the save's own left beside the files
# all of which must be 0, and, for information, where the other version went.
#
#   fuzz/race_saves.sh [--runs N] [--by-call-runs M] [--widen-us W] [--max-delay-us D]
#                      [--kinds "K ..."] [--hard-link] [--no-exchange] [--seed S] [--driver PATH]
# Defaults: every kind, 300 runs of each by timing (no widening) and once before each call of
# a save by call (M 0; M runs go through the calls M / calls times); N 0: none by timing.
# --hard-link gives
# ZORV.CFG a second name, so that the save rewrites it in place. --no-exchange takes the swap
# of two names in one step away (RENAME_EXCHANGE fails), so that the save replaces ZORV.CFG
# by a rename. --driver runs another build
# of the driver (one built against other code, to compare). Exit code 1 when a count that must
# be 0 is not. The files live in RACE_SAVES_DIR (default /var/tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=300 byCallRuns=0 widen=0 maxDelay=0 seed="" driver="" links=()
kinds="mv rewrite unlink symlink directory dirswap chmod chown"
usage="usage: $0 [--runs N] [--by-call-runs M] [--widen-us W] [--max-delay-us D] [--kinds \"K ...\"] [--hard-link] [--no-exchange] [--seed S] [--driver PATH]"
while [ $# -gt 0 ]; do
  if [ "$1" = --hard-link ]; then links+=(--hard-link); shift; continue; fi
  if [ "$1" = --no-exchange ]; then links+=(--no-exchange); shift; continue; fi
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  case "$1" in
    --runs) runs=$2 ;;
    --by-call-runs) byCallRuns=$2 ;;
    --widen-us) widen=$2 ;;
    --max-delay-us) maxDelay=$2 ;;
    --kinds) kinds=$2 ;;
    --seed) seed=$2 ;;
    --driver) driver=$2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$driver" ]; then
  (cd "$root" && cmake --preset test >/dev/null && cmake --build --preset test --target save_race_driver >/dev/null)
  driver="$root/build-test/save_race_driver"
fi
# On a disk (/var/tmp, not a memory file system).
work=$(mktemp -d "${RACE_SAVES_DIR:-/var/tmp}/zorv-race-saves.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for kind in $kinds; do
  # Each kind its own seed, so that a run can be repeated.
  kindSeed=${seed:-$(( (RANDOM << 15) | RANDOM ))}
  if [ "$runs" -gt 0 ]; then
    "$driver" "${links[@]}" --widen-us "$widen" "$kind" "$work" "$runs" "$maxDelay" "$kindSeed" || status=1
  fi
  "$driver" "${links[@]}" --by-call "$kind" "$work" "$byCallRuns" 0 1 || status=1
done
exit $status
