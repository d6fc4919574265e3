#!/usr/bin/env bash
# --diff on a 100 MB ZORV.CFG against diff -u on the same work (the file on disk against what
# a save writes), in three shapes: the written layout followed by 1.8 million comment lines;
# a hand-written configuration repeated (every line matches a saved one somewhere); lines of
# random text. For each: wall time and peak resident memory (/usr/bin/time), min / median /
# max over interleaved runs, and user-space instructions (valgrind's callgrind, one run each:
# the machine's counters may not be there).
#
#   bench/diff_large.sh [--program build/zorvcfg] [--runs 5] [--no-instructions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/zorvcfg" runs=5 instructions=1
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$(readlink -f "$2"); shift ;;
    --runs) runs="$2"; shift ;;
    --no-instructions) instructions=0 ;;
    *) echo "usage: $0 [--program PATH] [--runs N] [--no-instructions]" >&2; exit 2 ;;
  esac
  shift
done
for tool in python3 patch diff /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "error: $tool is needed" >&2; exit 1; }
done
command -v valgrind >/dev/null || instructions=0
work=$(mktemp -d "${TMPDIR:-/tmp}/zorv-diff-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
import os, random
random.seed(1)
formats = "".join(f"[F{c}]\r\nFORMAT={c}{c}{c}\r\nMASK={c}\r\n" for c in "MSXI")
lines = ["; my settings", "TEMP=C:\\TMP", "USE_ZIP=TRUE", "RIPPER_DEVICE=GUS", "RIPPER_PORT=$220"]
for p in range(50):
    lines += [f"[Player {p}]", "OPTIONS=-q %s", "FILEMASK=MS", f"PLAYER=C:\\P\\P{p}.EXE", ""]
config = "\r\n".join(lines) + "\r\n"
size = 100 * 1000 * 1000
shapes = {
    "comments": lambda: config + "".join(f"; filler line {i} of a long file that nobody reads\r\n" for i in range(1800000)),
    "repeated": lambda: config * (size // len(config) + 1),
    "random": lambda: "".join("".join(random.choice("abcdefghij =;[]") for _ in range(random.randint(0, 80))) + "\r\n"
                              for _ in range(2400000)),
}
for name, make in shapes.items():
    os.makedirs(name)
    open(f"{name}/ZORV.CFG", "w", newline="").write(make()[:size])
    open(f"{name}/ZORV.FMT", "w", newline="").write(formats)
EOF

# min / median / max of the numbers on standard input
stats() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[int((NR+1)/2)], v[NR]}'; }
callgrind() { { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true; } |
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{printf "%.2f G", $1 / 1e9}'; }

printf '%-9s %-8s %-22s %-18s %s\n' shape program "seconds" "peak RSS, MiB" "instructions"
for shape in comments repeated random; do
  "$program" --diff "$shape" >"$shape.diff" || [ $? -eq 1 ]
  cp "$shape/ZORV.CFG" "$shape.saved"
  patch -s "$shape.saved" "$shape.diff" # what a save writes, for diff -u
  : >"ours.$shape"
  : >"diff.$shape"
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -a -o "ours.$shape" "$program" --diff "$shape" >/dev/null || true
    /usr/bin/time -f "%e %M" -a -o "diff.$shape" diff -u "$shape/ZORV.CFG" "$shape.saved" >/dev/null || true
  done
  for who in ours diff; do
    seconds=$(grep -v '^Command' "$who.$shape" | awk '{print $1}' | stats)
    rss=$(grep -v '^Command' "$who.$shape" | awk '{printf "%.1f\n", $2 / 1024}' | stats)
    count="-"
    if [ "$instructions" = 1 ]; then
      if [ "$who" = ours ]; then count=$(callgrind "$program" --diff "$shape")
      else count=$(callgrind diff -u "$shape/ZORV.CFG" "$shape.saved"); fi
    fi
    printf '%-9s %-8s %-22s %-18s %s\n' "$shape" "$([ $who = ours ] && echo zorvcfg || echo 'diff -u')" \
      "$seconds" "$rss" "$count"
  done
done
