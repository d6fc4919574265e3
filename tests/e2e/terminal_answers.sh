#!/usr/bin/env bash
# The restore after the terminal has answered the queries at start: the program runs in a
# pseudo-terminal whose other end answers as a terminal would (tests/e2e/lib/answering_terminal.py),
# and the bytes of every end must put back exactly the modes that terminal reported.
. "$2/tests/e2e/lib/harness.bash" "$@"

TERMINAL="$SRC/tests/e2e/lib/answering_terminal.py"
# run ANSWERS END: the program's whole output, with the terminal answering ANSWERS (xterm,
# attributes-only, silent) and the program ended by END (escape, save, TERM, HUP, TSTP).
run() { (cd "$WORK" && python3 "$TERMINAL" "$ZORV" "$1" "$2" >"$WORK/out.bin" 2>"$WORK/err.txt"); }
# The restore: everything from the last time the kitty keyboard flags are popped (its first
# sequence where the mouse was never switched on).
restore_bytes() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=d.rfind(b"\x1b[<u"); sys.stdout.write(repr(d[i:i+400]) if i>=0 else "none")' "$WORK/out.bin"; }
has() { grep -qF -- "$1" <<<"$restore" || { echo "restore lacks $1: $restore" >&2; return 1; }; }
lacks() { ! grep -qF -- "$1" <<<"$restore" || { echo "restore has $1: $restore" >&2; return 1; }; }

# xterm as a user may have set it up: metaSendsEscape, bracketed paste and blink on, a
# blinking underline cursor, no mouse reporting.
for end in escape save TERM HUP TSTP; do
  cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
  run xterm "$end" || fail "xterm, $end: $(cat "$WORK/err.txt")"
  restore=$(restore_bytes)
  check "xterm, $end: metaSendsEscape back on" has '\x1b[?1036h\x1b[?2004h'
  check "xterm, $end: bracketed paste back on" lacks '\x1b[?2004l'
  check "xterm, $end: the cursor style it had" has '\x1b[3 q'
  check "xterm, $end: not the steady block" lacks '\x1b[2 q'
  check "xterm, $end: blink back on" has '\x1b[?12h'
  check "xterm, $end: keypad transmit off" has '\x1b>\x1b[?1l'
  check "xterm, $end: modifyOtherKeys reset, kitty flags popped" has '\x1b[<u\x1b[>4m'
done

# Stopped, metaSendsEscape switched off meanwhile, continued: asked again, it is put back
# as it is now.
run xterm resume || fail "xterm, resume: $(cat "$WORK/err.txt")"
restore=$(restore_bytes)
check "xterm, resume: metaSendsEscape as it was at the continue" has '\x1b[?1036l\x1b[?2004h'
check "xterm, resume: the menu came back" python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(d.count(b"Exit & Save") < 2)' "$WORK/out.bin"

# Output that the terminal does not take for a while, on a terminal made non-blocking by
# another program: every byte arrives in the end, the restore and the closing notice too.
run xterm stall || fail "stall: $(cat "$WORK/err.txt")"
restore=$(restore_bytes)
check "stall: the restore arrives whole" has '\x1b[?1036h\x1b[?2004h'
check "stall: the screen is left" has '\x1b[?1049l'
check "stall: the closing notice arrives" grep -qF "Have a good time with ZORV." "$WORK/out.bin"

# The queries go out on the program's own screen, after it is entered (zutty, which does not
# know DECRQM, shows part of each query as text: the terminal's own screen must not get it),
# at the start and again after a stop.
run xterm resume || fail "xterm, resume: $(cat "$WORK/err.txt")"
check "queries on the program's screen" python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
parts = d.split(b"\x1b[?1049h")
sys.exit(not (len(parts) == 3 and b"$p" not in parts[0] and all(b"\x1b[?1$p" in p for p in parts[1:])))' "$WORK/out.bin"

# A terminal that answers only the device attributes (tmux 3.3): the usual defaults, and
# blink and metaSendsEscape never touched.
run attributes escape || fail "attributes only: $(cat "$WORK/err.txt")"
restore=$(restore_bytes)
check "attributes only: the terminal's default cursor style" has '\x1b[0 q'
check "attributes only: blink not touched" lacks '?12'
check "attributes only: metaSendsEscape not touched" lacks '1036'
check "attributes only: bracketed paste off" has '\x1b[?2004l'
check "attributes only: nothing set up for them" \
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(any(x in d for x in (b"\x1b[?12l", b"\x1b[?12h", b"\x1b[?1036h")))' "$WORK/out.bin"

# The replies whenever they come: at once, after the first frame, only after the end (as
# over a far link), or never. The modes come back as reported wherever the replies came
# before the end could use them, and nothing is left for the shell after any end.
for entry in xterm:escape late:escape after-end:escape after-end:TERM silent:escape silent:TERM; do
  timing=${entry%:*} end=${entry#*:}
  cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
  rm -f "$WORK/leftover.bin"
  (cd "$WORK" && LEFTOVER="$WORK/leftover.bin" python3 "$TERMINAL" "$ZORV" "$timing" "$end" \
     >"$WORK/out.bin" 2>"$WORK/err.txt") || fail "$timing, $end: $(cat "$WORK/err.txt")"
  check "$timing, $end: the menu was drawn" grep -qF "Exit & Save" "$WORK/out.bin"
  check "$timing, $end: nothing left for the shell ($(od -c "$WORK/leftover.bin" 2>/dev/null | head -2))" \
    test -f "$WORK/leftover.bin" -a ! -s "$WORK/leftover.bin"
  restore=$(restore_bytes)
  case $timing:$end in
    silent:* | after-end:TERM) # nothing known before the restore: the usual defaults
      check "$timing, $end: the terminal's default cursor style" has '\x1b[0 q' ;;
    *)
      check "$timing, $end: the cursor style it had" has '\x1b[3 q'
      check "$timing, $end: metaSendsEscape back on" has '\x1b[?1036h\x1b[?2004h'
      check "$timing, $end: blink back on" has '\x1b[?12h' ;;
  esac
done

# A terminal that answers nothing at all: the program starts all the same.
run silent escape || fail "silent terminal: $(cat "$WORK/err.txt")"
check "silent terminal: the menu was drawn" grep -qF "Exit & Save" "$WORK/out.bin"
restore=$(restore_bytes)
check "silent terminal: keypad transmit off" has '\x1b[?1l\x1b>'
finish
