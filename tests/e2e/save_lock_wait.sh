#!/usr/bin/env bash
# Another process holds the lock of the directory (anyone who may read it may): "5" says so
# in a box and waits; Escape goes back to the menu with the edit kept; a wait that gives up
# says why and goes back to the menu as well; once the lock is free, "5" saves the edit. The
# end signals end the wait at once, nothing written, the terminal restored.
. "$2/tests/e2e/lib/harness.bash" "$@"

untouched() { cmp -s "$WORK/ZORV.CFG" "$SRC/examples/ZORV.CFG"; }
only_the_files() { [ "$(cd "$WORK" && ls -A | grep -vxE 'ZORV\.(CFG|FMT)|before\.stty|after\.stty|exit\.code|lock\.pid')" = "" ]; }
# The lock held by a process of its own, as a neighbour would hold it.
hold_lock() {
  flock "$WORK" sh -c 'echo $$ > "$1/lock.pid"; exec sleep 600' sh "$WORK" &
  local i
  for i in $(seq 1 100); do [ -s "$WORK/lock.pid" ] && return 0; sleep 0.02; done
  return 1
}
release_lock() { kill "$(cat "$WORK/lock.pid")" 2>/dev/null; rm -f "$WORK/lock.pid"; wait 2>/dev/null; }

start
if wait_for "5. Exit & Save"; then
  check "the lock is held" hold_lock
  keys 3
  wait_for "[ RIPPER SETUP ]" || fail "no Ripper page"
  keys g Enter C-j # GUS, then the page closes
  wait_gone "[ RIPPER SETUP ]" || fail "the Ripper page does not close"
  keys 5
  check "the wait is shown" wait_for "Another program is saving ZORV.CFG"
  check "with what Escape does" wait_for "Esc: back to the menu"
  check "nothing written while it waits" untouched
  keys Escape
  check "Escape ends the wait" wait_gone "Another program is saving ZORV.CFG"
  check "back on the menu" wait_for "5. Exit & Save"
  keys 5
  check "the wait again" wait_for "Another program is saving ZORV.CFG"
  check "the wait gives up and says why" wait_for "ZORV.CFG busy elsewhere: not saved" 240
  check "nothing written" untouched
  release_lock
  keys x
  check "the box goes" wait_gone "busy elsewhere"
  check "back on the menu again" wait_for "5. Exit & Save"
  keys 5
  code=$(wait_end)
  check "saved at last: exit code 0 (got $code)" test "$code" = 0
  check "terminal restored" terminal_restored
  check "the edit is in the file" grep -q "^RIPPER_DEVICE=GUS" "$WORK/ZORV.CFG"
  check "the earlier file is the backup" cmp -s "$WORK/ZORV.BAK" "$SRC/examples/ZORV.CFG"
else
  fail "no main menu"
fi

# An end signal while the save waits: the program ends at once, nothing written.
for entry in TERM:143 HUP:129 INT:130; do
  signal=${entry%:*} expected=${entry#*:}
  cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
  rm -f "$WORK/ZORV.BAK"
  start
  wait_for "5. Exit & Save" || { fail "SIG$signal: no main menu"; continue; }
  check "SIG$signal: the lock is held" hold_lock
  keys 5
  check "SIG$signal: the wait is shown" wait_for "Another program is saving ZORV.CFG"
  kill -"$signal" "$(program_pid)"
  code=$(wait_end)
  check "SIG$signal: exit code $expected (got $code)" test "$code" = "$expected"
  check "SIG$signal: terminal restored" terminal_restored
  check "SIG$signal: ZORV.CFG untouched" untouched
  check "SIG$signal: nothing left beside it" only_the_files
  release_lock
done
finish
