#!/usr/bin/env bash
# The start-up screen in each kind of terminal (16 colours, 8 colours, monochrome, no
# UTF-8, NO_COLOR), and the normal end: exit code 0, the terminal as it was found, the
# title bar and the closing notice left visible.
. "$2/tests/e2e/lib/harness.bash" "$@"

# label | settings | SGR parameters the title bar must have | ones it must not have | frame
# (as tmux shows it with its renditions: ^N before letters of the line-drawing set)
cases=(
  "xterm-256color|TERM=xterm-256color|97 41||┌───"
  "tmux-256color|TERM=tmux-256color|97 41||┌───"
  "linux console|TERM=linux|1 37 41||┌───"
  "monochrome|TERM=xterm-mono|1|41 44|┌───"
  "NO_COLOR|TERM=xterm-256color NO_COLOR=1|1|41 44|┌───"
  "LANG=C|TERM=xterm-256color LANG=C|97 41||"$'\016'"lqqq"
  "tmux-256color, LANG=C (SO needs enacs)|TERM=tmux-256color LANG=C|97 41||"$'\016'"lqqq"
  # tmux repeats only ASCII, and after su or ssh inside it TMUX is not set
  "TMUX not set|TERM=xterm-256color TMUX=|97 41||┌───────────────────────────┐"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r label settings want unwanted frame <<<"$entry"
  # shellcheck disable=SC2086
  start $settings
  wait_for "5. Exit & Save" || { fail "$label: no main menu"; continue; }
  check "$label: title bar at the top-left" grep -q '^ ZORV Configure v1\.00' <<<"$(screen | head -1)"
  # shellcheck disable=SC2086
  check "$label: title bar rendition" has_params " ZORV Configure" $want
  # shellcheck disable=SC2086
  [ -z "$unwanted" ] || check "$label: no colours" lacks_params " ZORV Configure" $unwanted
  check "$label: menu frame" grep -qF "$frame" <<<"$(screen_sgr | sed -n 7p)"
  keys Escape
  code=$(wait_end)
  check "$label: exit code 0 (got $code)" test "$code" = 0
  check "$label: terminal restored" terminal_restored
  # After the end: the title bar, an empty row, then the notice's ten lines (the third empty).
  after=$(screen | sed -n '/^ ZORV Configure v1\.00/,/<<shell after>>/p')
  check "$label: closing notice visible" test "$(wc -l <<<"$after")" -eq 13
  check "$label: notice's first line" grep -q '^[^ ]' <<<"$(sed -n 3p <<<"$after")"
  check "$label: notice's third line empty" test -z "$(sed -n 5p <<<"$after")"
done
finish
