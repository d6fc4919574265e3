#!/usr/bin/env bash
# The Archivers page from the menu: the ZIP switch turned off (the UNZIP row follows) and a
# new UNZIP path, saved with 5.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
check "the menu comes up" wait_for "5. Exit & Save"
keys 4
check "4 opens the Archivers page" wait_for "[ ARCHIVERS ]"
keys Enter Enter      # past the ARJ switch and path
keys f
keys Enter            # ZIP switch stored, on to the ZIP path
check "UNZIP follows the ZIP switch" wait_row 10 'UNZIP  FALSE'
keys Enter            # straight on to the UNZIP path
keys C-y
keys -l 'c:\unzip.exe'
check "the UNZIP path is typed" wait_row 10 'C:\UNZIP.EXE'
keys C-j
check "Ctrl-J closes the page" wait_gone "[ ARCHIVERS ]"
keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the saved ZORV.CFG has these edits and no other" \
  saved_with 's/^USE_ZIP=.*\r$/USE_ZIP=FALSE\r/' 's/^UNZIP_PATH=.*\r$/UNZIP_PATH=C:\\UNZIP.EXE\r/'
finish
