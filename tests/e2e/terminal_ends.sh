#!/usr/bin/env bash
# Every end leaves the terminal as it was found: the signals that end the program (exit
# status 128 + the signal, ZORV.CFG untouched), a stop and continue from outside, the fatal
# format message and the run-time error of a failed save, both left visible.
. "$2/tests/e2e/lib/harness.bash" "$@"

untouched() { cmp -s "$WORK/ZORV.CFG" "$SRC/examples/ZORV.CFG"; }
no_stray_files() { [ "$(cd "$WORK" && ls | grep -vxE 'ZORV\.(CFG|FMT)|before\.stty|after\.stty|exit\.code')" = "" ]; }

# SIGTERM on a page, with an edit under way.
start
wait_for "5. Exit & Save" || fail "no main menu"
keys 1
if wait_for "[ START-UP ]"; then
  keys C-y x y z
  check "SIGTERM on a page: the edit shows" wait_row 10 "TEMP  XYZ "
  kill -TERM "$(program_pid)"
  code=$(wait_end)
  check "SIGTERM on a page: exit code 143 (got $code)" test "$code" = 143
  check "SIGTERM on a page: terminal restored" terminal_restored
  check "SIGTERM on a page: ZORV.CFG untouched" untouched
  check "SIGTERM on a page: no stray files" no_stray_files
else
  fail "the Start-up page does not open"
fi

# The other signals that end the program, on the menu.
for entry in HUP:129 QUIT:131 INT:130 SEGV:139 ABRT:134 BUS:135 FPE:136; do
  signal=${entry%:*} expected=${entry#*:}
  start
  wait_for "5. Exit & Save" || { fail "SIG$signal: no main menu"; continue; }
  kill -"$signal" "$(program_pid)"
  code=$(wait_end)
  check "SIG$signal: exit code $expected (got $code)" test "$code" = "$expected"
  check "SIG$signal: terminal restored" terminal_restored
  check "SIG$signal: ZORV.CFG untouched" untouched
done

# Stopped and continued from outside, run as a shell with job control runs it: restored
# while stopped, set up again after. (tests/e2e/terminal_orphaned_stop.sh: no such shell.)
start $AS_JOB
wait_for "5. Exit & Save" || fail "no main menu"
pid=$(program_pid)
kill -TSTP "$pid"
for i in $(seq 1 50); do [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] && break; sleep 0.05; done
check "SIGTSTP stops the program" test "$(ps -o stat= -p "$pid" | cut -c1)" = T
check "stopped: normal screen" test "$(pane '#{alternate_on} #{cursor_flag}')" = "0 1"
check "stopped: the shell's screen shows" wait_for "<<shell before>>"
kill -CONT "$pid"
check "continued: the screen is back" wait_for "5. Exit & Save"
check "continued: on its own screen" test "$(pane '#{alternate_on}')" = 1
keys Escape
check "continued: ends normally" test "$(wait_end)" = 0
check "continued: terminal restored" terminal_restored

# Ctrl-C, Ctrl-Z, Ctrl-Q and Ctrl-\ are keys, not signals or flow control.
start
wait_for "5. Exit & Save" || fail "no main menu"
keys C-c C-z C-q 'C-\' C-s
# Ctrl-S after them starts the saver: once it shows, they have been read too.
check "control keys: Ctrl-S after them starts the saver" wait_for "ZORV ScreenSaver"
keys x
check "control keys: x ends the saver" wait_gone "ZORV ScreenSaver"
check "control keys: still running" test -n "$(program_pid)"
check "control keys: not stopped" test "$(ps -o stat= -p "$(program_pid)" | cut -c1)" != T
check "control keys: the menu still shows" wait_for "5. Exit & Save"
keys Escape
check "control keys: ends normally" test "$(wait_end)" = 0

# A format file without formats: the fatal message stays visible, exit code 1.
printf '; no formats\r\n' >"$WORK/ZORV.FMT"
start
code=$(wait_end)
check "no formats: exit code 1 (got $code)" test "$code" = 1
check "no formats: terminal restored" terminal_restored
check "no formats: the message is visible" wait_for "No formats supported!"
cp "$SRC/examples/ZORV.FMT" "$WORK/ZORV.FMT"

# A save that cannot be made: the run-time error line stays visible, exit code 5.
chmod 444 "$WORK/ZORV.CFG"
start
wait_for "5. Exit & Save" || fail "no main menu"
keys 5
code=$(wait_end)
check "read-only ZORV.CFG: exit code 5 (got $code)" test "$code" = 5
check "read-only ZORV.CFG: terminal restored" terminal_restored
check "read-only ZORV.CFG: the error is visible" wait_for "Runtime error 5"
check "read-only ZORV.CFG: untouched" untouched
chmod 644 "$WORK/ZORV.CFG"
finish
