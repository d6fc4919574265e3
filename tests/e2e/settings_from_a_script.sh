#!/usr/bin/env bash
# The settings by name, tried from a shell script as a new user would, on the bundled
# examples: --list, a dozen --set and a --dry-run; the diff that --set prints applies with
# patch; the editor then shows the change and "5" writes the same bytes. A --set while the
# editor has the file open is kept by the editor's save as ZORV.B01. A neighbour's lock: the
# wait said once on standard error, ended by the end signals with nothing written, given up
# after 5 s; and every switch set at once by a process of its own, each change kept.
. "$2/tests/e2e/lib/harness.bash" "$@"

z() { (cd "$WORK" && "$ZORV" "$@" </dev/null); }
untouched() { cmp -s "$WORK/ZORV.CFG" "$1"; }
only_the_files() { [ "$(cd "$WORK" && ls -A | grep -vxE 'ZORV\.(CFG|FMT|BAK)|before\.stty|after\.stty|exit\.code|lock\.pid|err|out|[a-z]+\.cfg')" = "" ]; }

# ---- --list, --get, --set, --dry-run
listed=$(z --list)
check "--list: exit code 0" test $? = 0
check "--list: one NAME=VALUE a line, in the file's order" \
  test "$(grep -c '=' <<<"$listed")" = "$(wc -l <<<"$listed")" -a "$(head -1 <<<"$listed")" = 'TEMP=C:\TEMP'
check "--list: the player entries by name" grep -qxF '[Cubic Player].PLAYER=C:\CP\CP.EXE' <<<"$listed"
check "--get prints the one value" test "$(z --get RIPPER_PORT)" = '$220'

cp "$WORK/ZORV.CFG" "$WORK/original.cfg"
z --set USE_ZIP=false --dry-run >"$WORK/out"
code=$?
check "--dry-run: exit code 1, a save would change the file (got $code)" test "$code" = 1
check "--dry-run: the diff of --diff" grep -qxF -- '+USE_ZIP=FALSE'$'\r' "$WORK/out"
check "--dry-run writes nothing" untouched "$WORK/original.cfg"

z --set TEMP=d:\\tmp --set START_PATH=C:\\MODS\\ --set ALWAYS_REREAD=TRUE --set SCREENSAVER_TIMEOUT=600 \
  --set RIPPER_DEVICE=gus --set RIPPER_PORT=240 --set RIPPER_DMA=5 --set USE_PAK=true \
  --set PAK_PATH=c:\\util\\pak.exe --set '[Cubic Player].OPTIONS=-v -loop %s' \
  --set '[New Player].PLAYER=C:\NP\NP.EXE' --set '[New Player].FILEMASK=s' --unset '[MED Player]' \
  >"$WORK/out" 2>"$WORK/err"
code=$?
check "a dozen --set: exit code 0 (got $code; $(cat "$WORK/err"))" test "$code" = 0
check "the earlier file is ZORV.BAK" cmp -s "$WORK/ZORV.BAK" "$WORK/original.cfg"
cp "$WORK/original.cfg" "$WORK/patched.cfg"
check "the diff printed, applied by patch, gives the saved file" \
  sh -c "patch -s '$WORK/patched.cfg' <'$WORK/out' && cmp -s '$WORK/patched.cfg' '$WORK/ZORV.CFG'"
check "--get gives what --set took" test "$(z --get TEMP)|$(z --get START_PATH)|$(z --get RIPPER_DEVICE)" = 'D:\TMP|C:\MODS|GUS'
check "the new entry is the last" test "$(z --list | tail -4 | head -1)" = '[New Player].OPTIONS=%S'
start_path_line=$(grep -n -m1 '^START_PATH=' "$WORK/ZORV.CFG" | cut -d: -f1)
check "--check finds nothing in the saved file but a START_PATH that is no directory here" \
  test "$(z --check | head -n -1)" = "ZORV.CFG:$start_path_line: START_PATH 'C:\MODS' names no directory: the current directory stays"

cp "$WORK/ZORV.CFG" "$WORK/saved.cfg"
z --set USE_ZIP=YES --set RIPPER_DMA=300 --set 'TEMP=C:\MY TEMP' 2>"$WORK/err"
code=$?
check "refused values: exit code 2 (got $code)" test "$code" = 2
check "each refused value named" test "$(grep -c 'refused: ' "$WORK/err")" = 3
check "refused: nothing written" untouched "$WORK/saved.cfg"

# The editor shows the values set, and "5" writes the same bytes.
start
if wait_for "5. Exit & Save"; then
  keys 3
  check "the Ripper page shows the device set" wait_for "GUS"
  keys Escape
  wait_gone "[ RIPPER SETUP ]"
  keys 5
  code=$(wait_end)
  check "the editor's save: exit code 0 (got $code)" test "$code" = 0
  check "the editor's save writes the bytes --set wrote" untouched "$WORK/saved.cfg"
else
  fail "no main menu"
fi

