#!/usr/bin/env bash
# zorvcfg DIR started from another directory: it edits and saves DIR's ZORV.CFG, keeps the
# earlier file beside it, and leaves the directory it was started in alone.
. "$2/tests/e2e/lib/harness.bash" "$@"

mkdir -p "$WORK/dos/zorv"
mv "$WORK/ZORV.FMT" "$WORK/ZORV.CFG" "$WORK/dos/zorv/"
cp "$WORK/dos/zorv/ZORV.CFG" "$WORK/original.cfg"

start -- dos/zorv
check "the menu comes up" wait_for "5. Exit & Save"
keys 1
check "the Start-up page shows DIR's TEMP" wait_for 'C:\TEMP'
keys C-y
keys -l 'd:\scratch'
keys Enter
check "the new TEMP is stored" wait_for 'D:\SCRATCH'
keys C-j
check "the page closes" wait_gone "[ START-UP ]"
keys 5
code=$(wait_end)
check "the save ends with exit code 0 (got $code)" test "$code" = 0

sed 's/^TEMP=.*\r$/TEMP=D:\\SCRATCH\r/' "$WORK/original.cfg" >"$WORK/expected.cfg"
check "DIR's ZORV.CFG holds the edit and nothing else" cmp "$WORK/expected.cfg" "$WORK/dos/zorv/ZORV.CFG"
check "the earlier file is kept as DIR's ZORV.BAK" cmp "$WORK/original.cfg" "$WORK/dos/zorv/ZORV.BAK"
check "no ZORV.CFG where the program was started" test ! -e "$WORK/ZORV.CFG"
check "the terminal is restored" terminal_restored

# The path of the file names its directory too, in any letter case; a save with nothing
# changed writes the same bytes, so --diff has nothing to show afterwards.
start -- dos/zorv/zorv.cfg
check "zorv.cfg names its directory" wait_for "5. Exit & Save"
keys 5
code=$(wait_end)
check "second save: exit code 0 (got $code)" test "$code" = 0
check "a second save writes the same bytes" cmp "$WORK/expected.cfg" "$WORK/dos/zorv/ZORV.CFG"
# --check and --diff with no terminal at all: no TERM, standard input and output not one.
out=$(cd "$WORK" && env -u TERM "$ZORV" --diff dos/zorv </dev/null 2>&1)
code=$?
check "--diff afterwards: exit 0, no output (got $code: $out)" test "$code" = 0 -a -z "$out"
out=$(cd "$WORK" && env -u TERM "$ZORV" --check dos/zorv </dev/null 2>&1)
code=$?
check "--check of the saved file: exit 0 (got $code: $out)" test "$code" = 0
check "--check of the saved file: nothing found" grep -q '^no findings: ' <<<"$out"
finish
