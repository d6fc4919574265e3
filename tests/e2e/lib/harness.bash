# Shared helpers of the end-to-end tests: the program runs in a tmux pane of its own tmux
# server, in a scratch copy of examples/. Sourced by tests/e2e/*.sh as
#   . "$2/tests/e2e/lib/harness.bash" "$@"
# with $1 the program and $2 the source directory. Everything is removed on exit.
set -u
export LC_ALL=C.UTF-8 # tmux and the checks below read the pane's text as UTF-8
ZORV=$(readlink -f "$1")
SRC=$(readlink -f "$2")
SOCKET="zorv-e2e-$(basename "$0" .sh)-$$"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorv-e2e.XXXXXX")
cp "$SRC/examples/ZORV.FMT" "$SRC/examples/ZORV.CFG" "$WORK/"
# A home of the test's own, beside the work directory: no emulator configuration of the
# user's gives the program DOS drives.
TEST_HOME=$(mktemp -d "${TMPDIR:-/tmp}/zorv-e2e-home.XXXXXX")
export HOME="$TEST_HOME"
unset XDG_CONFIG_HOME
FAILURES=0

# Ends the tmux server of the test and waits until its process has gone: a server still
# exiting removes the socket, which would take the next server's socket with it.
stop_server() {
  local i pid
  pid=$(tmux -L "$SOCKET" display -p '#{pid}' 2>/dev/null)
  tmux -L "$SOCKET" kill-server 2>/dev/null || return 0
  for i in $(seq 1 100); do
    if [ -n "$pid" ]; then
      # gone, or a zombie (a container's first process may never reap it)
      kill -0 "$pid" 2>/dev/null || return 0
      [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && return 0
    else
      tmux -L "$SOCKET" has-session 2>/dev/null || return 0
    fi
    sleep 0.02
  done
}
cleanup() {
  stop_server
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET" # tmux leaves the socket of a killed server
  rm -rf "$WORK" "$TEST_HOME"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

# start [WIDTH HEIGHT] [VAR=VALUE...] [-- ARGUMENTS...]: the program in a new
# pane of WIDTH x HEIGHT (80 x 25), with TERM=xterm-256color in a UTF-8 locale unless the
# settings given say otherwise (words that are no settings come before the program: a
# command that runs it). The pane's shell records the terminal's modes before and after the
# program, and its exit code, then runs $AFTER (by default it just waits).
start() {
  local width=80 height=25 set="" args=""
  if [[ ${1:-} =~ ^[0-9]+$ ]]; then width=$1 height=$2; shift 2; fi
  while [ $# -gt 0 ]; do
    case $1 in
      --) shift; args="$*"; break ;;
      *) set+=" '$1'"; shift ;;
    esac
  done
  stop_server
  rm -f "$WORK/exit.code" "$WORK/before.stty" "$WORK/after.stty"
  tmux -L "$SOCKET" -f /dev/null new-session -d -x "$width" -y "$height" -c "$WORK" \
    "ulimit -c 0; stty -g > before.stty; echo '<<shell before>>'; \
     env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= $set '$ZORV' $args; \
     echo \$? > exit.code.new; stty -g > after.stty; mv exit.code.new exit.code; \
     echo '<<shell after>>'; ${AFTER:-exec sleep 600}"
  tmux -L "$SOCKET" set -g escape-time 0 >/dev/null
  tmux -L "$SOCKET" set -g window-size manual >/dev/null 2>&1 || true
}
keys() { tmux -L "$SOCKET" send-keys "$@"; }
screen() { tmux -L "$SOCKET" capture-pane -p; }         # the pane's text
screen_sgr() { tmux -L "$SOCKET" capture-pane -p -e; }  # with its colours as SGR
pane() { tmux -L "$SOCKET" display -p "$1"; }           # a tmux format of the pane
resize() { tmux -L "$SOCKET" resize-window -x "$1" -y "$2"; }
# The program, in the pane's session: the pane's shell's child, or deeper where a command runs
# it (tests/e2e/lib/as_job.py).
program_pid() { pgrep -s "$(pane '#{pane_pid}')" -x "$(basename "$ZORV")"; }
# The words that run the program as a job-control shell runs it, for start: a stop is then one
# a shell could resume (see as_job.py).
AS_JOB="python3 $SRC/tests/e2e/lib/as_job.py"

# wait_for TEXT [TRIES]: until the pane shows TEXT (TRIES looks 50 ms apart, 100 by default:
# about 5 s at most).
wait_for() {
  local i
  for i in $(seq 1 "${2:-100}"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "--- screen while waiting for: $1" >&2
  screen >&2
  return 1
}
# wait_gone TEXT: until the pane no longer shows TEXT.
wait_gone() {
  local i
  for i in $(seq 1 100); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  echo "--- screen while waiting for the end of: $1" >&2
  screen >&2
  return 1
}
# wait_row ROW TEXT: until the pane's row ROW (from 1) shows TEXT.
wait_row() {
  local i
  for i in $(seq 1 100); do
    screen | sed -n "$1p" | grep -qF -- "$2" && return 0
    sleep 0.05
  done
  echo "--- screen while waiting for row $1 to show: $2" >&2
  screen >&2
  return 1
}
# wait_cursor X,Y: until the pane's cursor is there (0-based; the frame may still be on its
# way).
wait_cursor() {
  local i
  for i in $(seq 1 100); do [ "$(pane '#{cursor_x},#{cursor_y}')" = "$1" ] && return 0; sleep 0.05; done
  echo "cursor at $(pane '#{cursor_x},#{cursor_y}'), not $1" >&2
  return 1
}
# saved_with SED...: ZORV.CFG is the example file with exactly these edits, each a sed
# expression (lines end in CR LF, so write \r where a line ends).
saved_with() {
  local args=() e
  for e in "$@"; do args+=(-e "$e"); done
  sed "${args[@]}" "$SRC/examples/ZORV.CFG" >"$WORK/expected.cfg"
  cmp -s "$WORK/expected.cfg" "$WORK/ZORV.CFG" && return 0
  diff <(tr -d '\r' <"$WORK/expected.cfg") <(tr -d '\r' <"$WORK/ZORV.CFG") >&2
  return 1
}
# not_shown TEXT: the pane does not show TEXT now. A check that something did not happen
# comes after a wait for the visible effect of a key sent after the one that might have
# made it happen: then the program has read that one too.
not_shown() {
  screen | grep -qF -- "$1" || return 0
  echo "--- screen showing: $1" >&2
  screen >&2
  return 1
}
# bar_on TEXT: the menu's bar is on the item TEXT: black on light grey, or reverse video where
# the terminal has no colours. wait_bar TEXT: until it is.
bar_on() { has_params "$1" 30 47 2>/dev/null || has_params "$1" 7 2>/dev/null; }
wait_bar() {
  local i
  for i in $(seq 1 100); do bar_on "$1" && return 0; sleep 0.05; done
  echo "--- the bar is not on $1: $(sgr_params "$1" | tr '\n' ' ')" >&2
  screen >&2
  return 1
}
# wait_end: until the program has ended; prints its exit code.
wait_end() {
  local i
  for i in $(seq 1 100); do
    [ -f "$WORK/exit.code" ] && { cat "$WORK/exit.code"; return 0; }
    sleep 0.05
  done
  echo "timeout"
  return 1
}
# sgr_params TEXT: the SGR parameters in force before TEXT on the pane, one per line
# (whatever form tmux writes them in: one sequence per attribute or combined).
sgr_params() {
  local line
  line=$(screen_sgr | grep -F -- "$1" | head -1)
  line=${line%%"$1"*}
  grep -o $'\e\\[[0-9;]*m' <<<"$line" | tr -d $'\e[m' | tr ';' '\n' | grep -v '^$'
}
# has_params TEXT N...: each SGR parameter N is in force before TEXT.
has_params() {
  local text=$1 p params
  shift
  params=$(sgr_params "$text")
  for p in "$@"; do grep -qx -- "$p" <<<"$params" || { echo "no SGR $p before '$text': $(tr '\n' ' ' <<<"$params")" >&2; return 1; }; done
}
# lacks_params TEXT N...: none of the SGR parameters N is in force before TEXT.
lacks_params() {
  local text=$1 p params
  shift
  params=$(sgr_params "$text")
  for p in "$@"; do ! grep -qx -- "$p" <<<"$params" || { echo "SGR $p before '$text'" >&2; return 1; }; done
}
# The terminal as the program found it: same modes, normal screen, cursor shown, no mouse,
# keypad transmit off (tmux's pane at its start).
terminal_restored() {
  cmp -s "$WORK/before.stty" "$WORK/after.stty" || { echo "terminal modes differ" >&2; return 1; }
  local flags
  flags=$(pane '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{keypad_flag} #{keypad_cursor_flag}')
  [ "$flags" = "0 1 0 0 0 0" ] || { echo "pane flags (alternate cursor mouse sgr keypad keypad-cursor): $flags" >&2; return 1; }
}
finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$(basename "$0"): $FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "$(basename "$0"): passed"
  exit 0
}
