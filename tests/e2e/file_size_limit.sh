#!/usr/bin/env bash
# A file size limit (ulimit -f) below the size of the saved file: the write fails instead of
# the signal ending the program, which ends with run-time error 101 after the terminal is
# restored; ZORV.CFG keeps its earlier bytes and no new file is left beside it.
. "$2/tests/e2e/lib/harness.bash" "$@"

# A configuration of twenty players, so that the saved file is well above 1 KiB.
{
  printf 'TEMP=C:\\TMP\r\n'
  for i in $(seq 1 20); do
    printf '[Player number %d]\r\nOPTIONS=-q %%S\r\nFILEMASK=M\r\nPLAYER=C:\\PLAYERS\\P%d.EXE\r\n' "$i" "$i"
  done
} > "$WORK/ZORV.CFG"
cp "$WORK/ZORV.CFG" "$WORK/earlier.cfg"

# Like start, with the limit set for the program alone; the shell's own records are small.
stop_server
rm -f "$WORK/exit.code" "$WORK/before.stty" "$WORK/after.stty"
tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$WORK" \
  "ulimit -c 0; stty -g > before.stty; \
   (ulimit -f 1; exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= '$ZORV'); \
   echo \$? > exit.code.new; stty -g > after.stty; mv exit.code.new exit.code; exec sleep 600"
tmux -L "$SOCKET" set -g escape-time 0 >/dev/null

if wait_for "5. Exit & Save"; then
  keys 5
  code=$(wait_end)
  check "exit code 101 (got $code)" test "$code" = 101
  check "terminal restored" terminal_restored
  check "the error is visible" wait_for "Runtime error 101"
  check "the cause is named" wait_for "size limit is reached"
  check "ZORV.CFG keeps its earlier bytes" cmp -s "$WORK/ZORV.CFG" "$WORK/earlier.cfg"
  check "no new file left" \
    test "$(cd "$WORK" && ls -A | tr '\n' ' ')" = "ZORV.CFG ZORV.FMT after.stty before.stty earlier.cfg exit.code "
else
  fail "no main menu"
fi
finish
