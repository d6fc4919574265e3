#!/usr/bin/env bash
# Another program saves ZORV.CFG while the editor is open: "5" keeps that version as
# ZORV.B01, the version the editor read as ZORV.BAK (two files), and says so in a line after
# the terminal is restored.
. "$2/tests/e2e/lib/harness.bash" "$@"

cp "$WORK/ZORV.CFG" "$WORK/read.cfg"
start
if wait_for "5. Exit & Save"; then
  printf '; saved by another program\r\nTEMP=C:\\OTHER\r\n' > "$WORK/other.cfg"
  cp "$WORK/other.cfg" "$WORK/ZORV.CFG.new" && mv "$WORK/ZORV.CFG.new" "$WORK/ZORV.CFG"
  keys 5
  code=$(wait_end)
  check "exit code 0 (got $code)" test "$code" = 0
  check "terminal restored" terminal_restored
  check "the line after the end" wait_for "changed by another program"
  check "that version kept" cmp -s "$WORK/ZORV.B01" "$WORK/other.cfg"
  check "the version read is the backup" cmp -s "$WORK/ZORV.BAK" "$WORK/read.cfg"
  check "two files" test "$(stat -c %i "$WORK/ZORV.BAK")" != "$(stat -c %i "$WORK/ZORV.B01")"
  check "the editor's layout saved" grep -q "^-- Player Configs --" "$WORK/ZORV.CFG"
else
  fail "no main menu"
fi
finish
