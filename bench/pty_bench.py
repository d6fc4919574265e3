#!/usr/bin/env python3
"""Runs ZORV Configure, dialog and whiptail in an 80x25 pseudo-terminal and measures what a
user's terminal sees: time to the first complete frame, bytes per keystroke, cost while
idle and while the screen saver runs, time from Escape to the end of the process, and peak
resident memory. Prints minimum, median and maximum over several runs (after a warm-up)
with dialog's and whiptail's figures beside ours and the ratios ours/theirs.

Times are taken with a monotonic clock in this process: "first frame" runs from just
before the spawn (vfork and exec) of the program to the last byte of the first burst of output;
"time to last byte" runs from the write of the key to the last byte of the burst it
caused. A burst ends when the program has sent nothing for a quiet interval. CPU time and
wake-ups come from /proc/<pid>/task/*/schedstat and the voluntary context switches in
/proc/<pid>/task/*/status (each wake-up from a blocking wait is one voluntary switch);
peak memory is VmHWM from /proc/<pid>/status.
"""

import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_model import Screen, minimal_update_bytes  # noqa: E402

COLUMNS, ROWS = 80, 25
QUIET_FRAME = 0.30   # s of silence that ends the first frame
QUIET_KEY = 0.15     # s of silence that ends the answer to a key
NO_ANSWER = 0.60     # s without any byte: the key drew nothing


def now():
    return time.monotonic()


class Session:
    """One program in its own pseudo-terminal, with a model of the screen it draws on."""

    def __init__(self, argv, cwd, env, answers='xterm', delay=0.0, baud=None, markers=()):
        self.screen = Screen(COLUMNS, ROWS)
        self.bytes_total = 0
        self.exited = False
        self.exit_time = None
        self.status = None
        # The terminal at the other end: it answers as xterm does ('xterm'), after `delay`
        # seconds (a far link), or not at all ('silent'); with `baud` it takes no more than a
        # serial line of that speed carries (10 bits a byte).
        self.answers = answers
        self.delay = delay
        self.baud = baud
        self.due_replies = []  # (time, bytes) not yet sent
        self.markers = list(markers)
        self.complete_time = None  # when every marker first showed on the screen
        self.log = []
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', ROWS, COLUMNS, 0, 0))
        # posix_spawn (vfork and exec) rather than fork: the time of a fork of this
        # interpreter would be counted in every program's start. The child starts a new
        # session and opens the terminal, which makes it its controlling terminal.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.start_time = now()
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
        os.close(slave)
        self.pid = pid
        self.master = master
        self.pidfd = os.pidfd_open(pid)
        os.set_blocking(master, False)

    # ---- output ------------------------------------------------------------------------
    def _pump(self, timeout):
        """Waits up to timeout for output or the end of the process; returns the bytes
        read (b'' when none) and the time they were read."""
        self._send_due_replies()
        limit = 1 << 16
        read_wait = 0.0
        if self.baud and self.master is not None:
            limit = int((now() - self.start_time) * self.baud / 10) - self.bytes_total
            if limit <= 0:
                read_wait = (1 - limit) * 10.0 / self.baud
        wanted = [self.master] if self.master is not None and read_wait == 0 else []
        if not self.exited:
            wanted.append(self.pidfd)
        if self.due_replies:
            timeout = min(timeout, max(0.0, self.due_replies[0][0] - now()))
        if read_wait:
            timeout = min(timeout, read_wait)
        if not wanted:
            time.sleep(max(0.0, timeout))
            return b'', now()
        ready, _, _ = select.select(wanted, [], [], max(0.0, timeout))
        stamp = now()
        data = b''
        if self.master is not None and self.master in ready:
            try:
                data = os.read(self.master, max(1, limit))
            except OSError:
                data = b''
            if not data:
                os.close(self.master)
                self.master = None
            else:
                self.bytes_total += len(data)
                self.log.append(data)
                self.screen.feed(data)
                if self.markers and self.complete_time is None and \
                        all(m in self.screen.all_text() for m in self.markers):
                    self.complete_time = stamp
                if self.screen.replies:
                    if self.answers != 'silent':
                        self.due_replies.append((stamp + self.delay, bytes(self.screen.replies)))
                    self.screen.replies.clear()
                    self._send_due_replies()
        if self.pidfd in ready and not self.exited:
            self.exited = True
            self.exit_time = stamp
        return data, stamp

    def _send_due_replies(self):
        while self.due_replies and self.due_replies[0][0] <= now() and self.master is not None:
            reply = self.due_replies.pop(0)[1]
            try:
                os.write(self.master, reply)
            except OSError:
                self.due_replies.clear()
                break
            if b'R' in reply:  # a cursor position report: the repeat probe is answered
                self.screen.repeat_shown = True

    def wait_complete(self, limit):
        """Reads until every marker shows (at most `limit` seconds); returns seconds from the
        spawn to the read that completed the screen, or None."""
        end = now() + limit
        while self.complete_time is None and self.master is not None and now() < end:
            self._pump(end - now())
        return (self.complete_time - self.start_time) if self.complete_time else None

    def burst(self, since, quiet, no_answer=NO_ANSWER):
        """Reads the burst of output that follows `since`: returns (bytes, time of the last
        byte or None). The burst ends after `quiet` seconds without output, or when nothing
        came within `no_answer` seconds."""
        count = 0
        last = None
        while True:
            reference = last if last is not None else since
            limit = quiet if last is not None else no_answer
            remaining = reference + limit - now()
            if remaining <= 0 or (self.master is None):
                break
            data, stamp = self._pump(remaining)
            if data:
                count += len(data)
                last = stamp
        return count, last

    def drain_for(self, seconds):
        """Reads everything for `seconds`; returns the bytes read."""
        end = now() + seconds
        count = 0
        while self.master is not None:
            remaining = end - now()
            if remaining <= 0:
                break
            data, _ = self._pump(remaining)
            count += len(data)
        return count

    # ---- input -------------------------------------------------------------------------
    def send(self, data):
        stamp = now()
        os.write(self.master, data)
        return stamp

    def key(self, name):
        """The bytes xterm sends for a key in the keyboard mode the program set."""
        app = self.screen.application_cursor
        table = {
            'up': b'\x1bOA' if app else b'\x1b[A',
            'down': b'\x1bOB' if app else b'\x1b[B',
            'home': b'\x1bOH' if app else b'\x1b[H',
            'end': b'\x1bOF' if app else b'\x1b[F',
            'ins': b'\x1b[2~',
            'esc': b'\x1b',
            'enter': b'\r',
        }
        return table[name]

    def press(self, name_or_bytes, quiet=QUIET_KEY, no_answer=NO_ANSWER):
        """Sends one key and measures its answer: bytes, seconds to the last byte, the cells
        it changed and what a direct updater needs for them."""
        data = self.key(name_or_bytes) if isinstance(name_or_bytes, str) else name_or_bytes
        before = self.screen.snapshot()
        clears = self.screen.full_clears
        written = self.screen.cells_written
        repeats, erases = self.screen.repeats, self.screen.coloured_erases
        unshown = self.screen.unshown_repeats
        cursor = (self.screen.x, self.screen.y, self.screen.cursor_visible)
        sent = self.send(data)
        count, last = self.burst(sent, quiet, no_answer)
        after = self.screen.snapshot()
        moved = cursor != (self.screen.x, self.screen.y, self.screen.cursor_visible)
        return {
            'bytes': count,
            'seconds': (last - sent) if last is not None else None,
            'cells': len(Screen.changed_cells(before, after)),
            'written': self.screen.cells_written - written,
            'need': minimal_update_bytes(before, after, moved and self.screen.cursor_visible),
            'full_clear': self.screen.full_clears != clears,
            'repeats': self.screen.repeats - repeats,
            'unshown_repeats': self.screen.unshown_repeats - unshown,
            'coloured_erases': self.screen.coloured_erases - erases,
        }

    # ---- process figures ---------------------------------------------------------------
    def _tasks(self):
        try:
            return os.listdir('/proc/%d/task' % self.pid)
        except OSError:
            return []

    def figures(self):
        """CPU nanoseconds, voluntary and involuntary context switches, summed over the
        process's threads."""
        cpu = vol = invol = 0
        for task in self._tasks():
            base = '/proc/%d/task/%s/' % (self.pid, task)
            try:
                with open(base + 'schedstat') as f:
                    cpu += int(f.read().split()[0])
                with open(base + 'status') as f:
                    for line in f:
                        if line.startswith('voluntary_ctxt_switches'):
                            vol += int(line.split()[1])
                        elif line.startswith('nonvoluntary_ctxt_switches'):
                            invol += int(line.split()[1])
            except OSError:
                pass
        return cpu, vol, invol

    def peak_rss_kib(self):
        return proc_field(self.pid, 'status', 'VmHWM')

    def anonymous_kib(self):
        """What the process itself has allocated: its anonymous memory (heap, stacks, the
        written pages of its libraries' data), from smaps_rollup."""
        return proc_field(self.pid, 'smaps_rollup', 'Anonymous')

    def idle(self, seconds):
        """Leaves the program alone for `seconds` and measures what it costs."""
        cpu0, vol0, invol0 = self.figures()
        start = now()
        count = self.drain_for(seconds)
        elapsed = now() - start
        cpu1, vol1, invol1 = self.figures()
        return {
            'cpu_percent': 100.0 * (cpu1 - cpu0) / 1e9 / elapsed,
            'wakeups_per_s': (vol1 - vol0) / elapsed,
            'preempted': invol1 - invol0,
            'bytes_per_s': count / elapsed,
            'bytes': count,
        }

    def quit(self, data, limit=5.0):
        """Sends `data` and waits for the end of the process: seconds from the write to the
        end (None when it did not end within limit)."""
        sent = self.send(data)
        end = sent + limit
        while not self.exited and now() < end:
            self._pump(end - now())
        seconds = (self.exit_time - sent) if self.exited else None
        self.close()
        return seconds

    def close(self):
        if not self.exited:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _, self.status = os.waitpid(self.pid, 0)
        self.exited = True
        while self.master is not None:
            self._pump(0)
        os.close(self.pidfd)


