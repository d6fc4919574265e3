#!/usr/bin/env bash
# The program in real terminal emulators, each on a virtual X display of its own, and in
# xterm.js (headless, no X): keys, screen, paste, the end and the terminal's modes after it,
# and each screen (the main menu, the four pages, the saver, the closing screen) cell by cell
# against xterm's, which is held to xterm.js's buffer: xterm and xterm.js always run.
#   tests/terminals/run.sh                 xterm.js, xterm and the terminals that lie (what
#                                          ./test.sh runs: STEP below)
#   tests/terminals/run.sh --all           every terminal of the matrix (ALL below)
#   tests/terminals/run.sh NAME...         the ones named
# Options: --program PATH (the zorvcfg to test; built in build/ otherwise, the dev preset),
# --out DIR (results and logs; build-terminals/results by default), --no-install,
# --packages (print the Debian packages the terminals named need, and do nothing else).
# KEEP=1 keeps each terminal's scratch directory (its screenshots, key-test log, replies).
# Installs what it needs as root (Debian packages, then xterm.js's node packages from npm's
# registry with npm ci). Where npm cannot reach its registry, xterm.js is left out and said so
# in a line "skipped: xtermjs: WHY"; the other terminals run.
# Prints one table: each terminal, its version, each check pass / fail / n-a; ends with
# "terminals: N passed, N failed" (checks) and exits non-zero when a check failed.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
# The terminals that lie: what TERM or the locale claims is not what draws (see
# docs/terminals.md), and a terminal of the size most open at.
LYING=(mosh screen-xterm256 tmux-xterm256 screen-lang-c tmux-lang-c rxvt-xterm256 eterm-lang-c
       xterm-80x24)
STEP=(xtermjs xterm "${LYING[@]}")
ALL=(xtermjs xterm rxvt-unicode st mlterm kitty alacritty zutty xfce4-terminal lxterminal
     konsole screen tmux "${LYING[@]}")
names=() program="" out="" install=1 list=0
while [ $# -gt 0 ]; do
  case $1 in
    --all) names=("${ALL[@]}") ;;
    --program) program=$2; shift ;;
    --out) out=$2; shift ;;
    --no-install) install=0 ;;
    --packages) list=1 ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) names+=("$1") ;;
  esac
  shift
done
[ ${#names[@]} -gt 0 ] || names=("${STEP[@]}")
# xterm.js and xterm first: the references of the screens' comparison.
others=()
for name in "${names[@]}"; do
  case $name in xtermjs | xterm) ;; *) others+=("$name") ;; esac
done
names=(xtermjs xterm "${others[@]}")

# Debian packages of each terminal (xterm also carries screen and tmux).
packages_of() {
  case $1 in
    xtermjs) ;;
    xterm | xterm-80x24) echo xterm ;;
    rxvt-unicode | rxvt-xterm256) echo rxvt-unicode ;;
    eterm-lang-c) echo eterm xfonts-base ;;
    mosh) echo xterm mosh ;;
    st) echo stterm ;;
    mlterm) echo mlterm ;;
    kitty) echo kitty ;;
    alacritty) echo alacritty ;;
    zutty) echo zutty ;;
    xfce4-terminal) echo xfce4-terminal dbus ;;
    lxterminal) echo lxterminal ;;
    konsole) echo konsole ;;
    screen | screen-xterm256 | screen-lang-c) echo xterm screen ;;
    tmux | tmux-xterm256 | tmux-lang-c) echo xterm tmux ;;
    *) echo "unknown terminal: $1 (known: ${ALL[*]})" >&2; exit 2 ;;
  esac
}
wanted=(xvfb xdotool imagemagick x11-utils xclip fonts-dejavu-core xfonts-base bsdutils
        cmake g++ ninja-build libncurses-dev python3 make) # node-pty builds with node-gyp
for name in "${names[@]}"; do wanted+=($(packages_of "$name")) || exit 2; done
command -v npm >/dev/null || wanted+=(nodejs npm)
if [ $list = 1 ]; then
  echo "${wanted[*]}"
  exit 0
