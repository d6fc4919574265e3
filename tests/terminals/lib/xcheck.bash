#!/usr/bin/env bash
# One terminal emulator on a virtual X display of its own, driven as a person would: real
# key presses (XTEST, through xdotool), a real paste with the middle button, the screen read
# from screenshots cell by cell, the terminal's modes asked before and after each run.
#   xcheck.bash NAME OUT PROGRAM SOURCE
# writes OUT/NAME.results (one line per check: name, pass|fail|n-a, what was seen),
# OUT/NAME.version and, for a failure, the evidence in OUT/NAME.log.
set -u
NAME=$1 OUT=$2 ZORV=$3 SRC=$4
LIB=$(cd "$(dirname "$0")" && pwd)
D=$(mktemp -d "${TMPDIR:-/tmp}/zorv-term-$NAME.XXXXXX")
RESULTS=$OUT/$NAME.results LOG=$OUT/$NAME.log
: > "$RESULTS"
: > "$LOG"
mkdir -p "$D/work" "$D/home" "$D/run" "$D/screens"
chmod 700 "$D/run" "$D/screens"
mkfifo "$D/cmd"
PIDS=()

cleanup() {
  local pid
  [ -p "$D/cmd" ] && timeout 1 sh -c "echo quit > '$D/cmd'" 2>/dev/null
  # the multiplexers' servers outlive their X terminal
  case $NAME in
    tmux) TMUX_TMPDIR="$D/run" tmux -L zorv kill-server 2>/dev/null ;;
    screen) SCREENDIR="$D/screens" screen -S zorv -X quit >/dev/null 2>&1 ;;
  esac
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "${KEEP:-}" ]; then echo "kept: $D" >> "$LOG"; else rm -rf "$D"; fi
}
trap cleanup EXIT

log() { printf '%s\n' "$*" >> "$LOG"; }
# Eterm types a paste as keys: it does not bracket pastes (mode 2004), so the program cannot
# tell them from typing; what a paste did there is shown, not judged.
types_pastes() { [ "$NAME" = eterm-lang-c ]; }
result() { # result CHECK STATUS [DETAIL]
  local status=$2 detail=${3:-}
  if [[ $1 == paste-* ]] && types_pastes; then
    status=n-a detail="$detail (not judged: the terminal types pastes as keys, unbracketed)"
  fi
  printf '%s %s %s\n' "$1" "$status" "$detail" >> "$RESULTS"
  [ "$status" = fail ] && log "FAIL $1: $detail"
  return 0
}
# poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or the time is up.
poll() {
  local until=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ $SECONDS -ge $until ] && return 1
    sleep 0.1
  done
}

# The terminals: how each is started with the command server on an 80x25 window (80x24 for
# xterm-80x24), a light background and a blinking underline cursor where it has options for
# them, and its version. The ones named after a TERM or a locale run the program as users
# meet it: TERM=xterm-256color set inside GNU screen and tmux (a common line of a shell's
# start-up file; TMUX and STY gone, as after su or ssh from inside them), rxvt-unicode
# started with TERM=xterm-256color, and tmux, GNU screen and Eterm in the C locale (as su -
# leaves it, or a system with no UTF-8 locale).
FONT="DejaVu Sans Mono"
ROWS=25
PROGRAM_LOCALE=utf8 # the locale the program runs in: utf8 (C.UTF-8) or c
case $NAME in
  xterm-80x24) ROWS=24 ;;
  *-lang-c) PROGRAM_LOCALE=c ;;
