#!/usr/bin/env python3
"""Runs a command as a job-control shell runs one: in a process group of its own, made the
terminal's foreground group, this process waiting for it in the same session through its stops
until it ends; then gives the terminal back and exits with the command's status (128 + the
signal that ended it). A stop of the command is then a stop a shell could resume: its process
group is not orphaned.

    as_job.py PROGRAM [ARGUMENTS...]"""
import os
import signal
import sys


def main():
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # this group gives the terminal away and back
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpid())  # in the foreground before the program touches the terminal
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execv(sys.argv[1], sys.argv[1:])
    try:
        os.setpgid(child, child)
    except OSError:
        pass  # the child has set it, and may already have run the program
    while True:
        _, status = os.waitpid(child, 0)  # not WUNTRACED: a stop is no end
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
    os.tcsetpgrp(0, os.getpgrp())
    return os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)


if __name__ == "__main__":
    sys.exit(main())
