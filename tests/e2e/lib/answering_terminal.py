#!/usr/bin/env python3
"""A terminal at the other end of a pseudo-terminal that answers the program's queries at
start as a real one would, then ends the program in one way; writes everything the program
sent to standard output.

    answering_terminal.py PROGRAM ANSWERS END

ANSWERS: xterm (every mode reported, as a user may have set xterm up, and the cursor
positions the repeat probe asks for), attributes (only the
device attributes, as tmux 3.3 does), silent (nothing); late (xterm's replies half a second
after the queries, once the first frame is drawn), after-end (xterm's replies only after the
key or signal that ends the program). With LEFTOVER=FILE in the environment the program runs
under a shell that, after it, writes to FILE what the terminal still has for it: what would
appear at the prompt (the shell says when it reads, and the terminal, once it has sent every
reply, ends what it sent with a byte of its own, so that nothing is waited for). END: escape, save, TERM, HUP, TSTP
(the program is stopped, and killed once its restore has come), resume (stopped, the user
switches metaSendsEscape off meanwhile, continued, then Escape; for these two the program runs
as a job, as_job.py, so that its stop is one a shell could resume), stall (another program
makes the terminal non-blocking; the terminal stops reading while the program redraws over
and over, and Escape comes before it reads again)."""
import fcntl
import os
import pty
import signal
import struct
import sys
import termios
import time

from pty_read import read_ready

TIOCGPTN = 0x80045430  # the number of the pseudo-terminal's other end
LEFTOVER_READING = b"<<reading what is left>>"
LEFTOVER_END = b"\x01"
XTERM = (b"\x1b[?1;2$y\x1b[?12;1$y\x1b[?25;1$y\x1b[?66;2$y\x1b[?1000;2$y"
         b"\x1b[?1002;2$y\x1b[?1003;2$y\x1b[?1006;2$y\x1b[?1036;1$y\x1b[?2004;1$y"
         b"\x1bP1$r3 q\x1b\\")
# The position reports that answer the repeat probe (a blank and a line character, each
# repeated three times from column 1 of rows 2 and 3), as xterm moves the cursor.
XTERM += b"\x1b[2;5R\x1b[3;5R"
XTERM_AFTER_STOP = XTERM.replace(b"\x1b[?1036;1$y", b"\x1b[?1036;2$y")
ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"


