#!/usr/bin/env bash
# The terminal's own key strings, as its terminfo gives them: a terminal type whose terminfo
# says ESC [ P is Delete and ESC [ 4 h is Insert (as st sends them) edits a field with them,
# where ESC [ P is otherwise F1; its keypad Enter (ESC O M) is Enter, not LF.
. "$2/tests/e2e/lib/harness.bash" "$@"

mkdir -p "$WORK/terminfo"
cat > "$WORK/zorv-st.src" <<'INFO'
zorv-st|a terminal type with st's key strings outside keypad-transmit mode,
	kdch1=\E[P, kich1=\E[4h, kent=\EOM, use=xterm-256color,
INFO
tic -x -o "$WORK/terminfo" "$WORK/zorv-st.src" || { fail "tic cannot compile the test's terminfo"; finish; }

start TERM=zorv-st TERMINFO="$WORK/terminfo"
wait_for "5. Exit & Save" || { fail "no main menu"; finish; }
keys 1
check "1 opens the Start-up page" wait_for "[ START-UP ]"
check "TEMP shows its value" wait_for "C:\\TEMP"
keys -l $'\e[P'
check "ESC [ P is Delete" wait_for "TEMP  :\\TEMP "
keys -l $'\e[4h'
keys x y
check "ESC [ 4 h is Insert: xy go in before the rest" wait_for "TEMP  XY:\\TEMP "
keys -l $'\e[4h' # back to overwrite for the fields after this one
keys -l $'\eOM'
check "keypad Enter moves on to START PATH" wait_cursor 15,11
check "keypad Enter leaves the page open (LF would store and close it)" wait_for "[ START-UP ]"
keys Escape
check "Escape closes the page" wait_gone "[ START-UP ]"
keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the edited TEMP is saved" grep -q '^TEMP=XY:\\TEMP' "$WORK/ZORV.CFG"
check "terminal restored" terminal_restored
finish