fi
# npm_unreachable LOG: the error code of npm ci's log when npm could not reach its registry
# (no network, no name service, nothing listening, a time-out); false for any other failure.
npm_unreachable() {
  grep -m1 -oE '^npm (ERR!|error) code (ECONNREFUSED|ECONNRESET|ENOTFOUND|EAI_AGAIN|ETIMEDOUT|ESOCKETTIMEDOUT|ERR_SOCKET_TIMEOUT|ENETUNREACH|EHOSTUNREACH|ENETDOWN)$' "$1" |
    sed 's/.* code //'
}
if [ $install = 1 ]; then
  . "$SRC/scripts/need.sh"
  need_packages "${wanted[@]}"
  if [[ " ${names[*]} " == *" xtermjs "* ]] &&
     { [ ! -d "$HERE/node_modules/@xterm/headless" ] || [ ! -d "$HERE/node_modules/node-pty" ]; }; then
    npm_log=$(mktemp "${TMPDIR:-/tmp}/zorv-npm.XXXXXX")
    if ! (cd "$HERE" && npm ci --no-audit --no-fund --loglevel=error) >"$npm_log" 2>&1; then
      code=$(npm_unreachable "$npm_log")
      if [ -z "$code" ]; then
        tail -20 "$npm_log" >&2
        rm -f "$npm_log"
        echo "error: npm ci failed in tests/terminals" >&2
        exit 1
      fi
      echo "skipped: xtermjs: npm could not reach its registry $(cd "$HERE" && npm config get registry) ($code): its node packages are not installed"
      kept=()
      for name in "${names[@]}"; do [ "$name" = xtermjs ] || kept+=("$name"); done
      names=("${kept[@]}")
      without_xtermjs=--without-xtermjs
    fi
    rm -f "$npm_log"
  fi
fi
if [ -z "$program" ]; then
  (cd "$SRC" && cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null) ||
    { echo "error: build failed" >&2; exit 1; }
  program=$SRC/build/zorvcfg
fi
program=$(readlink -f "$program")
out=${out:-$SRC/build-terminals/results}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.results "$out"/*.version "$out"/*.log "$out"/*.png
rm -rf "$out"/*.screens

# Each terminal in parallel, on its own display.
pids=()
for name in "${names[@]}"; do
  if [ "$name" = xtermjs ]; then
    node "$HERE/lib/xtermjs.js" "$program" "$SRC" "$out" > /dev/null 2>>"$out/xtermjs.log" &
  else
    bash "$HERE/lib/xcheck.bash" "$name" "$out" "$program" "$SRC" > /dev/null 2>>"$out/$name.log" &
  fi
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
node "$HERE/lib/compare.js" ${without_xtermjs:-} "$out" "${names[@]}" 2>>"$out/compare.log" ||
  echo "error: the screens could not be compared (see $out/compare.log)" >&2

# One table.
checks=(screen ins-del kp-enter ctrl-enter alt-arrow alt-digit f-keys edit paste-menu paste-field
        title notice restore-esc restore-5 restore-term restore-hup
        cells-menu cells-page1 cells-page2 cells-page3 cells-page4 cells-saver cells-end)
passed=0 failed=0
{
  printf '| terminal | version |'
  for c in "${checks[@]}"; do printf ' %s |' "$c"; done
  printf '\n|---|---|'
  for c in "${checks[@]}"; do printf -- '---|'; done
  printf '\n'
  for name in "${names[@]}"; do
    printf '| %s | %s |' "$name" "$(head -1 "$out/$name.version" 2>/dev/null || echo '?')"
    for c in "${checks[@]}"; do
      status=$(awk -v c="$c" '$1 == c {print $2; exit}' "$out/$name.results" 2>/dev/null)
      status=${status:-fail}
      case $status in pass) passed=$((passed + 1)) ;; fail) failed=$((failed + 1)) ;; esac
      printf ' %s |' "$status"
    done
    printf '\n'
  done
} | tee "$out/table.md"
passed=$(grep -o '| pass' "$out/table.md" | wc -l)
failed=$(grep -o '| fail' "$out/table.md" | wc -l)
for name in "${names[@]}"; do
  if grep -q ' fail ' "$out/$name.results" 2>/dev/null || [ ! -s "$out/$name.results" ]; then
    echo "--- $name: failed checks (evidence in $out/$name.log)"
    grep ' fail ' "$out/$name.results" 2>/dev/null | sed 's/^/  /' || echo "  no results"
  fi
done
echo "terminals: $passed passed, $failed failed"
[ "$failed" = 0 ]