esac
XTERM=(xterm -fa "$FONT" -fs 11 -bg white -fg black -bc -xrm "XTerm*cursorUnderLine: true")
# Inside screen, tmux and mosh the program cannot switch xterm's metaSendsEscape on: the
# xterm around them has it on, as for anyone who uses Alt there (see docs/terminals.md).
OUTER_XTERM=("${XTERM[@]}" -xrm "XTerm*metaSendsEscape: true")
launch() {
  local server=("sh" "$LIB/server.sh" "$D")
  case $NAME in
    screen-xterm256) server=(env -u STY TERM=xterm-256color "${server[@]}") ;;
    tmux-xterm256) server=(env -u TMUX TERM=xterm-256color "${server[@]}") ;;
    *-lang-c) server=(env LANG=C "${server[@]}") ;;
  esac
  case $NAME in
    xterm) "${XTERM[@]}" -geometry 80x25+0+0 -e "${server[@]}" ;;
    xterm-80x24) "${XTERM[@]}" -geometry 80x24+0+0 -e "${server[@]}" ;;
    # (rxvt-unicode without its confirm-paste extension, which asks before a paste with a line end)
    rxvt-unicode) urxvt -geometry 80x25+0+0 +sb -fn "xft:$FONT:size=11" -bg white -fg black -uc -bc -pe -confirm-paste -e "${server[@]}" ;;
    rxvt-xterm256) urxvt -tn xterm-256color -geometry 80x25+0+0 +sb -fn "xft:$FONT:size=11" -bg white -fg black -uc -bc -pe -confirm-paste -e "${server[@]}" ;;
    # (Eterm without its background picture, scroll bar and button bar; X core fonts only)
    eterm-lang-c) printf '<Eterm-0.9.6>\n' > "$D/home/Eterm.cfg"
                  LANG=C Eterm -X "$D/home/Eterm.cfg" -g 80x25+0+0 -F 9x15 -b white -f black -P "" \
                    --scrollbar 0 --buttonbar 0 -x -e "${server[@]}" ;;
    st) st -g 80x25+0+0 -f "$FONT:size=11" -e "${server[@]}" ;;
    mlterm) mlterm -g 80x25+0+0 --fg black --bg white -e "${server[@]}" ;;
    kitty) LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c \
             -o initial_window_height=25c -o remember_window_size=no -o font_family="$FONT" \
             -o background=#ffffff -o foreground=#000000 -o window_padding_width=0 \
             -o placement_strategy=top-left -o cursor_shape=underline "${server[@]}" ;;
    alacritty) LIBGL_ALWAYS_SOFTWARE=1 alacritty -o window.dimensions.columns=80 \
                 -o window.dimensions.lines=25 -o "colors.primary.background='#ffffff'" \
                 -o "colors.primary.foreground='#000000'" \
                 -o cursor.style.shape=Underline -o cursor.style.blinking=On -e "${server[@]}" ;;
    zutty) LIBGL_ALWAYS_SOFTWARE=1 zutty -geometry 80x25 -bg ffffff -fg 000000 -e "${server[@]}" ;;
    # (xfce4-terminal without its question before a paste with a line end)
    xfce4-terminal) mkdir -p "$XDG_CONFIG_HOME/xfce4/terminal"
                    printf '[Configuration]\nMiscShowUnsafePasteDialog=FALSE\n' \
                      > "$XDG_CONFIG_HOME/xfce4/terminal/terminalrc"
                    dbus-run-session -- xfce4-terminal --disable-server --geometry 80x25+0+0 \
                      --hide-menubar --hide-toolbar --hide-scrollbar --color-bg=#ffffff \
                      --color-text=#000000 -x "${server[@]}" ;;
    lxterminal) mkdir -p "$XDG_CONFIG_HOME/lxterminal"
                printf '[general]\nbgcolor=rgb(255,255,255)\nfgcolor=rgb(0,0,0)\nhidemenubar=true\nhidescrollbar=true\n' \
                  > "$XDG_CONFIG_HOME/lxterminal/lxterminal.conf"
                lxterminal --no-remote --geometry=80x25 -e "${server[*]}" ;;
    konsole) mkdir -p "$HOME/.local/share/konsole"
             printf '[General]\nName=zorv\nParent=FALLBACK/\nTerminalColumns=80\nTerminalRows=25\n[Appearance]\nColorScheme=BlackOnWhite\n' \
               > "$HOME/.local/share/konsole/zorv.profile"
             konsole --nofork --hide-menubar --hide-tabbar --profile zorv -e "${server[@]}" ;;
    screen | screen-*) "${OUTER_XTERM[@]}" -geometry 80x25+0+0 -e screen -S zorv "${server[@]}" ;;
    # (its status line on row 26)
    tmux | tmux-*) "${OUTER_XTERM[@]}" -geometry 80x26+0+0 -e tmux -L zorv -f /dev/null new-session "${server[@]}" ;;
    # mosh over this machine: the server started as ssh would start it, the client in xterm.
    mosh) mosh-server new -i 127.0.0.1 -p 60001:60999 -c 256 -- "${server[@]}" >"$D/mosh-server.out" 2>&1
          sed -n 's/.*detached, pid = \([0-9]*\).*/\1/p' "$D/mosh-server.out" > "$D/mosh-server.pid"
          read -r _ _ port key < <(grep '^MOSH CONNECT' "$D/mosh-server.out")
          [ -n "${key:-}" ] || { cat "$D/mosh-server.out" >&2; return 1; }
          MOSH_KEY=$key "${OUTER_XTERM[@]}" -geometry 80x25+0+0 -e mosh-client 127.0.0.1 "$port" ;;
    *) echo "unknown terminal: $NAME" >&2; return 1 ;;
  esac
}
version() {
  case $NAME in
    xterm) xterm -version ;;
    rxvt-unicode) urxvt -help 2>&1 | sed -n 's/.*(urxvt) \(v[0-9.]*\).*/rxvt-unicode \1/p' ;;
    st) st -v 2>&1 ;;
    mlterm) mlterm --version 2>&1 | head -1 ;;
    kitty) kitty --version | cut -d' ' -f1,2 ;;
    alacritty) alacritty --version ;;
    zutty) echo "zutty $(dpkg-query -W -f='${Version}' zutty | cut -d+ -f1)" ;;
    xfce4-terminal) echo "$(xfce4-terminal --version | head -1 | cut -d' ' -f1,2), VTE $(dpkg-query -W -f='${Version}' libvte-2.91-0 | cut -d- -f1)" ;;
    lxterminal) echo "lxterminal $(dpkg-query -W -f='${Version}' lxterminal | cut -d- -f1), VTE $(dpkg-query -W -f='${Version}' libvte-2.91-0 | cut -d- -f1)" ;;
    konsole) echo "konsole $(dpkg-query -W -f='${Version}' konsole | sed 's/^[0-9]*://; s/-.*//')" ;;
    screen | screen-*) echo "$(screen -v | cut -d' ' -f1,3) in $(xterm -version)" ;;
    tmux | tmux-*) echo "$(tmux -V) in $(xterm -version)" ;;
    xterm-80x24) xterm -version ;;
    rxvt-xterm256) urxvt -help 2>&1 | sed -n 's/.*(urxvt) \(v[0-9.]*\).*/rxvt-unicode \1/p' ;;
    eterm-lang-c) Eterm --version 2>&1 | sed -n 's/^Eterm \([0-9.]*\).*/Eterm \1/p' | head -1 ;;
    mosh) echo "mosh $(mosh-server --version 2>&1 | sed -n 's/.*(mosh \([0-9.]*\)).*/\1/p' | head -1) in $(xterm -version)" ;;
  esac
}
# What each terminal keeps for itself (its menus and help: the key is not pressed there) or
# sends otherwise on purpose (the key is pressed and shown, not judged): see docs/terminals.md.
quirk() { # quirk KEY: succeeds when KEY cannot be checked in this terminal
  case "$NAME:$1" in
    xfce4-terminal:F1 | lxterminal:F1 | konsole:F1) return 0 ;;
  esac
  return 1
}
quirk_sent() {
  case "$NAME:$1" in
    alacritty:KP_Enter) return 0 ;; # sends LF, as Ctrl-J
    # Ctrl+Enter sends what Enter sends
    rxvt-unicode:ctrl+Return | st:ctrl+Return | alacritty:ctrl+Return) return 0 ;;
    xfce4-terminal:ctrl+Return | lxterminal:ctrl+Return | konsole:ctrl+Return) return 0 ;;
    screen*:ctrl+Return | tmux*:ctrl+Return | mosh:ctrl+Return) return 0 ;;
    rxvt-xterm256:ctrl+Return | eterm-lang-c:ctrl+Return) return 0 ;;
  esac
  return 1
}
# How long GNU screen and tmux hold an Escape to see whether a key sequence follows (their
# maptimeout and escape-time): nothing on the screen shows when they have let it go.
ESCAPE_HOLD=0.1
case $NAME in screen*) ESCAPE_HOLD=0.5 ;; tmux*) ESCAPE_HOLD=0.7 ;; esac

