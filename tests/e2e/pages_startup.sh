#!/usr/bin/env bash
# The Start-up page from the menu: a new TEMP, a switch turned on, saved with 5.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
check "the menu comes up" wait_for "5. Exit & Save"
keys 1
check "1 opens the Start-up page" wait_for "[ START-UP ]"
keys C-y
keys -l 'd:\scratch'
keys Enter            # TEMP stored, on to START PATH
check "TEMP shows D:\\SCRATCH" wait_row 10 'D:\SCRATCH'
keys Enter            # START PATH kept, on to ALWAYS REREAD
keys t
check "ALWAYS REREAD shows TRUE" wait_row 14 'ALWAYS REREAD  TRUE'
keys C-j              # stores the switch and closes the page
check "Ctrl-J closes the page" wait_gone "[ START-UP ]"
keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the saved ZORV.CFG has these edits and no other" \
  saved_with 's/^TEMP=.*\r$/TEMP=D:\\SCRATCH\r/' 's/^ALWAYS_REREAD=.*\r$/ALWAYS_REREAD=TRUE \r/'
finish
