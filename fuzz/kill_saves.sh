#!/usr/bin/env bash
# Crash consistency of the save: kills a process that saves ZORV.CFG over and over (the way
# the program saves it) at random moments, many times, and after each kill counts
#   partial targets   ZORV.CFG not exactly one complete version (must be 0; in place, a kill
#                     while the target is rewritten may cut it, and then the backup must hold
#                     the complete earlier version: counted apart)
#   bad backups       ZORV.BAK there but not a complete version older than the target (0;
#                     in place, a kill while the backup is rewritten may cut it, the target
#                     then being whole: counted apart)
#   strays            names left beside the files, and whether the next save removed them
#
#   fuzz/kill_saves.sh [--kills N] [--in-place-kills M] [--max-delay-ms D]
# Defaults: 300 kills of the normal save, 100 of the save in place (a directory that takes no
# new file, run as nobody; skipped when not run as root), delays up to 40 ms. Exit code 1 when
# a count that must be 0 is not. The files live in KILL_SAVES_DIR (default /var/tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=300 inPlaceKills=100 maxDelay=40
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills=$2; shift ;;
    --in-place-kills) inPlaceKills=$2; shift ;;
    --max-delay-ms) maxDelay=$2; shift ;;
    *) echo "usage: $0 [--kills N] [--in-place-kills M] [--max-delay-ms D]" >&2; exit 2 ;;
  esac
  shift
done
build="$root/build-test"
(cd "$root" && cmake --preset test >/dev/null && cmake --build --preset test --target save_kill_driver >/dev/null)
# On a disk (/var/tmp, not a memory file system) and where nobody may run the driver too.
work=$(mktemp -d "${KILL_SAVES_DIR:-/var/tmp}/zorv-kill-saves.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$build/save_kill_driver" "$work/"
driver="$work/save_kill_driver"

# run_kills MODE COUNT: MODE is "replace" or "inplace".
run_kills() {
  local mode=$1 count=$2 dir="$work/$1" as=() i pid delay line
  local partial=0 cutInPlace=0 cutBackup=0 badBackup=0 stray=0 strayLeft=0
  mkdir -p "$dir"
  "$driver" init "$dir"
  if [ "$mode" = inplace ]; then
    cp "$dir/ZORV.CFG" "$dir/ZORV.BAK"
    chmod 600 "$dir/ZORV.CFG" "$dir/ZORV.BAK"
    chown -R 65534:65534 "$dir"
    chmod 555 "$dir"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  for i in $(seq 1 "$count"); do
    "${as[@]}" "$driver" save "$dir" 0 2>/dev/null &
    pid=$!
    delay=$((RANDOM % (maxDelay * 1000)))
    sleep "$(printf '0.%06d' "$delay")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    line=$("$driver" check "$dir")
    local target backup strays version backupVersion
    eval "$(tr ' ' '\n' <<<"$line" | sed 's/^/local /')"
    if [ "$target" != complete ]; then
      if [ "$mode" = inplace ] && [ "$backup" = complete ]; then
        cutInPlace=$((cutInPlace + 1))
      else
        partial=$((partial + 1)); echo "partial target after kill $i: $line" >&2
      fi
    fi
    if [ "$mode" = inplace ] && [ "$backup" = partial ] && [ "$target" = complete ]; then
      cutBackup=$((cutBackup + 1)) # in place the backup is rewritten while the target is whole
    elif [ "$backup" = partial ] || { [ "$backup" = complete ] && [ "$target" = complete ] && [ "$backupVersion" -gt "$version" ]; }; then
      badBackup=$((badBackup + 1)); echo "bad backup after kill $i: $line" >&2
    fi
    if [ "$strays" -gt 0 ]; then
      stray=$((stray + 1))
      # The next save removes what the killed one left.
      "${as[@]}" "$driver" save "$dir" 1 2>/dev/null || true
      line=$("$driver" check "$dir")
      eval "$(tr ' ' '\n' <<<"$line" | sed 's/^/local /')"
      [ "$strays" -eq 0 ] || { strayLeft=$((strayLeft + 1)); echo "stray kept after the next save: $line" >&2; }
    fi
    # A target cut short in place is put back from its backup before the next round, as a
    # user would, so that every round starts from a complete file.
    if [ "$mode" = inplace ] && [ "$target" != complete ] && [ "$backup" = complete ]; then
      cat "$dir/ZORV.BAK" > "$dir/ZORV.CFG"
    fi
  done
  read -r _ version _ < <("$driver" check "$dir" | tr ' ' '\n' | grep '^version=' | tr '=' ' ')
  echo "$mode: $count kills; $version saves completed in all; partial targets $partial; targets cut in place with the backup complete $cutInPlace; backups cut in place with the target complete $cutBackup; bad backups $badBackup; kills leaving a stray $stray, strays the next save did not remove $strayLeft"
  [ "$partial" -eq 0 ] && [ "$badBackup" -eq 0 ] && [ "$strayLeft" -eq 0 ]
}

status=0
run_kills replace "$kills" || status=1
if [ "$inPlaceKills" -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    run_kills inplace "$inPlaceKills" || status=1
  else
    echo "inplace: skipped (a directory that takes no new file needs another user: run as root)"
  fi
fi
exit $status
