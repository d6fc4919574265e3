#!/usr/bin/env bash
# A stop with no shell to resume it. Where the program's process group is orphaned, SIGTSTP
# does not stop it, as the kernel discards a terminal's stop signals there: as the session's
# leader (a terminal's own command, xterm -e, setsid) nothing happens at all; under a shell
# without job control (sh -c, or a shell that has gone) the terminal is restored, the stop
# discarded, and the program sets itself up again. Either way it goes on, and SIGTERM still
# ends it, the terminal restored. (A stop under a job-control shell: terminal_ends.sh.)
. "$2/tests/e2e/lib/harness.bash" "$@"

# state PID: the process's state letter (T when stopped).
state() { ps -o stat= -p "$1" | cut -c1; }
# gone PID: ended (a zombie too: a container's first process may never reap it).
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(state "$1")" = Z ]; }
# not_stopped PID: not stopped, a second after the stop was sent.
not_stopped() {
  local i
  for i in $(seq 1 20); do [ "$(state "$1")" = T ] && return 1; sleep 0.05; done
  return 0
}

# Under sh -c, the harness's pane: the shell leads the session, the program is in its group.
start
wait_for "5. Exit & Save" || fail "sh -c: no main menu"
pid=$(program_pid)
kill -TSTP "$pid"
check "sh -c: SIGTSTP does not stop the program (state $(state "$pid"))" not_stopped "$pid"
check "sh -c: on its own screen again" wait_for "5. Exit & Save"
keys 3
check "sh -c: it still reads keys" wait_for "[ RIPPER SETUP ]"
keys Escape
check "sh -c: the page closes" wait_gone "[ RIPPER SETUP ]"
kill -TERM "$pid"
code=$(wait_end)
check "sh -c: SIGTERM ends it after the stop (exit code $code)" test "$code" = 143
check "sh -c: terminal restored" terminal_restored

# As the session's leader: the pane's own process, no shell at all; the pane stays once the
# program has ended, to be looked at.
stop_server
tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$WORK" \
  "exec env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= '$ZORV'"
tmux -L "$SOCKET" set -g remain-on-exit on >/dev/null
tmux -L "$SOCKET" set -g escape-time 0 >/dev/null
wait_for "5. Exit & Save" || fail "session leader: no main menu"
pid=$(pane '#{pane_pid}')
check "session leader: the pane's own process is the program" test "$(ps -o comm= -p "$pid")" = "$(basename "$ZORV")"
kill -TSTP "$pid"
check "session leader: SIGTSTP does not stop the program (state $(state "$pid"))" not_stopped "$pid"
check "session leader: the screen stays" test "$(pane '#{alternate_on}')" = 1
keys 1
check "session leader: it still reads keys" wait_for "[ START-UP ]"
kill -TERM "$pid"
for i in $(seq 1 100); do gone "$pid" && break; sleep 0.05; done
check "session leader: SIGTERM ends it after the stop" gone "$pid"
# (A dead pane's cursor is tmux's own: not looked at.)
check "session leader: the terminal's modes put back ($(pane '#{alternate_on} #{mouse_any_flag} #{keypad_flag}'))" \
  test "$(pane '#{alternate_on} #{mouse_any_flag} #{keypad_flag}')" = "0 0 0"
finish
