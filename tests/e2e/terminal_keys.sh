#!/usr/bin/env bash
# Keys from the real terminal through the menu and a page, in each kind of terminal: the
# arrows move the bar, a digit opens the Start-up page, typed text and Ctrl-J store the
# field and close the page, Ctrl-S starts the saver (mouse reports on only then) and a key
# or a mouse motion ends it, 5 saves.
. "$2/tests/e2e/lib/harness.bash" "$@"

for settings in "TERM=xterm-256color" "TERM=tmux-256color" "TERM=linux" "TERM=xterm-mono" \
                "TERM=xterm-256color LANG=C"; do
  cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
  # shellcheck disable=SC2086
  start $settings
  wait_for "5. Exit & Save" || { fail "$settings: no main menu"; continue; }
  check "$settings: bar on item 1" wait_bar "1. Start-up"
  keys Down Down
  check "$settings: Down Down: bar on item 3" wait_bar "3. Ripper Setup"
  keys Up
  check "$settings: Up: bar on item 2" wait_bar "2. Player Configuration"

  # No cursor on the menu; where terminfo says the cursor cannot be hidden, it waits in the
  # last cell.
  cursor=$(pane '#{cursor_flag} #{cursor_x},#{cursor_y}')
  check "$settings: no cursor on the menu ($cursor)" test "${cursor%% *}" = 0 -o "$cursor" = "1 79,24"
  keys 1
  check "$settings: 1 opens the Start-up page" wait_for "[ START-UP ]"
  check "$settings: the cursor in the TEMP field" test "$(pane '#{cursor_flag} #{cursor_x},#{cursor_y}')" = "1 9,9"
  keys C-y 'd:\scratch' C-j
  check "$settings: Ctrl-J closes the page" wait_gone "[ START-UP ]"

  check "$settings: no mouse reports on the menu" test "$(pane '#{mouse_any_flag}')" = 0
  keys C-s
  check "$settings: Ctrl-S starts the saver" wait_for "ZORV ScreenSaver"
  check "$settings: mouse reports while the saver runs" test "$(pane '#{mouse_any_flag} #{mouse_sgr_flag}')" = "1 1"
  keys x
  check "$settings: a key ends the saver" wait_gone "ZORV ScreenSaver"
  check "$settings: the menu is back" wait_for "5. Exit & Save"
  check "$settings: mouse reports off again" test "$(pane '#{mouse_any_flag}')" = 0
  keys C-s
  wait_for "ZORV ScreenSaver"
  keys -l $'\e[<35;12;7M' # the mouse moves: an SGR motion report
  check "$settings: mouse motion ends the saver" wait_gone "ZORV ScreenSaver"
  check "$settings: the menu is back after the mouse" wait_for "5. Exit & Save"

  keys 5
  code=$(wait_end)
  check "$settings: 5 saves and ends (exit $code)" test "$code" = 0
  check "$settings: the page's edit is saved" grep -q '^TEMP=D:\\SCRATCH' "$WORK/ZORV.CFG"
  check "$settings: terminal restored" terminal_restored
done
finish
