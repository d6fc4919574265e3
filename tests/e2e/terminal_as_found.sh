#!/usr/bin/env bash
# The modes the program switches on while it runs (keypad transmit, bracketed paste) and the
# terminal as it was found after every end; the hidden cursor on the focused cell; the
# screen left after the end (the red title bar, the notice in the terminal's own colours); a
# non-blocking terminal; a terminal that goes away while the too-small notice is shown; a
# size from the environment; a huge TERM.
. "$2/tests/e2e/lib/harness.bash" "$@"

flags() { pane '#{keypad_flag} #{keypad_cursor_flag} #{cursor_flag}'; }

# Keypad transmit on while the program runs, the hidden cursor on the bar's first cell, and
# the visible one on the field being edited; everything off again after each end.
start
wait_for "5. Exit & Save" || fail "no main menu"
check "menu: keypad transmit on, cursor hidden" test "$(flags)" = "1 1 0"
check "menu: the hidden cursor on the bar's first cell" wait_cursor 27,8
keys Down Down
check "menu: the cursor follows the bar" wait_cursor 27,12
keys 3
wait_for "[ RIPPER SETUP ]" || fail "no ripper page"
check "device field: cursor shown on it" wait_cursor 18,11
check "device field: cursor shown" test "$(flags)" = "1 1 1"
keys Escape
check "back on the menu: the cursor on the bar" wait_cursor 27,12
check "back on the menu: cursor hidden" test "$(flags)" = "1 1 0"
keys Escape
code=$(wait_end)
check "Escape: exit code 0 (got $code)" test "$code" = 0
check "Escape: terminal as found" terminal_restored

# After the end: the title bar is 80 red cells, the notice in the terminal's own colours.
title=$(tmux -L "$SOCKET" capture-pane -p -e -N | grep -F "ZORV Configure v1.00" | head -1)
check "title bar: bright white on red" has_params " ZORV Configure" 97 41
check "title bar: red up to column 80" test "${title#*ZORV Configure v1.00}" = "$(printf '%59s' '')"
# The notice's first line, two rows below the title bar, with the colours set on it.
at=$(screen | grep -n -m1 '^ ZORV Configure v1\.00' | cut -d: -f1)
notice=$(screen_sgr | sed -n "$((at + 2))p")
check "notice: shown" grep -q 'ZORV' <<<"$notice"
check "notice: no colours of its own ($(cat -v <<<"$notice"))" \
  test -z "$(grep -oE $'\e\\[(3[0-7]|4[0-7]|9[0-7])m' <<<"$notice")"

for end in 5 TERM HUP; do
  start
  wait_for "5. Exit & Save" || { fail "$end: no main menu"; continue; }
  if [ "$end" = 5 ]; then keys 5; else kill -"$end" "$(program_pid)"; fi
  wait_end >/dev/null
  check "end by $end: terminal as found" terminal_restored
done

# Stopped: the shell gets the terminal as found; continued: the modes on again.
start
wait_for "5. Exit & Save" || fail "no main menu"
pid=$(program_pid)
kill -TSTP "$pid"
check "stopped: normal screen" wait_for "<<shell before>>"
check "stopped: keypad transmit off, cursor shown" test "$(flags)" = "0 0 1"
kill -CONT "$pid"
check "continued: the screen is back" wait_for "5. Exit & Save"
check "continued: keypad transmit on again" test "$(flags)" = "1 1 0"
keys Escape
wait_end >/dev/null
check "continued, then Escape: terminal as found" terminal_restored

# Bracketed paste: on while the program runs (the key test shows the paste's brackets), off
# after the end (a paste into the shell's cat comes without them).
AFTER="cat -v > pasted.txt; exec sleep 600" start -- --keytest
wait_for "Press Escape twice" || fail "key test does not start"
tmux -L "$SOCKET" set-buffer -- "abc"
tmux -L "$SOCKET" paste-buffer -p
check "key test: the paste comes bracketed" wait_for "bytes 1b 5b 32 30 30 7e"
keys Escape Escape
wait_end >/dev/null
check "key test: terminal as found" terminal_restored
wait_for "<<shell after>>" >/dev/null
tmux -L "$SOCKET" paste-buffer -p
keys Enter C-d
for i in $(seq 1 40); do [ -s "$WORK/pasted.txt" ] && break; sleep 0.05; done
check "after the end: a paste comes without brackets" test "$(cat "$WORK/pasted.txt" 2>/dev/null)" = "abc"
rm -f "$WORK/pasted.txt"