def main():
    program, answers, end = sys.argv[1], sys.argv[2], sys.argv[3]
    pid, fd = pty.fork()
    if pid == 0:
        if end == "stall" and os.fork() == 0:
            # Another program on the same terminal, after the start: non-blocking mode on
            # the open file description the program shares.
            time.sleep(0.5)
            os.set_blocking(0, False)
            os._exit(0)
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="")
        leftover = os.environ.get("LEFTOVER")
        if leftover:
            os.execv("/bin/bash", ["bash", "-c", '"$0"; stty raw -echo; printf "%s" "$2"; '
                                   'IFS= read -r -d "$3" left; printf "%s" "$left" > "$1"',
                                   program, leftover, LEFTOVER_READING.decode(),
                                   LEFTOVER_END.decode()])
        if end in ("TSTP", "resume"):
            as_job = os.path.join(os.path.dirname(os.path.abspath(__file__)), "as_job.py")
            os.execv(sys.executable, [sys.executable, as_job, program])
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    other_end = "/dev/pts/%d" % struct.unpack("I", fcntl.ioctl(fd, TIOCGPTN, b"\0" * 4))[0]
    out = bytearray()
    answered = 0  # queries answered so far
    held = []     # replies waiting for their time (late), or for the end (after-end)
    ended = [0.0]
    shell_read = {"asked": False, "answered": False}

    def send_held():
        # After the end, the replies come a while after the program's last screen (as over a
        # far link), when a program that did not wait for them has already ended.
        while held and (answers == "late" and held[0][0] <= time.monotonic() or
                        answers == "after-end" and ended[0] and
                        time.monotonic() >= ended[0] + 0.3):
            os.write(fd, held.pop(0)[1])
        # The shell after the program reads what is left: once every reply has gone out, the
        # byte that ends what the terminal sent.
        if shell_read["asked"] and not held and not shell_read["answered"]:
            shell_read["answered"] = True
            os.write(fd, LEFTOVER_END)

    def unread():
        """The bytes sent that the program has not read yet."""
        try:
            other = os.open(other_end, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return 0
        try:
            return struct.unpack("i", fcntl.ioctl(other, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(other)

    def settle(seconds=3):
        """Until every reply due has been sent and read by the program."""
        limit = time.monotonic() + seconds
        while time.monotonic() < limit:
            pump(0.01)
            due = held and (answers == "late" or answers == "after-end" and ended[0])
            if not due and unread() == 0:
                return

    def program_pid():
        """The program: the child of the terminal, or its child under a shell or as a job."""
        if end not in ("TSTP", "resume") and not os.environ.get("LEFTOVER"):
            return pid
        for _ in range(100):
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = f.read().split()
            if children:
                return int(children[0])
            time.sleep(0.01)
        return pid

    def stopped():
        """Whether the program has stopped (its restore is then written whole)."""
        try:
            with open("/proc/%d/stat" % program_pid()) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "T"
        except OSError:
            return False

    def pump(seconds, until=None, since=0):
        nonlocal answered
        limit = time.monotonic() + seconds
        while time.monotonic() < limit:
            send_held()
            data = read_ready(fd, 0.05)
            if data is None:
                return False
            if not data:
                continue
            out.extend(data)
            if not shell_read["asked"] and LEFTOVER_READING in out:
                shell_read["asked"] = True
                send_held()
            if out.count(b"\x1b[c") > answered:
                answered += 1
                if answers == "xterm":
                    os.write(fd, (XTERM if answered == 1 else XTERM_AFTER_STOP) + ATTRIBUTES)
                elif answers in ("late", "after-end"):
                    held.append((time.monotonic() + 0.5, XTERM + ATTRIBUTES))
                elif answers == "attributes":
                    os.write(fd, ATTRIBUTES)
            if until is not None and until in out[since:]:
                return True
        return until is None

    def pump_until_stopped(seconds=3):
        limit = time.monotonic() + seconds
        while time.monotonic() < limit and not stopped():
            pump(0.01)
        pump(0.01)  # what it wrote before it stopped

    if not pump(5, b"Exit & Save"):
        sys.stderr.write("no main menu\n")
        os.kill(program_pid(), signal.SIGKILL)
        sys.stdout.buffer.write(out)
        return 1
    settle()
    ended[0] = time.monotonic()  # what comes from here on comes after the end began
    if end == "escape":
        os.write(fd, b"\x1b")
        time.sleep(0.1)
    elif end == "save":
        os.write(fd, b"5")
    elif end == "TSTP":
        os.kill(program_pid(), signal.SIGTSTP)
        pump_until_stopped()
        os.kill(program_pid(), signal.SIGKILL)
    elif end == "resume":
        os.kill(program_pid(), signal.SIGTSTP)
        pump_until_stopped()
        mark = len(out)
        os.kill(program_pid(), signal.SIGCONT)
        if not pump(3, b"Exit & Save", mark):
            sys.stderr.write("no main menu after the stop\n")
        settle()
        os.write(fd, b"\x1b")
    elif end == "stall":
        pump(0.6)
        for _ in range(60):  # whole redraws, far more than the terminal's buffer holds
            os.kill(pid, signal.SIGWINCH)
            time.sleep(0.005)
        os.write(fd, b"\x1b")
        time.sleep(0.5)
    else:
        os.kill(program_pid(), getattr(signal, "SIG" + end))
        time.sleep(0.1)
    send_held()
    pump(5)  # until the program, and the shell after it, have closed the terminal
    os.waitpid(pid, 0)
    sys.stdout.buffer.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
