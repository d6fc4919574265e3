#!/usr/bin/env bash
# The exit statuses the manual page lists are those the program gives: for each situation
# below, the item of EXIT STATUS for the status the program ends with says so in its words,
# and every status the manual page lists is driven here (but out of memory).
. "$2/tests/e2e/lib/harness.bash" "$@"

# The items of the manual page's EXIT STATUS, one "STATUS<tab>TEXT" line each, in plain text.
manual_items() {
  python3 - "$SRC/doc/zorvcfg.1" <<'EOF'
import re, shlex, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = lines.index(".SH EXIT STATUS") + 1
items, words = [], None
for line in lines[start:]:
    if line.startswith((".SH", ".PP")):
        break
    if line == ".TP":
        words = None
        continue
    line = line.replace("\\-", "-").replace("\\(mu", "x")
    line = re.sub(r"\\f[BIRP]", "", line)
    m = re.match(r"\.(B|I|BR|RB|IR|RI|BI|IB)\s+(.*)", line)
    if m:
        args = shlex.split(m.group(2))
        line = " ".join(args) if len(m.group(1)) == 1 else "".join(args)
    if words is None:
        words = []
        items.append((line, words))
    else:
        words.append(line)
for status, text in items:
    print(status + "\t" + " ".join(text))
EOF
}
items=$(manual_items)
[ -n "$items" ] || fail "no items read from the manual page's EXIT STATUS"
covered=""

# expect STATUS WORDS CODE: the program ended with CODE, which is STATUS, and the manual page
# says WORDS under STATUS.
expect() {
  local status=$1 words=$2 code=$3 text
  covered+=" $status"
  text=$(awk -F'\t' -v s="$status" '$1 == s {print $2}' <<<"$items")
  check "the manual page lists exit status $status" test -n "$text"
  check "the manual page says under $status: '$words' (it says: $text)" grep -qF -- "$words" <<<"$text"
  case $status in
    *-*) check "'$words': a status in $status (got $code)" \
           test "$code" -ge "${status%-*}" -a "$code" -le "${status#*-}" ;;
    128+n) check "'$words': 128 + the signal (got $code)" test "$code" -gt 128 ;;
    *) check "'$words': exit status $status (got $code)" test "$code" = "$status" ;;
  esac
}
# no_terminal ARGS...: the program's exit code with no terminal (nor TERM) at all.
no_terminal() { (cd "$WORK" && env -u TERM "$ZORV" "$@" </dev/null >/dev/null 2>&1); echo $?; }
# as_other_user COMMAND...: a user other than root, for whom a file of mode 000 is unreadable.
as_other_user() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}
chmod 755 "$WORK"

# The editor's own ends.
start
wait_for "5. Exit & Save" && keys Escape
expect 0 "normal end" "$(wait_end)"
start
wait_for "5. Exit & Save" && kill -TERM "$(program_pid)"
expect 128+n "ended by signal" "$(wait_end)"
start bash -c 'ulimit -f 0; exec "$0"'
wait_for "5. Exit & Save" && keys 5
expect 2-105 "saving ZORV.CFG" "$(wait_end)"
cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
expect 1 "no terminal to draw on" "$(no_terminal)"

# --check and --diff, and the usage errors.
expect 0 "--check found nothing" "$(no_terminal --check)"
expect 0 "found that a save would write the same bytes" "$(no_terminal --diff)"
expect 2 "a usage error" "$(no_terminal --no-such-option)"
expect 2 "a usage error" "$(no_terminal --check "$WORK/nowhere")"
printf 'TEMP=C:\\TMP\r\nNO_SUCH_KEY=1\r\n' >"$WORK/ZORV.CFG"
expect 1 "--check found something to report" "$(no_terminal --check)"
expect 1 "found that a save would change the file" "$(no_terminal --diff)"
rm "$WORK/ZORV.CFG"
expect 1 "--check found something to report" "$(no_terminal --check)" # the editor's defaults

# The settings by name.
cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
expect 0 "--list, --get or --names has printed" "$(no_terminal --list)"
expect 0 "--list, --get or --names has printed" "$(no_terminal --get USE_ZIP)"
expect 0 "--list, --get or --names has printed" "$(no_terminal --names)"
expect 1 "--set --dry-run" "$(no_terminal --set USE_ZIP=FALSE --dry-run)"
expect 0 "--set --dry-run" "$(no_terminal --set USE_ZIP=TRUE --dry-run)"
expect 0 "--set has saved" "$(no_terminal --set USE_ZIP=FALSE)"
expect 0 "the file held what it would save" "$(no_terminal --set USE_ZIP=FALSE)"
expect 2 "a value that --set refuses" "$(no_terminal --set USE_ZIP=YES)"
expect 2 "a name of no setting" "$(no_terminal --get USE_ZIPP)"
expect 2 "a player entry that is not there" "$(no_terminal --unset '[No Player]')"
chmod 444 "$WORK/ZORV.CFG"
expect 2-105 "the file is read-only" "$(no_terminal --set USE_ZIP=TRUE)"
chmod 644 "$WORK/ZORV.CFG"
cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"

# A file that is there but cannot be read: --check cannot check it, --diff cannot compare.
cp "$SRC/examples/ZORV.CFG" "$WORK/ZORV.CFG"
chmod 000 "$WORK/ZORV.CFG"
code=$(cd "$WORK" && as_other_user "$ZORV" --check </dev/null >/dev/null 2>&1; echo $?)
expect 2 "a file not read whole" "$code"
code=$(cd "$WORK" && as_other_user "$ZORV" --diff </dev/null >/dev/null 2>&1; echo $?)
expect 2 "a file not read whole" "$code"
chmod 644 "$WORK/ZORV.CFG"

# ZORV.FMT missing, or one the editor stops at.
mv "$WORK/ZORV.FMT" "$WORK/formats"
expect 2 "ZORV.FMT missing" "$(no_terminal --check)"
expect 2 "ZORV.FMT missing" "$(no_terminal --diff)"
expect 2 "ZORV.FMT missing" "$(no_terminal --list)"
expect 2 "ZORV.FMT missing" "$(no_terminal --set USE_ZIP=FALSE)"
printf '; no format at all\r\n' >"$WORK/ZORV.FMT"
expect 2 "defining no format" "$(no_terminal --check)"
start
expect 1 "ZORV.FMT defines no format" "$(wait_end)"
mv "$WORK/formats" "$WORK/ZORV.FMT"

# Every status the manual page lists is one of those above.
while IFS=$'\t' read -r status _; do
  [ "$status" = 203 ] && continue # out of memory: the heap-overflow exit, not driven here
  check "exit status $status of the manual page is tried here" test -n "$(grep -Fx -- "$status" <<<"${covered// /$'\n'}")"
done <<<"$items"
finish