def proc_field(pid, name, key):
    """A kB figure of /proc/PID/NAME (status, smaps_rollup), or None."""
    try:
        with open('/proc/%d/%s' % (pid, name)) as f:
            for line in f:
                if line.startswith(key + ':'):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def first_frame(session, markers):
    """The first burst of output: its bytes, and the time from the spawn to the read that
    made the screen complete (every marker shown; the burst's last byte if it never was);
    whether it used the repeat or an erase in a background colour."""
    session.markers = list(markers)
    count, last = session.burst(session.start_time, QUIET_FRAME, no_answer=5.0)
    text = session.screen.all_text()
    shown = session.complete_time if session.complete_time is not None else last
    return {
        'bytes': count,
        'seconds': (shown - session.start_time) if shown is not None else None,
        'complete': all(m in text for m in markers),
        'repeats': session.screen.repeats,
        'unshown_repeats': session.screen.unshown_repeats,
        'coloured_erases': session.screen.coloured_erases,
    }


# ---- the workloads -------------------------------------------------------------------------
MENU_ITEMS = ['Start-up', 'Player Configuration', 'Ripper Setup', 'Archivers', 'Exit & Save']


def environment():
    env = {k: v for k, v in os.environ.items() if k in ('PATH', 'HOME', 'USER', 'LOGNAME')}
    env.update({'TERM': 'xterm-256color', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8'})
    return env


def run_ours(program, examples, idle_seconds, measure_idle, answers='xterm'):
    """The key script: the first frame, menu moves, typing on the Start-up page, each page
    opened and closed, then (with measure_idle) the idle menu and the screen saver, and the
    end by Escape. `answers`: the terminal answers as xterm does (and so shows that it
    repeats), or 'silent' (answers nothing)."""
    scratch = tempfile.mkdtemp(prefix='zorv-bench-')
    for name in ('ZORV.FMT', 'ZORV.CFG'):
        shutil.copy(os.path.join(examples, name), scratch)
    env = environment()
    env['PATH'] = '/usr/bin:/bin'
    result = {'menu_move': [], 'type_char': [], 'open_page': [], 'close_page': []}
    s = Session([program], scratch, env, answers=answers)
    try:
        result['first_frame'] = first_frame(s, ['ZORV Configure', 'Exit & Save'])
        for _ in range(4):
            result['menu_move'].append(s.press('down'))
        for _ in range(4):
            result['menu_move'].append(s.press('up'))
        for digit in b'1234':
            result['open_page'].append(s.press(bytes([digit])))
            if digit == ord('1'):
                # The TEMP field: overwrite over the text and past it, then insert at its
                # start, so that the rest of the text moves right.
                for ch in b'ABCDEFGH':
                    result['type_char'].append(s.press(bytes([ch])))
                s.press('ins')
                s.press('home')
                for ch in b'WXYZ':
                    result['type_char'].append(s.press(bytes([ch])))
                s.press('ins')
            result['close_page'].append(s.press('esc'))
        if measure_idle:
            s.drain_for(1.0)  # steady state
            result['idle'] = s.idle(idle_seconds)
            s.send(b'\x13')    # Ctrl-S: the screen saver now
            s.drain_for(0.5)
            result['saver'] = s.idle(idle_seconds)
            result['saver_tick'] = clock_ticks(s, 6)
            saver_screen = s.screen.all_text()
            result['saver_shown'] = 'ZORV ScreenSaver' in saver_screen
            s.press(b' ', quiet=0.3)  # a key ends the saver; the menu comes back
            result['after_saver_ok'] = 'Exit & Save' in s.screen.all_text()
        result['peak_rss_kib'] = s.peak_rss_kib()
        result['anonymous_kib'] = s.anonymous_kib()
        before_end = s.bytes_total
        mark = len(s.log)
        result['escape_exit'] = s.quit(b'\x1b')
        result['teardown'] = s.bytes_total - before_end
        result['teardown_repeated_modes'] = repeated_modes(b''.join(s.log[mark:]))
        result['exit_status'] = s.status
        with open(os.path.join(scratch, 'ZORV.CFG'), 'rb') as f, \
                open(os.path.join(examples, 'ZORV.CFG'), 'rb') as g:
            result['file_untouched'] = f.read() == g.read()
    finally:
        if not s.exited:
            s.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return result


def clock_text(screen):
    """The saver's clock as the screen shows it, and where the banner is; (None, None) when
    no banner shows."""
    for row in range(screen.rows):
        line = screen.text(row)
        at = line.find('ZORV ScreenSaver')
        if at >= 0:
            return line[at + 19:at + 29], (row, at)
    return None, None


def clock_ticks(s, count):
    """The bursts of the screen saver's clock: each second's burst in which the banner stays
    put, as {'bytes', 'changed': what of the clock changed: 'second', 'ten seconds',
    'minute' or 'hour'}."""
    ticks = []
    before, place = clock_text(s.screen)
    for _ in range(count):
        n, _ = s.burst(now(), 0.2, no_answer=1.2)
        after, where = clock_text(s.screen)
        if n and before and after and where == place and after != before:
            # 12-hour clock 'hh:mm:ssam': hours 0-1, minutes 3-4, seconds 6-7
            changed = [i for i in range(10) if before[i] != after[i]]
            kind = ('hour' if changed[0] < 2 else 'minute' if changed[0] < 5 else
                    'ten seconds' if changed[0] == 6 else 'second')
            ticks.append({'bytes': n, 'changed': kind})
        before, place = after, where
    return ticks


FAKETIME = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1'


def run_saver_clock(program, examples, start):
    """The screen saver's clock ticks from a given time of day on (libfaketime: the clock
    starts there and runs on), the saver started at once: at 12:59:57 its ticks are two of
    the seconds, then 1:00:00pm, where minutes and hours change, then a banner move."""
    if not os.path.exists(FAKETIME):
        return None
    scratch = tempfile.mkdtemp(prefix='zorv-bench-')
    for name in ('ZORV.FMT', 'ZORV.CFG'):
        shutil.copy(os.path.join(examples, name), scratch)
    env = environment()
    env.update({'PATH': '/usr/bin:/bin', 'LD_PRELOAD': FAKETIME, 'FAKETIME': '@2026-01-01 ' + start,
                'FAKETIME_DONT_FAKE_MONOTONIC': '1'})
    s = Session([program], scratch, env)
    try:
        first_frame(s, ['ZORV Configure', 'Exit & Save'])
        s.send(b'\x13')
        s.burst(now(), 0.1, no_answer=1.0)
        return clock_ticks(s, 5)
    finally:
        if not s.exited:
            s.press(b' ', quiet=0.3)
            s.quit(b'\x1b')
        shutil.rmtree(scratch, ignore_errors=True)


def repeated_modes(data):
    """The private modes that the bytes set or reset more than once."""
    import re
    seen = {}
    for m in re.finditer(rb'\x1b\[\?([0-9;]+)[hl]', data):
        for mode in m.group(1).split(b';'):
            seen[mode] = seen.get(mode, 0) + 1
    return sorted(int(k) for k, v in seen.items() if v > 1)


# ---- first frames on other terminals, instructions, kconfig-mconf --------------------------
HERE = os.path.dirname(os.path.abspath(__file__))
KCONFIG = os.path.join(HERE, 'kconfig', 'Kconfig')
MARKERS = {'ours': ['Exit & Save', '\u2518'], 'dialog': ['Exit & Save', 'Cancel'],
           'whiptail': ['Exit & Save', 'Cancel'], 'mconf': ['Archivers', 'Load']}
QUIT = {'ours': b'\x1b', 'dialog': b'\x1b', 'whiptail': b'\x1b', 'mconf': b'\x1b\x1b'}


def prepare(kind, program, examples):
    """argv, working directory and environment of a program's run, and what to remove."""
    env = environment()
    scratch = tempfile.mkdtemp(prefix='zorv-bench-')
    if kind == 'ours':
        for name in ('ZORV.FMT', 'ZORV.CFG'):
            shutil.copy(os.path.join(examples, name), scratch)
        env['PATH'] = '/usr/bin:/bin'
        return [program], scratch, env
    if kind == 'mconf':
        env['KCONFIG_CONFIG'] = os.path.join(scratch, '.config')
        import subprocess
        subprocess.run([shutil.which('kconfig-conf'), '--olddefconfig', KCONFIG], cwd=scratch,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return [shutil.which('kconfig-mconf'), KCONFIG], scratch, env
    return menu_argv(kind), scratch, env


def run_terminal_kind(kind, program, examples, answers, delay, baud=None):
    """The first frame on a terminal that answers late, or not at all, or over a slow line,
    and the end right after it."""
    argv, cwd, env = prepare(kind, program, examples)
    s = Session(argv, cwd, env, answers=answers, delay=delay, baud=baud, markers=MARKERS[kind])
    try:
        seconds = s.wait_complete(60.0 if baud else 10.0)
        out = {'ms': seconds * 1e3 if seconds is not None else None, 'bytes': s.bytes_total}
        s.drain_for(0.05)
        out['exit_ms'] = (s.quit(QUIT[kind]) or 0) * 1e3 if kind == 'ours' else None
    finally:
        if not s.exited:
            s.close()
        shutil.rmtree(cwd, ignore_errors=True)
    return out


def instructions_to_first_frame(kind, program, examples):
    """User-space instructions from the first instruction of the dynamic loader to the
    complete first frame, counted by callgrind (deterministic on a busy machine): the
    program runs under valgrind until its screen is complete, then callgrind_control dumps
    the count."""
    import glob
    import subprocess
    valgrind, control = shutil.which('valgrind'), shutil.which('callgrind_control')
    if not valgrind or not control:
        return None
    argv, cwd, env = prepare(kind, program, examples)
    out = os.path.join(cwd, 'callgrind.out')
    s = Session([valgrind, '--tool=callgrind', '--callgrind-out-file=' + out] + argv, cwd, env,
                markers=MARKERS[kind])
    count = None
    try:
        if s.wait_complete(60.0) is not None:
            s.drain_for(0.5)
            subprocess.run([control, '-d', str(s.pid)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            end = now() + 30
            while now() < end and count is None:
                for name in glob.glob(out + '.1'):
                    with open(name) as f:
                        for line in f:
                            if line.startswith('totals:'):
                                count = int(line.split()[1])
                s.drain_for(0.1)
        s.quit(QUIT[kind], limit=20)
    finally:
        if not s.exited:
            s.close()
        shutil.rmtree(cwd, ignore_errors=True)
    return count


def run_mconf(program, examples, idle_seconds, measure_idle):
    argv, cwd, env = prepare('mconf', program, examples)
    result = {'menu_move': [], 'open_page': [], 'close_page': []}
    s = Session(argv, cwd, env)
    try:
        result['first_frame'] = first_frame(s, MARKERS['mconf'])
        for _ in range(3):
            result['menu_move'].append(s.press('down'))
        for _ in range(3):
            result['menu_move'].append(s.press('up'))
        for item in range(4):
            result['open_page'].append(s.press('enter'))
            result['close_page'].append(s.press(b'\x1b\x1b'))
            if item < 3:
                s.press('down')
        if measure_idle:
            s.drain_for(1.0)
            result['idle'] = s.idle(idle_seconds)
        result['peak_rss_kib'] = s.peak_rss_kib()
        result['anonymous_kib'] = s.anonymous_kib()
        result['escape_exit'] = s.quit(QUIT['mconf'])
    finally:
        if not s.exited:
            s.close()
        shutil.rmtree(cwd, ignore_errors=True)
    return result


def menu_argv(tool):
    argv = [shutil.which(tool), '--title', 'ZORV Configure', '--menu', 'Choose an item',
            '15', '50', '5']
    for i, item in enumerate(MENU_ITEMS, 1):
        argv += [str(i), item]
    return argv


def form_argv():
    argv = [shutil.which('dialog'), '--title', 'Player', '--form', 'Edit the fields',
            '20', '70', '8']
    for i in range(1, 9):
        argv += ['Field %d:' % i, str(i), '1', '', str(i), '12', '40', '60']
    return argv


def inputbox_argv(tool):
    return [shutil.which(tool), '--title', 'Start-up', '--inputbox', 'TEMP', '10', '50',
            'C:\\TEMP']


def run_theirs(tool, idle_seconds, measure_idle):
    env = environment()
    cwd = tempfile.gettempdir()
    result = {'menu_move': [], 'type_form': [], 'type_inputbox': []}
    peaks, anonymous = [], []

    s = Session(menu_argv(tool), cwd, env)
    try:
        result['first_frame'] = first_frame(s, MENU_ITEMS)
        for _ in range(4):
            result['menu_move'].append(s.press('down'))
        for _ in range(4):
            result['menu_move'].append(s.press('up'))
        if measure_idle:
            s.drain_for(1.0)
            result['idle'] = s.idle(idle_seconds)
        peaks.append(s.peak_rss_kib())
        anonymous.append(s.anonymous_kib())
        result['escape_exit'] = s.quit(b'\x1b')
    finally:
        if not s.exited:
            s.close()

    def type_into(argv, marker, figure):
        # Eight letters typed into a field, each press measured; the memory after them.
        s = Session(argv, cwd, env)
        try:
            first_frame(s, [marker])
            for ch in b'ABCDEFGH':
                result[figure].append(s.press(bytes([ch])))
            peaks.append(s.peak_rss_kib())
            anonymous.append(s.anonymous_kib())
            s.quit(b'\x1b')
        finally:
            if not s.exited:
                s.close()

    if tool == 'dialog':
        type_into(form_argv(), 'Field 8:', 'type_form')
    type_into(inputbox_argv(tool), 'TEMP', 'type_inputbox')
    result['peak_rss_kib'] = max(p for p in peaks if p is not None)
    result['anonymous_kib'] = max(a for a in anonymous if a is not None)
    return result


# ---- figures and report --------------------------------------------------------------------
def stats(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {'min': min(values), 'median': statistics.median(values), 'max': max(values),
            'n': len(values)}


def collect(runs, getter):
    out = []
    for r in runs:
        v = getter(r)
        if isinstance(v, list):
            out.extend(v)
        elif v is not None:
            out.append(v)
    return stats(out)


TERMINAL_KINDS = [
    # (key, label, answers, delay in s, baud)
    ('silent', 'a terminal that answers no query', 'silent', 0.0, None),
    ('late200', 'a terminal that answers after 200 ms', 'xterm', 0.2, None),
    ('late1000', 'a terminal that answers after 1,000 ms', 'xterm', 1.0, None),
    ('baud9600', 'a 9,600-baud line', 'xterm', 0.0, 9600),
]


# ---- the floors and perf's instruction counts ----------------------------------------------
def run_floor(floor, libraries):
    """An empty program of its language with ncursesw loaded (bench/floor.c, built by
    bench/run.sh): its memory while it waits on the terminal, whether the libraries named
    are really mapped (a linker's --as-needed would drop them), and perf's count of its
    user-space instructions from start to end."""
    s = Session([floor, 'wait'], tempfile.gettempdir(), environment())
    try:
        s.drain_for(0.2)
        out = {'anonymous_kib': s.anonymous_kib(), 'peak_rss_kib': s.peak_rss_kib()}
        try:
            with open('/proc/%d/maps' % s.pid) as f:
                maps = f.read()
        except OSError:
            maps = ''
        out['loaded'] = all(lib in maps for lib in libraries)
    finally:
        s.close()
    out['perf_instructions'] = perf_instructions([floor], tempfile.gettempdir(), environment(),
                                                 None, None)
    return out


def perf_instructions(argv, cwd, env, markers, quit_bytes):
    """User-space instructions of a whole run under `perf stat -e instructions:u`: the
    program to its first frame (the markers shown), then the end at once by quit_bytes; a
    program without markers runs to its own end. None when perf cannot count here."""
    perf = shutil.which('perf')
    if not perf:
        return None
    fd, out = tempfile.mkstemp(prefix='zorv-perf-')
    os.close(fd)
    s = Session([perf, 'stat', '-x', ',', '-e', 'instructions:u', '-o', out, '--'] + argv,
                cwd, env, markers=markers or ())
    try:
        if markers:
            s.wait_complete(10.0)
            s.drain_for(0.05)
            s.quit(quit_bytes)
        else:
            s.quit(b'', limit=10.0)
    finally:
        if not s.exited:
            s.close()
    try:
        with open(out) as f:
            for line in f:
                fields = line.strip().split(',')
                if len(fields) > 2 and fields[2].startswith('instructions') and fields[0].isdigit():
                    return int(fields[0])
    except OSError:
        return None
    finally:
        if os.path.exists(out):
            os.remove(out)
    return None


def perf_session(kind, program, examples):
    argv, cwd, env = prepare(kind, program, examples)
    try:
        return perf_instructions(argv, cwd, env, MARKERS[kind], QUIT[kind])
    finally:
        shutil.rmtree(cwd, ignore_errors=True)


# ---- figures ---------------------------------------------------------------------------------
def repeated(press):
    return press.get('repeats', 0) > 0


def figures_of(runs, kind):
    f = {}
    if kind == 'floor':
        f['anonymous_kib'] = collect(runs, lambda r: r['anonymous_kib'])
        f['peak_rss_mib'] = collect(runs, lambda r: r['peak_rss_kib'] / 1024.0 if r['peak_rss_kib'] else None)
        f['perf_instructions'] = collect(runs, lambda r: r['perf_instructions'])
        return f
    f['first_frame_ms'] = collect(runs, lambda r: r['first_frame']['seconds'] * 1e3
                                  if r['first_frame']['seconds'] is not None else None)
    f['first_frame_bytes'] = collect(runs, lambda r: r['first_frame']['bytes'])
    f['menu_move_bytes'] = collect(runs, lambda r: [k['bytes'] for k in r['menu_move']])
    f['menu_move_ms'] = collect(runs, lambda r: [k['seconds'] * 1e3 for k in r['menu_move']
                                                 if k['seconds'] is not None])
    f['menu_move_cells'] = collect(runs, lambda r: [k['cells'] for k in r['menu_move']])
    f['menu_move_bytes_per_cell'] = collect(runs, lambda r: [k['bytes'] / k['cells']
                                                             for k in r['menu_move'] if k['cells']])
    names = {'ours': ('type_char', 'open_page', 'close_page'), 'mconf': ('open_page', 'close_page'),
             'theirs': ()}[kind]
    for name in names:
        f[name + '_bytes'] = collect(runs, lambda r, n=name: [k['bytes'] for k in r[n]])
        f[name + '_ms'] = collect(runs, lambda r, n=name: [k['seconds'] * 1e3 for k in r[n]
                                                           if k['seconds'] is not None])
        f[name + '_cells'] = collect(runs, lambda r, n=name: [k['cells'] for k in r[n]])
        f[name + '_need'] = collect(runs, lambda r, n=name: [k['need'] for k in r[n]])
        f[name + '_over_need'] = collect(
            runs, lambda r, n=name: [k['bytes'] - k['need'] for k in r[n]])
        f[name + '_written'] = collect(runs, lambda r, n=name: [k['written'] for k in r[n]])
        f[name + '_full_clears'] = sum(k['full_clear'] for r in runs for k in r[name])
    if kind == 'theirs':
        for name in ('type_form', 'type_inputbox'):
            f[name + '_bytes'] = collect(runs, lambda r, n=name: [k['bytes'] for k in r[n]])
            f[name + '_ms'] = collect(runs, lambda r, n=name: [k['seconds'] * 1e3 for k in r[n]
                                                               if k['seconds'] is not None])
    if kind == 'ours':
        f['teardown_bytes'] = collect(runs, lambda r: r.get('teardown'))
        f['saver_tick_bytes'] = collect(runs, lambda r: [t['bytes'] for t in r.get('saver_tick', [])
                                                         if t['changed'] == 'second'])
        # The clock from 12:59:57 on (libfaketime): the seconds, then minutes and hours at once.
        for change in ('second', 'hour'):
            f['clock_%s_bytes' % change] = collect(runs, lambda r, c=change: [
                t['bytes'] for t in (r.get('clock') or []) if t['changed'] == c])
    # A session: the first frame, the menu moves and (where there are pages) each page opened
    # and closed; its bytes over a 9,600-baud line (960 bytes a second).
    def session(r):
        total = r['first_frame']['bytes'] + sum(k['bytes'] for k in r['menu_move'])
        total += sum(k['bytes'] for n in ('open_page', 'close_page') for k in r.get(n, []))
        return total
    f['session_bytes'] = collect(runs, session)
    f['session_9600_s'] = collect(runs, lambda r: session(r) / 960.0)
    for phase in ('idle', 'saver'):
        if any(phase in r for r in runs):
            for key in ('cpu_percent', 'wakeups_per_s', 'bytes_per_s'):
                f['%s_%s' % (phase, key)] = collect(runs, lambda r, p=phase, k=key:
                                                    r[p][k] if p in r else None)
    f['escape_exit_ms'] = collect(runs, lambda r: r['escape_exit'] * 1e3
                                  if r['escape_exit'] is not None else None)
    f['peak_rss_mib'] = collect(runs, lambda r: r['peak_rss_kib'] / 1024.0
                                if r.get('peak_rss_kib') else None)
    f['anonymous_kib'] = collect(runs, lambda r: r.get('anonymous_kib'))
    f['anonymous_above_floor_kib'] = collect(runs, lambda r: r.get('anonymous_above_floor_kib'))
    f['perf_instructions'] = collect(runs, lambda r: r.get('perf_instructions'))
    f['perf_above_floor'] = collect(runs, lambda r: r.get('perf_above_floor'))
    for key, _, _, _, _ in TERMINAL_KINDS:
        f['frame_%s_ms' % key] = collect(runs, lambda r, k=key: r['terminals'][k]['ms']
                                         if 'terminals' in r else None)
        f['exit_%s_ms' % key] = collect(runs, lambda r, k=key: r['terminals'][k]['exit_ms']
                                        if 'terminals' in r else None)
    f['instructions_first_frame'] = collect(runs, lambda r: r.get('instructions'))
    # Whether the repeat drew each figure: the share of its frames that used it.
    def share(getter):
        frames = [k for r in runs for k in getter(r)]
        return {'used': sum(repeated(k) for k in frames), 'of': len(frames)}
    f['repeat'] = {
        'first_frame_bytes': share(lambda r: [r['first_frame']]),
        'menu_move_bytes': share(lambda r: r['menu_move']),
        'type_char_bytes': share(lambda r: r.get('type_char', [])),
        'open_page_bytes': share(lambda r: r.get('open_page', [])),
        'close_page_bytes': share(lambda r: r.get('close_page', [])),
        'session_bytes': share(lambda r: [r['first_frame']] + r['menu_move'] +
                               r.get('open_page', []) + r.get('close_page', [])),
    }
    f['coloured_erases_first_frame'] = sum(r['first_frame'].get('coloured_erases', 0) for r in runs)
    frames = lambda r: ([r['first_frame']] + r['menu_move'] + r.get('open_page', []) +
                        r.get('close_page', []) + r.get('type_char', []))
    f['unshown_repeats_first_frame'] = sum(r['first_frame'].get('unshown_repeats', 0) for r in runs)
    f['unshown_repeats_all'] = sum(k.get('unshown_repeats', 0) for r in runs for k in frames(r))
    f['coloured_erases_all'] = sum(k.get('coloured_erases', 0) for r in runs for k in
                                   [r['first_frame']] + r['menu_move'] + r.get('open_page', []) +
                                   r.get('close_page', []) + r.get('type_char', []))
    return f


def fmt(v, digits=1):
    if v is None:
        return '-'
    if isinstance(v, float) and not v.is_integer():
        return '%.*f' % (digits, v)
    return '{:,}'.format(int(v))


def triple(s, digits=1):
    if not s:
        return '-'
    if s['min'] == s['max']:
        return fmt(s['median'], digits)
    return '%s / %s / %s' % (fmt(s['min'], digits), fmt(s['median'], digits),
                             fmt(s['max'], digits))


def median(s):
    return s['median'] if s else None


def ratio(a, b):
    if a is None or b is None or b == 0:
        return '-'
    return '%.2f' % (a / b)


def repeat_text(share):
    if not share or not share['of']:
        return '-'
    if share['used'] == 0:
        return 'no'
    if share['used'] == share['of']:
        return 'yes'
    return '%d of %d' % (share['used'], share['of'])


PEERS = ('dialog', 'whiptail', 'mconf')
FLOORS = ('floor_c', 'floor_cxx')
ROWS_OF_REPORT = [
    # (label, key, digits); a program without the figure shows '-'
    ('first frame, ms (screen complete)', 'first_frame_ms', 2),
    ('first frame, bytes', 'first_frame_bytes', 0),
] + [('first frame on %s, ms' % label, 'frame_%s_ms' % key, 1)
     for key, label, _, _, _ in TERMINAL_KINDS] + [
    ('start-up to the first frame, M instructions (callgrind)', 'instructions_first_frame', 2),
    ('start, first frame, Escape: M user instructions (perf)', 'perf_instructions', 2),
    ('the same above the empty program of its language, M', 'perf_above_floor', 2),
    ('menu move, bytes', 'menu_move_bytes', 0),
    ('menu move, cells changed', 'menu_move_cells', 0),
    ('menu move, bytes per changed cell', 'menu_move_bytes_per_cell', 2),
    ('menu move, ms to last byte', 'menu_move_ms', 2),
    ('typed char, bytes (form)', 'type_form_bytes', 0),
    ('typed char, bytes (input box)', 'type_inputbox_bytes', 0),
    ('typed char, bytes (ours)', 'type_char_bytes', 0),
    ('typed char, ms to last byte', 'type_char_ms', 2),
    ('open page, bytes', 'open_page_bytes', 0),
    ('open page, cells changed', 'open_page_cells', 0),
    ('open page, ms to last byte', 'open_page_ms', 2),
    ('close page, bytes', 'close_page_bytes', 0),
    ('close page, cells changed', 'close_page_cells', 0),
    ('session (frame, moves, pages), bytes', 'session_bytes', 0),
    ('session at 9,600 baud, s', 'session_9600_s', 1),
    ('teardown (restore and notice), bytes', 'teardown_bytes', 0),
    ('idle on menu, CPU %', 'idle_cpu_percent', 3),
    ('idle on menu, wake-ups/s', 'idle_wakeups_per_s', 2),
    ('idle on menu, bytes/s', 'idle_bytes_per_s', 1),
    ('screen saver, CPU %', 'saver_cpu_percent', 3),
    ('screen saver, wake-ups/s', 'saver_wakeups_per_s', 2),
    ('screen saver, bytes/s', 'saver_bytes_per_s', 1),
    ('screen saver, clock tick of a second, bytes', 'saver_tick_bytes', 0),
    ('clock from 12:59:57: a second, bytes', 'clock_second_bytes', 0),
    ('clock at 1:00:00 (minutes and hours change), bytes', 'clock_hour_bytes', 0),
    ('Escape on menu to exit, ms', 'escape_exit_ms', 1),
] + [('Escape at once on %s, ms' % label, 'exit_%s_ms' % key, 1)
     for key, label, _, _, _ in TERMINAL_KINDS[:3]] + [
    ('peak RSS, MiB', 'peak_rss_mib', 2),
    ('anonymous memory (smaps_rollup), KiB', 'anonymous_kib', 0),
    ('allocated: anonymous above the empty program of its language, KiB', 'anonymous_above_floor_kib', 0),
]


def value_for(f, key):
    s = f.get(key)
    if key in ('instructions_first_frame', 'perf_instructions', 'perf_above_floor') and s:
        return {k: (v / 1e6 if k != 'n' else v) for k, v in s.items()}
    return s


def targets(ours, silent, peers, floors, raw):
    """Each target of the benchmark: (text, holds, measured)."""
    out = []

    def m(f, key, part='median'):
        s = f.get(key) if f else None
        return s[part] if s else None

    def add(text, ok, measured):
        out.append((text, bool(ok), measured))

    dialog, whiptail, mconf = (peers.get(p, {}) for p in PEERS)
    v = m(ours, 'idle_wakeups_per_s', 'max')
    b = m(ours, 'idle_bytes_per_s', 'max')
    add('idle on menu: 0 wake-ups/s, 0 bytes', v == 0 and b == 0,
        'max %s wake-ups/s, %s bytes/s' % (fmt(v, 2), fmt(b, 1)))
    v = m(ours, 'saver_wakeups_per_s', 'max')
    c = m(ours, 'saver_cpu_percent', 'max')
    b = m(ours, 'saver_bytes_per_s', 'max')
    add('screen saver: <= 1.5 wake-ups/s (clock + 2 s move), <= 1 % CPU, <= 200 B/s',
        v is not None and v <= 1.5 and c <= 1.0 and b <= 200,
        'max %s wake-ups/s, %s %% CPU, %s B/s' % (fmt(v, 2), fmt(c, 3), fmt(b, 1)))
    t = m(ours, 'saver_tick_bytes', 'max')
    add('screen saver: a clock tick of a second <= 9 bytes', t is not None and t <= 9,
        'max %s (at a change of minutes and hours: %s)' % (fmt(t), fmt(m(ours, 'clock_hour_bytes', 'max'))))
    med, mx = m(ours, 'type_char_bytes'), m(ours, 'type_char_bytes', 'max')
    add('typed char: median <= 2 bytes, max <= 16', med is not None and med <= 2 and mx <= 16,
        'median %s, max %s' % (fmt(med), fmt(mx)))
    mx = m(ours, 'menu_move_bytes_per_cell', 'max')
    add('menu move, where the terminal has shown the repeat: <= 1.4 bytes per changed cell',
        mx is not None and mx <= 1.4,
        'max %s (%s bytes for %s cells at most; repeat used: %s)' % (
            fmt(mx, 2), fmt(m(ours, 'menu_move_bytes', 'max')), fmt(m(ours, 'menu_move_cells', 'max')),
            repeat_text(ours['repeat']['menu_move_bytes'])))
    med = m(ours, 'open_page_bytes')
    add('open page, where the terminal has shown the repeat: median <= 650 bytes',
        med is not None and med <= 650,
        'median %s (repeat used: %s)' % (fmt(med), repeat_text(ours['repeat']['open_page_bytes'])))
    for name in ('open_page', 'close_page'):
        over = m(ours, name + '_over_need', 'max')
        clears = ours.get(name + '_full_clears')
        written = m(ours, name + '_written', 'max')
        add('%s: no more than its changed cells need, no full repaint' % name.replace('_', ' '),
            over is not None and over <= 0 and not clears and written < COLUMNS * ROWS,
            'at most %s over a direct update of the changed cells; at most %s of %d cells '
            'written, %d clears' % (fmt(over), fmt(written), COLUMNS * ROWS, clears or 0))
    bo = m(silent, 'first_frame_bytes', 'max')
    bd, bm = m(dialog, 'first_frame_bytes', 'min'), m(mconf, 'first_frame_bytes', 'min')
    add("first frame without the repeat (a terminal that answers nothing): fewer bytes than "
        "dialog's and kconfig-mconf's", bo is not None and bd and bm and bo < bd and bo < bm,
        'max %s against %s (dialog), %s (mconf)' % (fmt(bo), fmt(bd), fmt(bm)))
    first_shown, first_silent = ours['repeat']['first_frame_bytes'], silent['repeat']['first_frame_bytes']
    add('no repeat before the terminal has answered the probe, and no erase in a background '
        'colour', ours['unshown_repeats_all'] == 0 and silent['unshown_repeats_all'] == 0 and
        ours['coloured_erases_all'] == 0 and silent['coloured_erases_all'] == 0,
        'repeats before an answer: %d, %d on the silent terminal; coloured erases %d, %d; the '
        'repeat drew %d of %d first frames (after the answer), %d of %d on the silent terminal' % (
            ours['unshown_repeats_all'], silent['unshown_repeats_all'], ours['coloured_erases_all'],
            silent['coloured_erases_all'], first_shown['used'], first_shown['of'],
            first_silent['used'], first_silent['of']))
    whole = silent['repeat']['session_bytes']
    add('the whole key script on a terminal that answers nothing: no repeat, no erase in a '
        'background colour', whole['used'] == 0 and silent['coloured_erases_all'] == 0,
        'repeat in %d of %d frames, %d coloured erases' % (whole['used'], whole['of'],
                                                         silent['coloured_erases_all']))
    t = m(ours, 'frame_silent_ms', 'max')
    add('first frame on a terminal that answers nothing: <= 10 ms', t is not None and t <= 10,
        'max %s ms' % fmt(t, 1))
    t, others = m(ours, 'first_frame_ms'), [m(peers[p], 'first_frame_ms') for p in PEERS if p in peers]
    add('first frame sooner than every peer (medians)', t is not None and all(o and t < o for o in others),
        ', '.join('ours/%s %s' % (p, ratio(t, m(peers[p], 'first_frame_ms'))) for p in PEERS if p in peers))
    repeated_modes_seen = sorted({mode for r in raw['ours'] for mode in r.get('teardown_repeated_modes', [])})
    add('teardown: each mode of the restore once', not repeated_modes_seen,
        'modes sent twice: %s' % (', '.join(map(str, repeated_modes_seen)) or 'none'))
    mx = m(ours, 'escape_exit_ms', 'max')
    add('Escape on menu to exit: <= 50 ms', mx is not None and mx <= 50, 'max %s ms' % fmt(mx))
    n = m(ours, 'instructions_first_frame', 'max')
    add('start-up: <= 2.3 M user instructions to the first frame', n is not None and n <= 2.3e6,
        '%s M' % fmt(n / 1e6 if n else None, 2))
    ao = m(ours, 'anonymous_above_floor_kib', 'median')
    ad, am = m(dialog, 'anonymous_above_floor_kib'), m(mconf, 'anonymous_above_floor_kib')
    add("memory allocated (anonymous, above the empty program of its language) not above "
        "dialog's and kconfig-mconf's (medians)", ao is not None and ad and am and ao <= ad and ao <= am,
        '%s KiB against %s (dialog), %s (mconf); peak RSS %s MiB against %s, %s' % (
            fmt(ao), fmt(ad), fmt(am), fmt(m(ours, 'peak_rss_mib'), 2), fmt(m(dialog, 'peak_rss_mib'), 2),
            fmt(m(mconf, 'peak_rss_mib'), 2)))
    loaded = all(r['loaded'] for kind in FLOORS for r in raw.get(kind, []))
    add('the empty programs have ncursesw (and the C++ one libstdc++) loaded', loaded and all(
        raw.get(kind) for kind in FLOORS), 'checked in /proc/PID/maps of every run')
    complete = all(r['first_frame']['complete'] for kind in ('ours', 'ours_silent') for r in raw[kind])
    sane = all(r.get('file_untouched') and r.get('saver_shown', True) and
               r.get('after_saver_ok', True) for kind in ('ours', 'ours_silent') for r in raw[kind])
    add('checks: frame complete, saver shown and left, ZORV.CFG untouched', complete and sane,
        'frame complete %s, the rest %s' % (complete, sane))
    return out


PEER_LABELS = {'dialog': 'dialog', 'whiptail': 'whiptail', 'mconf': 'kconfig-mconf',
               'floor_c': 'empty C', 'floor_cxx': 'empty C++'}


def columns_of(ours, silent, peers, floors):
    """The columns of the report: (label, figures)."""
    cols = [('ZORV Configure', ours), ('ours, silent terminal', silent)]
    cols += [(PEER_LABELS[p], peers[p]) for p in PEERS if p in peers]
    cols += [(PEER_LABELS[p] + ' (ncursesw)', floors[p]) for p in FLOORS if p in floors]
    return cols


def table_rows(ours, silent, peers, floors):
    """Each row of the report: label, a cell for each column, a ratio ours/peer for each peer,
    and whether the repeat drew the figure (where the terminal shows it / the silent one)."""
    names = [p for p in PEERS if p in peers]
    rows = []
    for label, key, digits in ROWS_OF_REPORT:
        cells = [triple(value_for(f, key), digits) for _, f in columns_of(ours, silent, peers, floors)]
        so = value_for(ours, key)
        ratios = [ratio(median(so), median(value_for(peers[p], key))) for p in names]
        rep = ours['repeat'].get(key)
        rep_text = '%s / %s' % (repeat_text(rep), repeat_text(silent['repeat'].get(key))) if rep else ''
        rows.append((label, cells, ratios, rep_text))
    return rows


def report(ours, silent, peers, floors, checks, runs, idle_seconds):
    lines = []
    lines.append('pseudo-terminal 80x25, TERM=xterm-256color, C.UTF-8, the harness answering as '
                 'xterm (DA1, DA2, CPR, DECRQM, DECRQSS; it repeats) or, the silent terminal, '
                 'nothing; %d runs after a warm-up, the programs taking turns; idle phases %g s'
                 % (runs, idle_seconds))
    lines.append('each program: min / median / max (one figure where they agree); ratios of '
                 'medians, ours/theirs; repeat: whether it drew the figure (answering / silent)')
    cols = columns_of(ours, silent, peers, floors)
    names = [p for p in PEERS if p in peers]
    header = '%-46s' % 'figure' + ''.join(' %-24s' % label[:24] for label, _ in cols) + \
        ''.join(' %7s' % ('o/' + p[:4]) for p in names) + '  repeat'
    lines.append(header)
    lines.append('-' * len(header))
    for label, cells, ratios, rep in table_rows(ours, silent, peers, floors):
        lines.append('%-46s' % label[:46] + ''.join(' %-24s' % c for c in cells) +
                     ''.join(' %7s' % r for r in ratios) + '  ' + rep)
    lines.append('')
    lines.append('targets:')
    for text, ok, measured in checks:
        lines.append('  [%s] %s: %s' % ('hold' if ok else 'FAIL', text, measured))
    return '\n'.join(lines)


def markdown_report(ours, silent, peers, floors, checks, runs, idle_seconds):
    """The same figures and targets as report(), as the Markdown table of docs/performance.md."""
    cols = columns_of(ours, silent, peers, floors)
    names = [p for p in PEERS if p in peers]
    lines = ['%d interleaved run%s after a warm-up, idle phases %g s; each program min / median / '
             'max (one figure where they agree), ratios of the medians; repeat: whether the '
             'repeat drew the figure, where the terminal answers as xterm / where it answers '
             'nothing.' % (runs, '' if runs == 1 else 's', idle_seconds), '']
    lines.append('| figure |' + ''.join(' %s |' % label for label, _ in cols) +
                 ''.join(' ours/%s |' % PEER_LABELS[p] for p in names) + ' repeat |')
    lines.append('|---|' + '---|' * (len(cols) + len(names) + 1))
    for label, cells, ratios, rep in table_rows(ours, silent, peers, floors):
        lines.append('| %s |' % label + ''.join(' %s |' % c for c in cells) +
                     ''.join(' %s |' % r for r in ratios) + ' %s |' % rep)
    lines.append('')
    lines.append('Targets:')
    lines.append('')
    for text, ok, measured in checks:
        lines.append('- %s %s: %s' % ('holds:' if ok else '**does not hold**:', text, measured))
    return '\n'.join(lines) + '\n'


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('program', help='the zorvcfg binary')
    ap.add_argument('examples', help='folder with ZORV.FMT and ZORV.CFG')
    ap.add_argument('--runs', type=int, default=15)
    ap.add_argument('--idle-seconds', type=float, default=4.0)
    ap.add_argument('--floors', nargs=2, metavar=('C', 'CXX'),
                    help='the empty C and C++ programs with ncursesw loaded (bench/floor.c)')
    ap.add_argument('--json', help='write every figure to this file')
    ap.add_argument('--markdown', help='write the figures and targets as a Markdown table to this file')
    ap.add_argument('--only-ours', action='store_true', help='skip the peers')
    args = ap.parse_args()
    program = os.path.abspath(args.program)

    peers = [] if args.only_ours else [t for t in ('dialog', 'whiptail') if shutil.which(t)]
    if not args.only_ours and shutil.which('kconfig-mconf') and shutil.which('kconfig-conf'):
        peers.append('mconf')
    floors = {}
    if args.floors:
        floors = {'floor_c': (os.path.abspath(args.floors[0]), ['libncursesw', 'libtinfo']),
                  'floor_cxx': (os.path.abspath(args.floors[1]), ['libncursesw', 'libtinfo', 'libstdc++'])}

    def run(kind, measure):
        if kind == 'ours':
            return run_ours(program, args.examples, args.idle_seconds, measure)
        if kind == 'ours_silent':
            return run_ours(program, args.examples, args.idle_seconds, False, answers='silent')
        if kind == 'mconf':
            return run_mconf(program, args.examples, args.idle_seconds, measure)
        if kind in floors:
            return run_floor(*floors[kind])
        return run_theirs(kind, args.idle_seconds, measure)

    kinds = ['ours', 'ours_silent'] + peers + list(floors)
    # Warm-up: page caches, dynamic loader, terminfo; not counted, no idle phases.
    for kind in kinds:
        run(kind, False)

    raw = {kind: [] for kind in kinds}
    for i in range(args.runs):
        print('run %d of %d' % (i + 1, args.runs), file=sys.stderr, flush=True)
        for kind in kinds:  # the programs take turns
            r = run(kind, True)
            if kind in ['ours'] + peers:
                r['terminals'] = {key: run_terminal_kind(kind, program, args.examples, answers, delay, baud)
                                  for key, _, answers, delay, baud in TERMINAL_KINDS}
                r['perf_instructions'] = perf_session(kind, program, args.examples)
            if kind == 'ours':
                r['clock'] = run_saver_clock(program, args.examples, '12:59:57')
            raw[kind].append(r)
        # What each program allocates and counts above the empty program of its language, in
        # the same round.
        for kind in ['ours'] + peers:
            floor = raw.get('floor_cxx' if kind == 'ours' else 'floor_c')
            r = raw[kind][-1]
            if floor:
                f = floor[-1]
                if r.get('anonymous_kib') is not None and f['anonymous_kib'] is not None:
                    r['anonymous_above_floor_kib'] = r['anonymous_kib'] - f['anonymous_kib']
                if r.get('perf_instructions') and f['perf_instructions']:
                    r['perf_above_floor'] = r['perf_instructions'] - f['perf_instructions']
    # Instructions to the first frame are counted once: callgrind counts the same every run.
    for kind in ['ours'] + peers:
        print('instructions: %s' % kind, file=sys.stderr, flush=True)
        raw[kind][0]['instructions'] = instructions_to_first_frame(kind, program, args.examples)

    ours = figures_of(raw['ours'], 'ours')
    silent = figures_of(raw['ours_silent'], 'ours')
    figures = {kind: figures_of(raw[kind], 'mconf' if kind == 'mconf' else 'theirs') for kind in peers}
    floor_figures = {kind: figures_of(raw[kind], 'floor') for kind in floors}
    checks = targets(ours, silent, figures, floor_figures, raw)
    print(report(ours, silent, figures, floor_figures, checks, args.runs, args.idle_seconds))
    if args.markdown:
        with open(args.markdown, 'w') as f:
            f.write(markdown_report(ours, silent, figures, floor_figures, checks, args.runs,
                                    args.idle_seconds))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump({'figures': dict(figures, ours=ours, ours_silent=silent, **floor_figures),
                       'targets': checks, 'raw': raw}, f, indent=1)
    return 0 if all(ok for _, ok, _ in checks) else 1


if __name__ == '__main__':
    sys.exit(main())
