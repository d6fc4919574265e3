#!/usr/bin/env bash
# Outside the editor's screen: no terminal to draw on, the options, a mistyped option, and
# the key test.
. "$2/tests/e2e/lib/harness.bash" "$@"

"$ZORV" </dev/null >/dev/null 2>"$WORK/err"
code=$?
check "no terminal: exit code 1 (got $code)" test "$code" = 1
check "no terminal: one line on standard error" test "$(wc -l <"$WORK/err")" = 1

for entry in "TERM=|TERM is not set" "TERM=no-such-terminal|not known to terminfo" \
             "TERM=dumb|cannot show a full screen"; do
  IFS='|' read -r setting message <<<"$entry"
  start "$setting"
  code=$(wait_end)
  check "$setting: exit code 1 (got $code)" test "$code" = 1
  check "$setting: says why" wait_for "$message"
done

out=$("$ZORV" --help </dev/null)
check "--help: exit code 0" test $? = 0
check "--help: usage" grep -q '^Usage: zorvcfg' <<<"$out"
out=$("$ZORV" --version </dev/null)
check "--version: exit code 0" test $? = 0
check "--version: version" grep -qE '^zorvcfg [0-9]+\.[0-9]+' <<<"$out"

# A mistyped option in a terminal: one line naming it, exit code 2, and no screen at all.
start -- --no-such-option
code=$(wait_end)
check "unknown option: exit code 2 (got $code)" test "$code" = 2
check "unknown option: named, with a pointer to --help" \
  wait_for "zorvcfg: unknown option '--no-such-option'; try 'zorvcfg --help'"
check "unknown option: the screen never started" terminal_restored

start -- --keytest
wait_for "Press Escape twice" || fail "key test does not start"
# tmux sends (key | bytes of the sequence or character | the key it must become)
for entry in "Up|1b 5b 41|extended 72 (Up)" "F1|1b 4f 50|extended 59 (F1)" "C-s|13|key 19 (Ctrl-S)" \
             "M-p|1b 70|extended 25 (Alt-P)" "é|c3 a9|key 130" "C-j|0a|key 10 (LF"; do
  IFS='|' read -r key bytes event <<<"$entry"
  keys "$key"
  check "key test: $key" wait_for "bytes $bytes  ->  $event"
done
keys Escape Escape
code=$(wait_end)
check "key test ends on Escape twice (exit $code)" test "$code" = 0
check "key test leaves the terminal restored" terminal_restored
finish
