#!/usr/bin/env bash
# A paste whose end marker never comes: after a second with no byte the keys are keys again.
# The paste opens on the menu, a pause follows, then 1 opens the Start-up page and Escapes
# close it and end the program.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
wait_for "5. Exit & Save" || { fail "no main menu"; finish; }
keys -l $'\e[200~3x'
sleep 1.3 # the user's pause: no byte for longer than the paste's own
keys 1
check "after the pause 1 opens the Start-up page" wait_for "[ START-UP ]"
keys Escape
check "Escape closes the page" wait_gone "[ START-UP ]"
keys Escape
code=$(wait_end)
check "Escape on the menu ends the program (exit $code)" test "$code" = 0
check "terminal restored" terminal_restored
finish