# --- the command server ---------------------------------------------------------------
COMMANDS=0
send() { # send COMMAND-LINE: the server runs it; returns at once
  COMMANDS=$((COMMANDS + 1))
  timeout 10 sh -c 'printf "%s\n" "$1" > "$2"' send "$1" "$D/cmd"
}
done_cmd() { [ -f "$D/rc.$COMMANDS" ]; }
wait_cmd() { poll "${1:-20}" done_cmd; }
run() { send "$1" && wait_cmd "${2:-20}"; }

# --- the screen -------------------------------------------------------------------------
GRID_AT=""
SHOTS=0
shot() { import -display "$DISPLAY" -window root -depth 8 "ppm:$D/shot.ppm" 2>/dev/null; }
read_grid() {
  shot || return 1
  node "$LIB/cells.js" grid "$D/shot.ppm" $GRID_AT "$ROWS" > "$D/grid" 2>>"$LOG" || return 1
  mapfile -t BG < <(sed -n "1,${ROWS}p" "$D/grid")
  mapfile -t STROKE < <(sed -n "$((ROWS + 1)),$((2 * ROWS))p" "$D/grid")
  mapfile -t INK < <(sed -n "$((2 * ROWS + 1)),$((3 * ROWS))p" "$D/grid")
}
# cells ROW COL COUNT [strokes|ink]: the letters of COUNT cells from (COL, ROW), 1-based
cells() {
  local line
  case ${4:-} in
    strokes) line=${STROKE[$(($1 - 1))]} ;;
    ink) line=${INK[$(($1 - 1))]} ;;
    *) line=${BG[$(($1 - 1))]} ;;
  esac
  printf '%s' "${line:$(($2 - 1)):$3}"
}
all_of() { [[ $1 =~ ^[$2]+$ ]]; } # all_of TEXT LETTERS
column_strokes() { # column_strokes COL ROW1 ROW2
  local r out=""
  for ((r = $2; r <= $3; r++)); do out+=$(cells "$r" "$1" 1 strokes); done
  printf '%s' "$out"
}
title_red() { all_of "$(cells 1 1 80)" r; }
closing_title_row() { # the first row with ten red cells or more; 1 when there is none
  local r line
  for r in $(seq 1 "$ROWS"); do
    line=$(cells "$r" 1 80)
    line=${line//[^r]/}
    [ ${#line} -ge 10 ] && { echo "$r"; return; }
  done
  echo 1
}
closing_title() { all_of "$(cells "$(closing_title_row)" 1 80)" r; }
menu_with_bar_on() { # the main menu: title bar, blue window with its single frame, bar on ROW
  local row=$1 r
  title_red || return 1
  all_of "$(cells 7 27 27 strokes)" '-+' && all_of "$(cells 19 27 27 strokes)" '-+' || return 1
  all_of "$(column_strokes 26 8 18)" '|+' && all_of "$(column_strokes 54 8 18)" '|+' || return 1
  for r in 8 10 12 14 16 18; do all_of "$(cells "$r" 27 27)" b || return 1; done
  all_of "$(cells "$row" 28 25)" w || return 1
  for r in 9 11 13 15 17; do [ "$r" = "$row" ] || all_of "$(cells "$r" 28 25)" b || return 1; done
}
# (the TEMP field's first cell holds the cursor, which some terminals draw as a block)
see_ink() { [ "$(cells "$1" "$2" 1 ink)" = "#" ]; } # see_ink ROW COL
# The Start-up page: its TEMP field, the blue row below it, and its frame's bottom line, on
# whichever row below the fields the page's window ends.
startup_page() { all_of "$(cells 10 11 65)" w && all_of "$(cells 11 3 75)" b && frame_bottom_from 12; }
frame_bottom_from() { # frame_bottom_from ROW: a frame line across columns 3-75 on ROW or below
  local r
  for ((r = $1; r <= ROWS; r++)); do all_of "$(cells "$r" 3 75 strokes)" '-+' && return 0; done
  return 1
}
menu_only() { menu_with_bar_on 9 && all_of "$(cells 10 2 20)" k; }
see() { read_grid && "$@"; }
wait_screen() { # wait_screen SECONDS CHECK...
  local t=$1
  shift
  poll "$t" see "$@" && return 0
  SHOTS=$((SHOTS + 1))
  convert "$D/shot.ppm" "$OUT/$NAME.seen-$SHOTS.png" 2>/dev/null
  { echo "--- screen while waiting for: $* ($NAME.seen-$SHOTS.png)"; cat "$D/grid"; } >> "$LOG"
  return 1
}

# --- the terminal's modes ---------------------------------------------------------------
# The replies of query.sh as one line per mode: "1036 2", "cursor-style 5", "kitty 0" ...
modes_of() {
  local file=$1
  grep -ao $'\e\\[?[0-9]*;[0-9]*\\$y' "$file" | sed 's/.*?\([0-9]*\);\([0-9]*\).*/\1 \2/'
  grep -ao $'\eP[01]\\$r[0-9]* q' "$file" | sed 's/.*r\([0-9]*\) q/cursor-style \1/'
  grep -ao $'\e\\[?[0-9]*u' "$file" | sed 's/.*?\([0-9]*\)u/kitty-flags \1/'
  grep -ao $'\e\\[>4;*[0-9]*m' "$file" | sed 's/.*>4;*\([0-9]*\)m/modify-other-keys \1/'
}
check_modes() { # check_modes CHECK TAG...: the modes after each run as before it
  local check=$1 tag before after diff detail="" answered=0 asked=0
  shift
  for tag in "$@"; do
    [ -f "$D/work/q.$tag.before" ] || continue
    asked=1
    before=$(modes_of "$D/work/q.$tag.before")
    after=$(modes_of "$D/work/q.$tag.after")
    [ -n "$before" ] || continue
    answered=1
    diff=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] //p' |
           awk '{v[$1] = v[$1] (v[$1] ? " -> " : "") $2} END {for (k in v) printf "%s %s; ", k, v[k]}')
    [ -n "$diff" ] && detail+="$tag: $diff"
    log "modes $tag before: $(tr '\n' ',' <<<"$before")"
  done
  if [ $asked = 0 ]; then result "$check" fail "the mode queries did not run"
  elif [ $answered = 0 ]; then result "$check" n-a "answers none of the mode queries"
  elif [ -n "$detail" ]; then result "$check" fail "$detail"
  else result "$check" pass "$(modes_of "$D/work/q.$tag.before" | awk '{printf "%s=%s ", $1, $2}')"
  fi
}

# --- the run ----------------------------------------------------------------------------
fresh_files() { cp "$SRC/examples/ZORV.FMT" "$SRC/examples/ZORV.CFG" "$D/work/"; }
program() { # program TAG [ARGUMENTS]: starts the program in the terminal
  local tag=$1
  shift
  rm -f "$D/work/pid.$tag" "$D/work/rc.$tag"
  send "sh $LIB/program.sh $tag $ZORV $*"
}
pid_of() { cat "$D/work/pid.$1" 2>/dev/null; }
# The text that the middle button pastes, one X selection for the whole run (xclip serves it):
# on the menu its 5 must not save, in a text field it is typed, its line end left out.
PASTE=$'5c:\\zorv\nx'
select_text() {
  printf '%s' "$1" | xclip -quiet -selection primary >/dev/null 2>&1 &
  PIDS+=($!)
  poll 5 bash -c '[ "$(xclip -o -selection primary 2>/dev/null)" = "$0" ]' "$1"
}

all_checks=(screen ins-del kp-enter ctrl-enter alt-arrow alt-digit f-keys edit paste-menu paste-field title notice
            restore-esc restore-5 restore-term restore-hup)
not_run() { # every check not yet written becomes a failure with REASON
  local c
  for c in "${all_checks[@]}"; do grep -q "^$c " "$RESULTS" || result "$c" fail "$1"; done
}

{ version || true; } 2>/dev/null | sed 's/ *$//' > "$OUT/$NAME.version"
[ -s "$OUT/$NAME.version" ] || echo "$NAME ?" > "$OUT/$NAME.version"
# Xvfb takes a free display of its own and says which (-displayfd), so that any number of
# runs can go on side by side.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$D/display" >/dev/null 2>&1 &
PIDS+=($!)
poll 15 grep -q '^[0-9]' "$D/display" || { not_run "Xvfb did not start"; exit 0; }
export DISPLAY=:$(head -1 "$D/display")
poll 15 xdpyinfo >/dev/null 2>&1 || { not_run "Xvfb did not answer on $DISPLAY"; exit 0; }
fresh_files
(cd "$D/work" && export HOME="$D/home" XDG_RUNTIME_DIR="$D/run" XDG_CONFIG_HOME="$D/home/.config" \
   SCREENDIR="$D/screens" TMUX_TMPDIR="$D/run" LANG=C.UTF-8 LC_ALL= && exec 2>>"$LOG" && launch) &
PIDS+=($!)
poll 30 test -f "$D/ready" || { not_run "the terminal did not start its command server"; exit 0; }
# Some terminals open at another size and take their own a moment later.
size_is_right() { run "stty size > '$D/size'" 5 && [ "$(cat "$D/size")" = "$ROWS 80" ]; }
poll 15 size_is_right || { not_run "the terminal is not 80x$ROWS: $(cat "$D/size" 2>/dev/null)"; exit 0; }
log "terminal: $(cat "$OUT/$NAME.version") on $DISPLAY, TERM=$(cat "$D/term"), size $(cat "$D/size")"

# The grid: row 1 red and the last row blue show where the cells are.
run "printf '\\033[H\\033[2J\\033[41m%80s\\033[${ROWS};1H\\033[44m%80s\\033[m\\033[12;40H' '' ''"
calibrated() { shot && GRID_AT=$(node "$LIB/cells.js" calibrate "$D/shot.ppm" "$ROWS" 2>>"$LOG"); }
poll 10 calibrated || { not_run "the cells could not be found on the screenshot"; exit 0; }
log "grid: $GRID_AT"
read_grid
DEFAULT_BG=$(cells 12 1 1)
read -r gx gy gw gh <<<"$GRID_AT"
MOUSE_X=$(awk -v x="$gx" -v w="$gw" 'BEGIN {printf "%d", x + 40.5 * w}')
MOUSE_Y=$(awk -v y="$gy" -v h="$gh" 'BEGIN {printf "%d", y + 12.5 * h}')
xdotool mousemove "$MOUSE_X" "$MOUSE_Y"
# The keyboard focus on the terminal's window (the largest one below the screen's size):
# with no window manager some terminals (alacritty) track the modifiers only once focused.
focus_terminal() {
  local w best="" area=0 WINDOW X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 1280 ] && continue
    [ $((WIDTH * HEIGHT)) -gt $area ] && { area=$((WIDTH * HEIGHT)); best=$w; }
  done
  [ -n "$best" ] && xdotool windowfocus --sync "$best"
}
focus_terminal || log "no window to focus"
select_text "$PASTE"
keys() { xdotool key --delay 60 "$@"; }

