# Shared by the page scripts: runs the built program in a private tmux server on a scratch
# copy of the example files, sends keys, waits for screen text, and compares the saved file.
# Usage in a script: . lib/pages.bash "$@"  (arguments: path to zorvcfg, source directory)

set -euo pipefail

program=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
socket="$work/tmux.socket"
session=pages

finish() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux -S "$socket" capture-pane -p -t "$session" 2>/dev/null >&2 || true
  exit 1
}

# Starts the program in an 80x25 pane, in the scratch directory, and waits for the menu.
start_program() {
  cp "$source_dir/examples/ZORV.FMT" "$source_dir/examples/ZORV.CFG" "$work/"
  cp "$work/ZORV.CFG" "$work/original.cfg"
  tmux -S "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
    "cd '$work' && '$program'; echo \$? > '$work/exit-code'; sleep 60"
  tmux -S "$socket" set-option -g escape-time 0
  wait_for_text "5. Exit & Save"
}

screen_text() { tmux -S "$socket" capture-pane -p -t "$session"; }

# Waits (up to about ten seconds) until the screen shows the text.
wait_for_text() {
  local i
  for ((i = 0; i < 100; i++)); do
    if screen_text | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the screen never showed: $1"
}

# Waits until the screen row (1-based) shows the text.
wait_for_row_text() {
  local row=$1 text=$2 i
  for ((i = 0; i < 100; i++)); do
    if screen_text | sed -n "${row}p" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail "row $row never showed: $text"
}

# Sends keys as tmux names them (Enter, Escape, C-j, C-y, Down, ...) or literal text with -l.
# The keyboard buffer holds 15 keys, so the scripts type short texts and wait for them to show
# before sending more.
keys() { tmux -S "$socket" send-keys -t "$session" "$@"; }
type_text() { tmux -S "$socket" send-keys -t "$session" -l -- "$1"; }

# Saves with 5 and waits for the program to end with exit code 0.
save_and_exit() {
  keys 5
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -f "$work/exit-code" ]] && break
    sleep 0.1
  done
  [[ -f "$work/exit-code" ]] || fail "the program did not end after 5"
  [[ "$(cat "$work/exit-code")" == 0 ]] || fail "exit code $(cat "$work/exit-code")"
}

# The saved file must be the original with exactly the given edits: each argument is a sed
# expression applied to the original (lines end in CR LF, so write \r where a line ends).
expect_saved_with() {
  local expected="$work/expected.cfg" args=() e
  for e in "$@"; do args+=(-e "$e"); done
  sed "${args[@]}" "$work/original.cfg" > "$expected"
  if ! cmp -s "$expected" "$work/ZORV.CFG"; then
    diff <(tr -d '\r' < "$expected") <(tr -d '\r' < "$work/ZORV.CFG") >&2 || true
    fail "the saved ZORV.CFG differs from the expected edits"
  fi
}

# Waits until the screen no longer shows the text (a page has closed).
wait_for_no_text() {
  local i
  for ((i = 0; i < 100; i++)); do
    if ! screen_text | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the screen still shows: $1"
}
