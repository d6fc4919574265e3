#!/usr/bin/env bash
# The terminal's bytes that are not plain keys, end to end: a bracketed paste does nothing on
# the menu and types into a text field; Alt with an arrow sent as Escape + the arrow's
# sequence (rxvt-unicode, mlterm) is one key that leaves the page open; Alt-5 ends the
# saver; replies to queries that arrive late are no keys. What must not happen is checked once
# a key sent after it has shown its effect.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
wait_for "5. Exit & Save" || { fail "no main menu"; finish; }
keys -l $'\e[200~3\r5\n1\e[201~'
# Down after the paste: once it has moved the bar, the paste has been read too.
keys Down
check "a paste on the menu leaves the bar on item 1: Down after it moves it to item 2" \
  wait_bar "2. Player Configuration"
check "a paste on the menu opens no page" not_shown "[ RIPPER SETUP ]"
check "a paste on the menu does not end the program" test ! -f "$WORK/exit.code"
keys Up
check "Up: the bar on item 1 again" wait_bar "1. Start-up"

keys 1
check "1 opens the Start-up page" wait_for "[ START-UP ]"
keys C-y
keys -l $'\e[200~c:\\pas-ted\r\nz\e[201~'
check "the paste is typed under the field's rules" wait_for "C:\\PASTEDZ"
check "the paste's line end does not close the page" wait_for "[ START-UP ]"

keys -l $'\e\e[A'
# Home after it: on the page it takes the cursor to the field's first cell.
keys Home
check "Alt+Up as Escape + Up leaves the page open: Home after it moves the field's cursor" \
  wait_cursor 9,9
check "Alt+Up as Escape + Up: the page still shows" wait_for "[ START-UP ]"
keys C-j
check "Ctrl-J stores and closes the page" wait_gone "[ START-UP ]"

keys C-s
check "Ctrl-S starts the saver" wait_for "ZORV ScreenSaver"
keys M-5
check "Alt-5 ends the saver" wait_gone "ZORV ScreenSaver"
check "the menu is back" wait_for "5. Exit & Save"

keys -l $'\e[?2004;2$y\eP1$r2 q\e\\\e[?1u\e[>4;0m\e]11;rgb:ffff/ffff/ffff\a\e[?62;22c'
keys Down
check "late replies are no keys: Down after them moves the bar" wait_bar "2. Player Configuration"
check "late replies do not end the program" test ! -f "$WORK/exit.code"
check "late replies open no page" not_shown "[ START-UP ]"

keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the pasted path is saved" grep -q '^TEMP=C:\\PASTEDZ' "$WORK/ZORV.CFG"
check "terminal restored" terminal_restored
finish