# 0. Each screen as a user meets it, kept for run.sh to compare cell by cell with xterm's:
# the main menu, the four pages, the screen saver and the closing screen, one run through
# them all, each kept as its grid (NAME.screens/LOCALE-SCREEN.grid, cells.js's layers) and
# its picture (.png). xterm keeps them in both locales: it is what the others are held to.
SCREENS_OUT=$OUT/$NAME.screens
rm -rf "$SCREENS_OUT"
mkdir -p "$SCREENS_OUT"
echo "$DEFAULT_BG" > "$SCREENS_OUT/own-background" # where the program leaves the colours alone
cp "$D/grid" "$D/grid.calibration"
CROP=$(awk -v x="$gx" -v y="$gy" -v w="$gw" -v h="$gh" -v r="$ROWS" \
         'BEGIN {printf "%dx%d+%d+%d", 80 * w + 0.5, r * h + 0.5, x, y}')
# settle PREVIOUS SECONDS [CHECK]: waits until the screen is none of PREVIOUS (grid files,
# separated by commas), CHECK holds on it (title, no-title or any: cells.js settle) and it
# stays as it is; the last grid is left in $D/grid, its shot in $D/shot.ppm.
settle() {
  node "$LIB/cells.js" settle "$D/grid" "$1" "$2" $GRID_AT "$ROWS" "${3:-any}" "$D/rc.$COMMANDS" \
    2>>"$LOG"
  local ok=$?
  mv "$D/grid.ppm" "$D/shot.ppm" 2>/dev/null
  return $ok
}
keep_screen() { # keep_screen LOCALE SCREEN: the settled screen, as $D/SCREEN and in OUT
  cp "$D/grid" "$SCREENS_OUT/$1-$2.grid"
  cp "$D/grid" "$D/$2"
  convert "$D/shot.ppm" -crop "$CROP" +repage "$SCREENS_OUT/$1-$2.png" 2>/dev/null
}
# The pages are opened one after the other, each closed by Escape: the next key comes only
# when a multiplexer has let the Escape go, and the next screen must be neither the last one
# nor the menu.
screens_of() { # screens_of LOCALE [ENVIRONMENT...]: the program through every screen
  local loc=$1 page last
  shift
  fresh_files
  rm -f "$D/work/pid.screens-$loc"
  send "sh $LIB/program.sh screens-$loc $* $ZORV"
  # (once the program runs: before it, the mode queries run, whose text some terminals show)
  poll 10 test -s "$D/work/pid.screens-$loc" || log "screens ($loc): the program did not start"
  settle "$D/grid.calibration" 10 title || log "screens ($loc): the main menu did not settle"
  keep_screen "$loc" menu
  last=menu
  for page in 1 2 3 4; do
    done_cmd && break
    keys "$page"
    settle "$D/$last,$D/menu" 5 || log "screens ($loc): page $page did not settle"
    keep_screen "$loc" "page$page"
    last=page$page
    keys Escape
    sleep "$ESCAPE_HOLD"
  done
  if ! done_cmd; then
    keys ctrl+s
    settle "$D/$last,$D/menu" 5 no-title || log "screens ($loc): the screen saver did not settle"
    keep_screen "$loc" saver
    keys space
    sleep 0.3 # the saver drops the keys that come with the one that ends it
    keys Escape
  fi
  if wait_cmd 10; then
    settle "$D/saver,$D/menu" 5 || log "screens ($loc): the closing screen did not settle"
    keep_screen "$loc" closing
  else
    log "screens ($loc): the program did not end on Escape"
    kill -TERM "$(pid_of "screens-$loc")" 2>/dev/null
    wait_cmd 10
  fi
  rm -f "$D/menu" "$D/saver" "$D"/page?
}
case $NAME in
  xterm) screens_of utf8; screens_of c env LANG=C ;;
  *) screens_of "$PROGRAM_LOCALE" ;;
