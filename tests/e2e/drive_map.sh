#!/usr/bin/env bash
# The DOS drives in a real terminal: with HOME holding a DOSBox configuration that mounts a
# DOS tree as C:, the editor enters a START_PATH with a drive letter, and the save writes the
# path text exactly as it stood; --drives and --check name the drive and the host paths; a DOS
# path as the directory, and with none the files along the autoexec's DOS PATH.
. "$2/tests/e2e/lib/harness.bash" "$@"

dos=$(readlink -f "$WORK")/dos
mkdir -p "$dos/zorv" "$dos/mods" "$HOME/.dosbox"
mv "$WORK/ZORV.FMT" "$WORK/ZORV.CFG" "$dos/zorv/"
sed -i 's/^START_PATH=\r$/START_PATH=C:\\MODS\r/' "$dos/zorv/ZORV.CFG"
check "the fixture has its START_PATH" grep -q '^START_PATH=C:\\MODS'$'\r''$' "$dos/zorv/ZORV.CFG"
cp "$dos/zorv/ZORV.CFG" "$WORK/original.cfg"
printf '[sdl]\nfullscreen=false\n[autoexec]\nmount c "%s"\nc:\n' "$dos" >"$HOME/.dosbox/dosbox-0.74-3.conf"

start -- dos/zorv
check "the menu comes up" wait_for "5. Exit & Save"
cwd=$(readlink "/proc/$(program_pid)/cwd")
check "START_PATH C:\\MODS is the current directory (got $cwd)" test "$cwd" = "$dos/mods"
keys 1
check "the Start-up page shows the path as written" wait_for 'C:\MODS'
keys Escape
check "the page closes" wait_gone "[ START-UP ]"
keys 5
code=$(wait_end)
check "the save ends with exit code 0 (got $code)" test "$code" = 0
check "the save writes the path text unchanged, every byte as read" cmp "$WORK/original.cfg" "$dos/zorv/ZORV.CFG"
check "the terminal is restored" terminal_restored

out=$(cd "$WORK" && env -u TERM "$ZORV" --drives dos/zorv </dev/null 2>&1)
code=$?
check "--drives: exit 0 (got $code: $out)" test "$code" = 0
check "--drives names C: and its source" grep -qxF "C: $dos  (~/.dosbox/dosbox-0.74-3.conf:4)" <<<"$out"
check "--drives names the current drive and directory" \
  grep -qxF "current drive C:, directory C:\\ZORV  ($dos/zorv)" <<<"$out"
out=$(cd "$WORK" && env -u TERM "$ZORV" --check dos/zorv </dev/null 2>&1)
code=$?
check "--check: exit 1, the paths are not there (got $code: $out)" test "$code" = 1
# The line of the first player's PLAYER, as the example file has it.
player_line=$(awk '/^\[Cubic Player\]/ { in_section = 1 } in_section && /^PLAYER=/ { print NR; exit }' \
  "$dos/zorv/ZORV.CFG")
check "--check names the player path and where it looked" grep -qxF \
  "dos/zorv/ZORV.CFG:$player_line: PLAYER of [Cubic Player] 'C:\\CP\\CP.EXE': no such file (looked for at $dos/CP/CP.EXE)" <<<"$out"
mkdir -p "$dos/UTIL" && : >"$dos/UTIL/ARJ.EXE"
out=$(cd "$WORK" && env -u TERM "$ZORV" --check dos/zorv </dev/null 2>&1)
check "--check says nothing of a path that is there" test -z "$(grep -F 'ARJ_PATH' <<<"$out")"
# A DOS path as the directory, and with none the files along the autoexec's DOS PATH.
start -- "'C:\\ZORV'"
check "'C:\\ZORV' opens the files of the mapped directory" wait_for "5. Exit & Save"
keys Escape
code=$(wait_end)
check "Escape ends it with exit code 0 (got $code)" test "$code" = 0
printf '[autoexec]\nmount c "%s"\npath C:\\UTIL;C:\\ZORV\n' "$dos" >"$HOME/.dosbox/dosbox-0.74-3.conf"
start
check "with no directory the files are found along the DOS PATH" wait_for "5. Exit & Save"
keys Escape
wait_end >/dev/null
check "the end says where they were found" wait_for \
  "C:\\ZORV\\ZORV.CFG: found along the DOS PATH of ~/.dosbox/dosbox-0.74-3.conf:3 ("
check "the terminal is restored" terminal_restored
finish