# A terminal left non-blocking by another program: the program runs, the restore and the
# closing notice arrive whole, and the terminal is non-blocking again afterwards.
cat >"$WORK/nonblocking.pl" <<'EOF'
use Fcntl;
my $flags = fcntl(STDIN, F_GETFL, 0) or die "F_GETFL: $!";
fcntl(STDIN, F_SETFL, $flags | O_NONBLOCK) or die "F_SETFL: $!";
exec @ARGV or die "exec: $!";
EOF
cat >"$WORK/blocking.pl" <<'EOF'
use Fcntl;
my $flags = fcntl(STDIN, F_GETFL, 0) or die "F_GETFL: $!";
open(my $out, ">", "flags.txt") or die;
print $out (($flags & O_NONBLOCK) ? "non-blocking\n" : "blocking\n");
EOF
AFTER="perl blocking.pl; exec sleep 600" start perl "$WORK/nonblocking.pl"
wait_for "5. Exit & Save" || fail "non-blocking: no main menu"
keys 1
check "non-blocking: a page opens" wait_for "[ START-UP ]"
keys Escape Escape
code=$(wait_end)
check "non-blocking: exit code 0 (got $code)" test "$code" = 0
check "non-blocking: terminal as found" terminal_restored
check "non-blocking: the closing notice is shown" wait_for "Have a good time with ZORV."
for i in $(seq 1 40); do [ -s "$WORK/flags.txt" ] && break; sleep 0.05; done
check "non-blocking: non-blocking again after the end" test "$(cat "$WORK/flags.txt" 2>/dev/null)" = non-blocking
rm -f "$WORK/nonblocking.pl" "$WORK/blocking.pl" "$WORK/flags.txt"

# The terminal goes away while the too-small notice is shown and SIGHUP is blocked: the
# program notices the hang-up on the terminal itself and ends.
cat >"$WORK/nohup.pl" <<'EOF'
use POSIX;
sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die "sigprocmask: $!";
exec @ARGV or die "exec: $!";
EOF
start 70 20 perl "$WORK/nohup.pl"
if wait_for "needs a terminal of at least 80x22"; then
  pid=$(program_pid)
  stop_server
  # Gone, or a zombie nobody has reaped yet (a container's first process may never reap).
  ended() { ! kill -0 "$pid" 2>/dev/null || [ "$(ps -o stat= -p "$pid" | cut -c1)" = Z ]; }
  for i in $(seq 1 60); do ended && break; sleep 0.05; done
  check "hang-up during the notice: the program ends" test -n "$pid"
  check "hang-up during the notice: the program ends" ended
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
else
  fail "no too-small notice"
fi
rm -f "$WORK/nohup.pl"

# LINES and COLUMNS do not count over the terminal's own size.
start LINES=20 COLUMNS=60
check "LINES=20 COLUMNS=60 in 80x25: the menu" wait_for "5. Exit & Save"
check "LINES=20 COLUMNS=60 in 80x25: no notice" test -z "$(screen | grep -F 'needs a terminal')"
keys Escape
wait_end >/dev/null
start 70 20 LINES=25 COLUMNS=80
check "LINES=25 COLUMNS=80 in 70x20: the notice" wait_for "this one is 70x20"
keys Escape

# A huge TERM is not echoed whole: cut, and printable.
long=$(head -c 10000 /dev/zero | tr '\0' 'x')
cat >"$WORK/longterm.pl" <<EOF
\$ENV{TERM} = "\\x07" . "$long";
exec @ARGV or die "exec: \$!";
EOF
start perl "$WORK/longterm.pl"
code=$(wait_end)
check "huge TERM: exit code 1 (got $code)" test "$code" = 1
check "huge TERM: says why" wait_for "is not known"
line=$(tmux -L "$SOCKET" capture-pane -p -J | grep -F "is not known to terminfo")
check "huge TERM: one short line (${#line} characters)" test "${#line}" -lt 120
check "huge TERM: cut with an ellipsis" grep -qF "xxx…' is not known" <<<"$line"
check "huge TERM: no control character" grep -qF "'?xxx" <<<"$line"
rm -f "$WORK/longterm.pl"
finish