esac

# 1. Keys through --keytest: each key's line shows the bytes and the key they became.
# The key test's lines of keys: not those of replies to the program's queries that came after
# it had stopped waiting for them (CSI ? ... and DCS ...: dropped, as they should be).
key_lines() { grep -a -- '->' "$D/work/keytest.log" 2>/dev/null | grep -av '^bytes 1b \(5b 3f\|50\) '; }
more_key_lines() { [ "$(key_lines | wc -l)" -gt "$1" ]; }
keytest_key() { # keytest_key XDOTOOL-KEY EXPECTED-REGEX: the key's lines match
  local before after got
  before=$(key_lines | wc -l)
  if [[ $1 == alt+* || $1 == ctrl+* ]]; then # as a hand does: the modifier held down first
    xdotool keydown "${1%%+*}" sleep 0.1 key "${1#*+}" sleep 0.05 keyup "${1%%+*}"
  else
    keys "$1"
  fi
  if ! poll 5 more_key_lines "$before"; then
    echo "$1: no line"
    return 1
  fi
  # the rest of a key's bytes may come in a later read: the lines of one key settle first
  poll 1 bash -c 'a=$(stat -c %s "$0"); sleep 0.15; [ "$a" = "$(stat -c %s "$0")" ]' "$D/work/keytest.log"
  after=$(key_lines | tail -n +$((before + 1)) | tr -d '\r')
  got=$(sed 's/.*->  //' <<<"$after" | paste -sd, -)
  echo "$1: $(sed 's/  ->.*//' <<<"$after" | paste -sd' ' -) -> $got"
  [[ $got =~ ^$2$ ]]
}
key_check() { # key_check CHECK KEY REGEX [KEY REGEX...]
  local check=$1 detail="" ok=1 line checked=0
  shift
  while [ $# -gt 0 ]; do
    if quirk "$1"; then detail+="$1 not pressed (the terminal's own); "; shift 2; continue; fi
    if quirk_sent "$1"; then
      detail+="$(keytest_key "$1" "$2") (not judged: the terminal's own choice); "
      shift 2
      continue
    fi
    checked=1
    line=$(keytest_key "$1" "$2") || ok=0
    detail+="$line; "
    shift 2
  done
  if [ $checked = 0 ]; then result "$check" n-a "$detail"
  elif [ $ok = 1 ]; then result "$check" pass "$detail"
  else result "$check" fail "$detail"
  fi
}
rm -f "$D/work/keytest.log"
send "sh $LIB/program.sh keys script -q -f -e -c '$ZORV --keytest' keytest.log"
if poll 10 grep -aq 'Escape twice' "$D/work/keytest.log" 2>/dev/null; then
  key_check ins-del Insert 'extended 82 \(Ins\)' Delete 'extended 83 \(Del\)'
  key_check kp-enter KP_Enter 'key 13 \(Enter\)'
  key_check ctrl-enter ctrl+Return 'key 10 \(LF.*\)'
  key_check alt-arrow alt+Up 'extended 152( \(.*\))?' alt+Left 'extended 155( \(.*\))?'
  key_check alt-digit alt+5 'extended 124( \(.*\))?' alt+0 'extended 129( \(.*\))?'
  key_check f-keys F1 'extended 59 \(F1\)' F5 'extended 63 \(F5\)' F12 'extended 134 \(F12\)'
  keys Escape
  sleep "$ESCAPE_HOLD" # the second Escape must come as a key of its own
  keys Escape
else
  log "--- keytest log"; cat "$D/work/keytest.log" >> "$LOG" 2>/dev/null
fi
wait_cmd 10 || { not_run "the key test did not end"; exit 0; }
{ echo "--- keytest log"; tr -d '\r' < "$D/work/keytest.log"; } >> "$LOG" 2>/dev/null

# 2. The screen, a paste on the menu, the end by Escape: title bar and notice.
fresh_files
program esc
if wait_screen 10 menu_with_bar_on 9; then
  result screen pass "title bar, menu window and frame, bar on item 1"
  keys Down
  if wait_screen 5 menu_with_bar_on 11; then
    keys Up
    wait_screen 5 menu_with_bar_on 9
    xdotool click 2
    keys Down # a key after the paste: once the bar has moved, the paste has been read
    if wait_screen 5 menu_with_bar_on 11 && ! done_cmd; then
      if cmp -s "$SRC/examples/ZORV.CFG" "$D/work/ZORV.CFG"; then
        result paste-menu pass "'5c:\\zorv' LF 'x' pasted on the menu: nothing happened"
      else
        result paste-menu fail "'5c:\\zorv' LF 'x' pasted on the menu: ZORV.CFG was written"
      fi
    else
      result paste-menu fail "'5c:\\zorv' LF 'x' pasted on the menu: the program $(done_cmd && echo "ended (exit $(cat "$D/work/rc.esc"))" || echo "left the menu")"
    fi
  else
    result screen fail "Down did not move the bar"
  fi
  done_cmd || keys Escape
else
  result screen fail "the main menu was not seen"
  kill -TERM "$(pid_of esc)" 2>/dev/null
fi
if wait_cmd 10 && [ -f "$D/work/rc.esc" ]; then
  # The closing title bar is on row 1, or lower where the terminal kept no screen of its
  # own for the program (GNU screen without altscreen: the notice comes below its screen).
  wait_screen 5 closing_title || true
  read_grid
  title_row=$(closing_title_row)
  if all_of "$(cells "$title_row" 1 80)" r; then result title pass "80 cells of red on row $title_row"
  else result title fail "row $title_row: $(cells "$title_row" 1 80)"; fi
  last=$((title_row + 11 > ROWS ? ROWS : title_row + 11))
  if [ "$DEFAULT_BG" = k ]; then
    result notice n-a "the terminal's background is black"
  else
    notice_rows=""
    for r in $(seq $((title_row + 1)) $last); do notice_rows+=$(cells "$r" 1 80); done
    if all_of "$notice_rows" "$DEFAULT_BG"; then
      result notice pass "rows $((title_row + 1))-$last in the terminal's own background ($DEFAULT_BG)"
    else
      result notice fail "rows $((title_row + 1))-$last on a '$DEFAULT_BG' background: $(for r in $(seq $((title_row + 1)) $((title_row + 3))); do printf '%s ' "$(cells "$r" 1 80)"; done)"
    fi
  fi
  check_modes restore-esc keys esc
else
  not_run "the program did not end on Escape"
  exit 0
fi

# 3. An edit and a save with 5: the bytes of ZORV.CFG.
fresh_files
program save
edit_fault=""
if wait_screen 10 menu_with_bar_on 9; then
  keys 1
  if wait_screen 5 startup_page; then
    # TEMP holds C:\TEMP: two Deletes take "C:", Insert switches insert on, "ab:" goes in
    # front, End and 9 append; keypad Enter stores the field and moves on to START PATH.
    # Without Delete the field would read AB:C:\TEMP9, without Insert AB:MP9, without
    # either AB:TEMP9.
    enter=KP_Enter
    quirk_sent KP_Enter && enter=Return # its keypad Enter is Ctrl-J, which closes the page
    keys Home Delete Delete Insert a b colon End 9 "$enter"
    # A paste into START PATH: typed under the field's rules, its line end left out. Once
    # the field's eighth cell shows a character, the whole paste has been read; Enter stores
    # it, Escape closes the page.
    xdotool click 2
    wait_screen 5 see_ink 12 24 || true
    keys Return Escape
    if wait_screen 5 menu_only && ! done_cmd; then
      keys 5
    else
      edit_fault="the page did not close back to the menu"
    fi
  else
    edit_fault="1 did not open the Start-up page"
  fi
else
  edit_fault="the main menu was not seen"
fi
if ! wait_cmd 10; then
  edit_fault+="${edit_fault:+; }the program did not end on 5"
  kill -TERM "$(pid_of save)" 2>/dev/null
  wait_cmd 10 || { not_run "the program did not end on SIGTERM"; exit 0; }
fi
# A save without edits writes the example file byte for byte; the edit changes TEMP, the
# paste START_PATH.
sed 's/^TEMP=.*\r$/TEMP=AB:\\TEMP9\r/' "$SRC/examples/ZORV.CFG" > "$D/expected"
saved_line() { grep -a "^$1=" "$D/work/ZORV.CFG" | tr -d '\r'; }
not_saved=$(cmp -s "$SRC/examples/ZORV.CFG" "$D/work/ZORV.CFG" && echo ' (not saved)')
if [ -z "$edit_fault" ] &&
   sed 's/^START_PATH=.*\r$/START_PATH=\r/' "$D/work/ZORV.CFG" | cmp -s "$D/expected" -; then
  result edit pass "ZORV.CFG byte for byte as expected (TEMP=AB:\\TEMP9)"
else
  result edit fail "${edit_fault:+$edit_fault; }exit $(cat "$D/work/rc.save" 2>/dev/null); ZORV.CFG: $(saved_line TEMP)$not_saved"
fi
if [ -z "$edit_fault" ] && [ "$(saved_line START_PATH)" = 'START_PATH=5C:\ZORVX' ]; then
  result paste-field pass "'5c:\\zorv' LF 'x' pasted into START PATH: START_PATH=5C:\\ZORVX"
else
  result paste-field fail "'5c:\\zorv' LF 'x' pasted into START PATH: $(saved_line START_PATH)$not_saved"
fi
# Nothing happening on the menu counts only where a paste arrives at all.
if [ -z "$edit_fault" ] && [ "$(saved_line START_PATH)" = START_PATH= ] && grep -q '^paste-menu pass' "$RESULTS"; then
  sed -i 's/^paste-menu pass .*/paste-menu fail no paste arrives in this terminal (see paste-field)/' "$RESULTS"
  log "FAIL paste-menu: no paste arrives in this terminal"
fi
if [ -n "$edit_fault" ]; then result restore-5 fail "the program did not end on 5"
else check_modes restore-5 save; fi

# 4. Ends by signals.
for sig in TERM HUP; do
  tag=$(tr 'A-Z' 'a-z' <<<"$sig")
  fresh_files
  program "$tag"
  if wait_screen 10 menu_with_bar_on 9 && poll 5 test -s "$D/work/pid.$tag"; then
    kill -"$sig" "$(pid_of "$tag")"
    if wait_cmd 10; then check_modes "restore-$tag" "$tag"
    else result "restore-$tag" fail "the program did not end on SIG$sig"; break; fi
  else
    result "restore-$tag" fail "the main menu was not seen"
    kill -TERM "$(pid_of "$tag")" 2>/dev/null
    wait_cmd 10 || break
  fi
done
not_run "not reached"
