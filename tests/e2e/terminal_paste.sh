#!/usr/bin/env bash
# The terminal's bytes that are not plain keys, end to end: a bracketed paste does nothing on
# the menu and types into a text field; Alt with an arrow sent as Escape + the arrow's
# sequence (rxvt-unicode, mlterm) is one key that leaves the page open; Alt-5 ends the
# saver; replies to queries that arrive late are no keys.
. "$2/tests/e2e/lib/harness.bash" "$@"

bar_on() { has_params "$1" 30 47 2>/dev/null || has_params "$1" 7 2>/dev/null; }
settle() { sleep 0.3; } # time for a fault to show: an opened page, a saved file, an end

start
wait_for "5. Exit & Save" || { fail "no main menu"; finish; }
keys -l $'\e[200~3\r5\n1\e[201~'
settle
check "a paste on the menu opens no page" wait_gone "[ RIPPER SETUP ]"
check "a paste on the menu does not end the program" test ! -f "$WORK/exit.code"
check "a paste on the menu leaves the bar on item 1" bar_on "1. Start-up"

keys 1
check "1 opens the Start-up page" wait_for "[ START-UP ]"
keys C-y
keys -l $'\e[200~c:\\pas-ted\r\nz\e[201~'
check "the paste is typed under the field's rules" wait_for "C:\\PASTEDZ"
check "the paste's line end does not close the page" wait_for "[ START-UP ]"

keys -l $'\e\e[A'
settle
check "Alt+Up as Escape + Up leaves the page open" wait_for "[ START-UP ]"
keys C-j
check "Ctrl-J stores and closes the page" wait_gone "[ START-UP ]"

keys C-s
check "Ctrl-S starts the saver" wait_for "ZORV ScreenSaver"
keys M-5
check "Alt-5 ends the saver" wait_gone "ZORV ScreenSaver"
check "the menu is back" wait_for "5. Exit & Save"

keys -l $'\e[?2004;2$y\eP1$r2 q\e\\\e[?1u\e[>4;0m\e]11;rgb:ffff/ffff/ffff\a\e[?62;22c'
settle
check "late replies are no keys" test ! -f "$WORK/exit.code"
check "late replies leave the menu" wait_for "5. Exit & Save"

keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the pasted path is saved" grep -q '^TEMP=C:\\PASTEDZ' "$WORK/ZORV.CFG"
check "terminal restored" terminal_restored
finish