# ---- A --set while the editor has the file open: kept by the editor's save as ZORV.B01.
rm -f "$WORK/ZORV.BAK"
start
if wait_for "5. Exit & Save"; then
  check "--set beside the editor" sh -c "cd '$WORK' && '$ZORV' --set USE_ARJ=FALSE >/dev/null"
  keys 5
  code=$(wait_end)
  check "the editor's save after it: exit code 0 (got $code)" test "$code" = 0
  check "the closing line names ZORV.B01" wait_for "ZORV.B01"
  check "ZORV.B01 holds the --set's change" grep -q '^USE_ARJ=FALSE' "$WORK/ZORV.B01"
  check "the editor's save is ZORV.CFG" grep -q '^USE_ARJ=TRUE ' "$WORK/ZORV.CFG"
  rm -f "$WORK/ZORV.B01"
else
  fail "no main menu"
fi

# ---- A neighbour's lock.
hold_lock() {
  flock "$WORK" sh -c 'echo $$ > "$1/lock.pid"; exec sleep 600' sh "$WORK" &
  local i
  for i in $(seq 1 100); do [ -s "$WORK/lock.pid" ] && return 0; sleep 0.02; done
  return 1
}
release_lock() { kill "$(cat "$WORK/lock.pid")" 2>/dev/null; rm -f "$WORK/lock.pid"; }
# until_said TEXT: waits (5 s at most) for TEXT on the --set's standard error.
until_said() {
  local i
  for i in $(seq 1 250); do grep -qF -- "$1" "$WORK/err" 2>/dev/null && return 0; sleep 0.02; done
  return 1
}

cp "$WORK/ZORV.CFG" "$WORK/before.cfg"
check "the lock is held" hold_lock
(cd "$WORK" && exec "$ZORV" --set USE_LHA=FALSE >/dev/null 2>"$WORK/err") &
pid=$!
check "the wait is said on standard error" until_said "another program is saving ZORV.CFG: waiting up to 5 s"
check "nothing written while it waits" untouched "$WORK/before.cfg"
release_lock
wait "$pid"
code=$?
check "saved once the lock is free: exit code 0 (got $code)" test "$code" = 0
check "the wait is said once" test "$(grep -c waiting "$WORK/err")" = 1
check "the change is saved" grep -q '^USE_LHA=FALSE' "$WORK/ZORV.CFG"

for entry in TERM:143 HUP:129 INT:130; do
  signal=${entry%:*} expected=${entry#*:}
  cp "$WORK/ZORV.CFG" "$WORK/before.cfg"
  check "SIG$signal: the lock is held" hold_lock
  (cd "$WORK" && exec "$ZORV" --set USE_LHA=TRUE >/dev/null 2>"$WORK/err") &
  pid=$!
  check "SIG$signal: the wait is said" until_said "waiting up to 5 s"
  kill -"$signal" "$pid"
  { wait "$pid"; } 2>/dev/null
  code=$?
  check "SIG$signal: exit code $expected (got $code)" test "$code" = "$expected"
  check "SIG$signal: ZORV.CFG untouched" untouched "$WORK/before.cfg"
  check "SIG$signal: nothing left beside it" only_the_files
  release_lock
done

check "the lock is held" hold_lock
z --set USE_LHA=TRUE >/dev/null 2>"$WORK/err"
code=$?
release_lock
check "a wait that gives up: exit code 5 (got $code)" test "$code" = 5
check "and says why" grep -qxF 'zorvcfg: ZORV.CFG busy elsewhere: not saved' "$WORK/err"
check "a wait that gives up writes nothing" untouched "$WORK/before.cfg"

# ---- Every switch of the settings set at once, each by a process of its own: all kept.
switches=$(z --list | sed -n 's/^\([A-Z_]*\)=TRUE$/\1/p')
check "switches that are TRUE to set" test -n "$switches"
pids=()
for name in $switches; do
  (cd "$WORK" && exec "$ZORV" --set "$name=FALSE" >/dev/null 2>&1) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
check "all $(wc -w <<<"$switches") --set at once: exit code 0 each ($failed failed)" test "$failed" = 0
for name in $switches; do
  check "$name=FALSE kept" test "$(z --get "$name")" = FALSE
done
check "nothing left beside the files" only_the_files

# ---- Printed safely: to a terminal the file's bytes escaped, to a pipe as they are.
printf 'TEMP=C:\\\033[7mX\r\nRIPPER_DIR=A\0B\r\n' >"$WORK/ZORV.CFG"
check "to a pipe: the file's bytes" test "$(z --get TEMP | od -An -tx1 | tr -d ' \n')" = '433a5c1b5b376d580a'
check "to a pipe: a NUL byte too, and what follows it" \
  test "$(z --list | grep -a '^RIPPER_DIR=' | od -An -tx1 | tr -d ' \n')" = '5249505045525f4449523d4100420a'
start -- --get TEMP
code=$(wait_end)
check "to a terminal: exit code 0 (got $code)" test "$code" = 0
check "to a terminal: escaped" wait_for 'C:\\e[7mX'
finish
