#!/usr/bin/env bash
# The repeat and the line-drawing set as the terminal shows them, not as TERM claims: the
# program runs against models of terminals that are not what TERM says (tests/e2e/lib/
# model_terminal.py), which answer the repeat probe as they draw, and each screen of a walk
# through the menu and the four pages must be the one a real xterm shows, cell by cell.
. "$2/tests/e2e/lib/harness.bash" "$@"

MODEL="$SRC/tests/e2e/lib/model_terminal.py"
# walk QUIRKS ROWS NAME [VAR=VALUE...]: the walk on that model, recorded in NAME.json, in
# the background (each in a directory of its own); walked waits for them all.
walk() {
  local quirks=$1 rows=$2 name=$3
  shift 3
  mkdir -p "$WORK/$name"
  cp "$WORK/ZORV.FMT" "$WORK/ZORV.CFG" "$WORK/$name/"
  # (Python would otherwise set LC_CTYPE to a UTF-8 locale in a C locale, for the program too.)
  (cd "$WORK/$name" && env PYTHONCOERCECLOCALE=0 TERM=xterm-256color LANG=C.UTF-8 LC_ALL= "$@" \
     python3 "$MODEL" "$ZORV" "$quirks" "$rows" "$WORK/$name.json" 2>"$WORK/$name.err" ||
     echo "$name: $(cat "$WORK/$name.err")" >"$WORK/$name.failed") &
}
walked() {
  local failed
  wait
  for failed in "$WORK"/*.failed; do [ -e "$failed" ] && fail "$(cat "$failed")"; done
}
# same_screens NAME REFERENCE [text]: every step shows what the reference shows, text and
# colours (the text alone: a terminal of eight colours shows bright ones as bold).
same_screens() {
  python3 - "$WORK/$1.json" "$WORK/$2.json" "${3:-text looks}" <<'EOF'
import json, sys
got, want = (json.load(open(p)) for p in sys.argv[1:3])
if len(got) != len(want):
    sys.exit('%d steps, not %d' % (len(got), len(want)))
for g, w in zip(got, want):
    for kind in sys.argv[3].split():
        for row, (a, b) in enumerate(zip(g[kind], w[kind])):
            if a != b:
                sys.exit('%s, row %d (%s):\n  %r\nnot\n  %r' % (g['step'], row + 1, kind, a, b))
EOF
}
# repeats NAME: the repeats sent after the first frame (whose two are the probe's).
repeats() { python3 -c 'import json,sys; print(sum(s["repeats"] for s in json.load(open(sys.argv[1]))[1:]))' "$WORK/$1.json"; }
has_menu() { python3 -c 'import json,sys; sys.exit("Exit & Save" not in "".join(json.load(open(sys.argv[1]))[0]["text"]))' "$WORK/$1.json"; }

# xterm; a terminal whose answer shows that the repeat did not move the cursor (mosh,
# rxvt-unicode), one that repeats only ASCII (tmux), one that does not erase in the current
# colours, one that does neither (GNU screen), one that answers nothing; not UTF-8, where the frames
# are drawn with the line-drawing set, selected by SO where terminfo says so and made the
# second set first (enacs), as xterm draws them there; and a terminal of 80x24.
walk xterm 25 xterm
for quirks in no-repeat ascii-repeat no-bce no-repeat,no-bce silent; do walk "$quirks" 25 "$quirks"; done
walk xterm 25 xterm-c LANG=C
walk xterm 25 tmux-c TERM=tmux-256color LANG=C
walk no-repeat 25 eterm-c TERM=Eterm LANG=C
walk xterm 24 rows24
walked

check "xterm: the main menu drawn" has_menu xterm
check "xterm: the repeat used once it has shown it ($(repeats xterm))" test "$(repeats xterm)" -gt 20
for quirks in no-repeat ascii-repeat no-bce no-repeat,no-bce silent; do
  check "$quirks: the screens are xterm's" same_screens "$quirks" xterm
done
for quirks in no-repeat no-repeat,no-bce silent; do
  check "$quirks: no repeat after the probe ($(repeats "$quirks"))" test "$(repeats "$quirks")" -eq 0
done
check "ascii-repeat: the repeat used after ASCII ($(repeats ascii-repeat))" test "$(repeats ascii-repeat)" -gt 0
check "tmux-256color, LANG=C: the screens are xterm's" same_screens tmux-c xterm-c
check "Eterm, LANG=C: the screens are xterm's" same_screens eterm-c xterm-c text
check "80x24: the screens are xterm's, but the last row" python3 -c '
import json, sys
got, want = (json.load(open(p)) for p in sys.argv[1:3])
for g, w in zip(got, want):
    if g["text"] != w["text"][:24] or g["looks"] != w["looks"][:24]:
        sys.exit("%s differs" % g["step"])' "$WORK/rows24.json" "$WORK/xterm.json"
finish
