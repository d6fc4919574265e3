#!/usr/bin/env bash
# The 80x25 screen at the top-left of larger terminals, redrawn after each resize; in one of
# 80x22 to 80x24 the rows there are (every window lies within rows 1-22); in a smaller one a
# notice, keys waiting, and the screen as it was once the terminal is large enough again.
. "$2/tests/e2e/lib/harness.bash" "$@"

# The title bar on row 1, the menu's corner at column 26 of row 7, its first item on row 9,
# and nothing right of column 80.
menu_at_top_left() {
  local lines line
  mapfile -t lines < <(screen)
  [[ ${lines[0]} == " ZORV Configure v1.00"* ]] || return 1
  [ "${lines[6]:25:1}" = "┌" ] || return 1
  [[ ${lines[8]} == *"1. Start-up"* ]] || return 1
  for line in "${lines[@]}"; do
    line=${line%"${line##*[! ]}"}
    [ "${#line}" -le 80 ] || return 1
  done
}
# unread_bytes: the bytes the pane's terminal holds that the program has not read.
unread_bytes() {
  python3 -c 'import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0])' "$(pane '#{pane_tty}')"
}
# key_waits: until the terminal holds a byte unread (about 5 s at most).
key_waits() {
  local i
  for i in $(seq 1 100); do [ "$(unread_bytes)" -gt 0 ] && return 0; sleep 0.05; done
  return 1
}

start
wait_for "5. Exit & Save" || { fail "no main menu"; finish; }
check "menu at 80x25" menu_at_top_left

resize 100 40
wait_for "5. Exit & Save"
check "menu at the top-left of 100x40" menu_at_top_left
check "the size is 100x40" test "$(pane '#{pane_width}x#{pane_height}')" = 100x40
resize 80 25
wait_for "5. Exit & Save"
check "menu back at 80x25" menu_at_top_left

resize 70 20
check "notice in a 70x20 terminal" wait_for "needs a terminal of at least 80x22"
check "the notice says the size it has" wait_for "this one is 70x20"
keys Down
check "the key waits in the terminal, unread, while the screen does not fit" key_waits
resize 80 25
check "screen back at 80x25" wait_for "5. Exit & Save"
check "screen as it was" menu_at_top_left
check "the key that waited moved the bar" wait_bar "2. Player Configuration"

# The size most terminals open at: the menu, and the Archivers page, the tallest window,
# whole on 80x22.
start 80 24
check "80x24: the main menu" wait_for "5. Exit & Save"
check "80x24: the menu at the top-left" menu_at_top_left
resize 80 22
keys 4
check "80x22: the Archivers page" wait_for "[ ARCHIVERS ]"
check "80x22: its last row" wait_row 22 "╚═══"
keys Escape
check "80x22: back on the menu" wait_gone "[ ARCHIVERS ]"
resize 80 21
check "notice in an 80x21 terminal" wait_for "needs a terminal of at least 80x22"
resize 80 25
check "80x25 again: the menu" wait_for "5. Exit & Save"
finish
