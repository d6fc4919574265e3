#!/usr/bin/env bash
# The start directory removed while the program runs: leaving cannot get back there, so the
# program ends with run-time error 3, shown after the terminal is restored, and writes nothing
# anywhere else. "5" first finds the directory of the file it read gone: a box says so and the
# menu comes back, every value kept, and Escape then leaves.
. "$2/tests/e2e/lib/harness.bash" "$@"

# Like start, but in a directory of its own that the test removes; the pane's shell keeps
# its records by absolute path, since its own directory goes too.
start_in_doomed_directory() {
  stop_server
  rm -rf "$WORK/start" "$WORK/exit.code" "$WORK/before.stty" "$WORK/after.stty"
  mkdir "$WORK/start"
  cp "$WORK/ZORV.FMT" "$WORK/ZORV.CFG" "$WORK/start/"
  tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$WORK/start" \
    "ulimit -c 0; stty -g > '$WORK/before.stty'; \
     env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= '$ZORV'; \
     echo \$? > '$WORK/exit.code.new'; stty -g > '$WORK/after.stty'; \
     mv '$WORK/exit.code.new' '$WORK/exit.code'; exec sleep 600"
  tmux -L "$SOCKET" set -g escape-time 0 >/dev/null
}

for key in Escape 5; do
  start_in_doomed_directory
  wait_for "5. Exit & Save" || { fail "$key: no main menu"; continue; }
  rm -rf "$WORK/start"
  keys "$key"
  if [ "$key" = 5 ]; then
    check "5: the box says why" wait_for "ZORV.CFG changed on disk: not saved"
    keys x
    check "5: the menu comes back" wait_gone "ZORV.CFG changed on disk: not saved"
    keys Escape
  fi
  code=$(wait_end)
  check "$key: exit code 3 (got $code)" test "$code" = 3
  check "$key: terminal restored" terminal_restored
  check "$key: the error is visible" wait_for "Runtime error 3"
  check "$key: nothing written elsewhere" \
    test "$(cd "$WORK" && ls | tr '\n' ' ')" = "ZORV.CFG ZORV.FMT after.stty before.stty exit.code "
done
finish
