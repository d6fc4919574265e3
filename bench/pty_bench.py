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

    def __init__(self, argv, cwd, env):
        self.screen = Screen(COLUMNS, ROWS)
        self.bytes_total = 0
        self.exited = False
        self.exit_time = None
        self.status = None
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
        wanted = [self.master] if self.master is not None else []
        if not self.exited:
            wanted.append(self.pidfd)
        if not wanted:
            return b'', now()
        ready, _, _ = select.select(wanted, [], [], max(0.0, timeout))
        stamp = now()
        data = b''
        if self.master is not None and self.master in ready:
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                data = b''
            if not data:
                os.close(self.master)
                self.master = None
            else:
                self.bytes_total += len(data)
                self.screen.feed(data)
                if self.screen.replies:
                    os.write(self.master, bytes(self.screen.replies))
                    self.screen.replies.clear()
        if self.pidfd in ready and not self.exited:
            self.exited = True
            self.exit_time = stamp
        return data, stamp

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
        try:
            with open('/proc/%d/status' % self.pid) as f:
                for line in f:
                    if line.startswith('VmHWM'):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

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


def first_frame(session, markers):
    count, last = session.burst(session.start_time, QUIET_FRAME, no_answer=5.0)
    text = session.screen.all_text()
    return {
        'bytes': count,
        'seconds': (last - session.start_time) if last is not None else None,
        'complete': all(m in text for m in markers),
    }


# ---- the workloads -------------------------------------------------------------------------
MENU_ITEMS = ['Start-up', 'Player Configuration', 'Ripper Setup', 'Archivers', 'Exit & Save']


def environment():
    env = {k: v for k, v in os.environ.items() if k in ('PATH', 'HOME', 'USER', 'LOGNAME')}
    env.update({'TERM': 'xterm-256color', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8'})
    return env


def run_ours(program, examples, idle_seconds, measure_idle):
    scratch = tempfile.mkdtemp(prefix='zorv-bench-')
    for name in ('ZORV.FMT', 'ZORV.CFG'):
        shutil.copy(os.path.join(examples, name), scratch)
    env = environment()
    env['PATH'] = '/usr/bin:/bin'
    result = {'menu_move': [], 'type_char': [], 'open_page': [], 'close_page': []}
    s = Session([program], scratch, env)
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
            saver_screen = s.screen.all_text()
            result['saver_shown'] = 'ZORV ScreenSaver' in saver_screen
            s.press(b' ', quiet=0.3)  # a key ends the saver; the menu comes back
            result['after_saver_ok'] = 'Exit & Save' in s.screen.all_text()
        result['peak_rss_kib'] = s.peak_rss_kib()
        result['escape_exit'] = s.quit(b'\x1b')
        result['exit_status'] = s.status
        with open(os.path.join(scratch, 'ZORV.CFG'), 'rb') as f, \
                open(os.path.join(examples, 'ZORV.CFG'), 'rb') as g:
            result['file_untouched'] = f.read() == g.read()
    finally:
        if not s.exited:
            s.close()
        shutil.rmtree(scratch, ignore_errors=True)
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
    peaks = []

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
        result['escape_exit'] = s.quit(b'\x1b')
    finally:
        if not s.exited:
            s.close()

    if tool == 'dialog':
        s = Session(form_argv(), cwd, env)
        try:
            first_frame(s, ['Field 8:'])
            for ch in b'ABCDEFGH':
                result['type_form'].append(s.press(bytes([ch])))
            peaks.append(s.peak_rss_kib())
            s.quit(b'\x1b')
        finally:
            if not s.exited:
                s.close()

    s = Session(inputbox_argv(tool), cwd, env)
    try:
        first_frame(s, ['TEMP'])
        for ch in b'ABCDEFGH':
            result['type_inputbox'].append(s.press(bytes([ch])))
        peaks.append(s.peak_rss_kib())
        s.quit(b'\x1b')
    finally:
        if not s.exited:
            s.close()
    result['peak_rss_kib'] = max(p for p in peaks if p is not None)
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


def figures_of(runs, kind):
    f = {}
    f['first_frame_ms'] = collect(runs, lambda r: r['first_frame']['seconds'] * 1e3
                                  if r['first_frame']['seconds'] is not None else None)
    f['first_frame_bytes'] = collect(runs, lambda r: r['first_frame']['bytes'])
    f['menu_move_bytes'] = collect(runs, lambda r: [k['bytes'] for k in r['menu_move']])
    f['menu_move_ms'] = collect(runs, lambda r: [k['seconds'] * 1e3 for k in r['menu_move']
                                                 if k['seconds'] is not None])
    if kind == 'ours':
        for name in ('type_char', 'open_page', 'close_page'):
            f[name + '_bytes'] = collect(runs, lambda r, n=name: [k['bytes'] for k in r[n]])
            f[name + '_ms'] = collect(runs, lambda r, n=name: [k['seconds'] * 1e3 for k in r[n]
                                                               if k['seconds'] is not None])
            f[name + '_cells'] = collect(runs, lambda r, n=name: [k['cells'] for k in r[n]])
            f[name + '_need'] = collect(runs, lambda r, n=name: [k['need'] for k in r[n]])
            f[name + '_over_need'] = collect(
                runs, lambda r, n=name: [k['bytes'] - k['need'] for k in r[n]])
            f[name + '_written'] = collect(runs, lambda r, n=name: [k['written'] for k in r[n]])
            f[name + '_full_clears'] = sum(k['full_clear'] for r in runs for k in r[name])
    else:
        for name in ('type_form', 'type_inputbox'):
            f[name + '_bytes'] = collect(runs, lambda r, n=name: [k['bytes'] for k in r[n]])
            f[name + '_ms'] = collect(runs, lambda r, n=name: [k['seconds'] * 1e3 for k in r[n]
                                                               if k['seconds'] is not None])
    for phase in ('idle', 'saver'):
        if any(phase in r for r in runs):
            for key in ('cpu_percent', 'wakeups_per_s', 'bytes_per_s'):
                f['%s_%s' % (phase, key)] = collect(runs, lambda r, p=phase, k=key:
                                                    r[p][k] if p in r else None)
    f['escape_exit_ms'] = collect(runs, lambda r: r['escape_exit'] * 1e3
                                  if r['escape_exit'] is not None else None)
    f['peak_rss_mib'] = collect(runs, lambda r: r['peak_rss_kib'] / 1024.0
                                if r['peak_rss_kib'] else None)
    return f


def fmt(v, digits=1):
    if v is None:
        return '-'
    if isinstance(v, float) and not v.is_integer():
        return '%.*f' % (digits, v)
    return '%d' % v


def triple(s, digits=1):
    if not s:
        return '-'
    return '%s / %s / %s' % (fmt(s['min'], digits), fmt(s['median'], digits),
                             fmt(s['max'], digits))


def median(s):
    return s['median'] if s else None


def ratio(a, b):
    if a is None or b is None or b == 0:
        return '-'
    return '%.2f' % (a / b)


ROWS_OF_REPORT = [
    # (label, our key, dialog key, whiptail key, digits)
    ('first frame, ms', 'first_frame_ms', 'first_frame_ms', 'first_frame_ms', 2),
    ('first frame, bytes', 'first_frame_bytes', 'first_frame_bytes', 'first_frame_bytes', 0),
    ('menu move, bytes', 'menu_move_bytes', 'menu_move_bytes', 'menu_move_bytes', 0),
    ('menu move, ms to last byte', 'menu_move_ms', 'menu_move_ms', 'menu_move_ms', 2),
    ('typed char, bytes (form)', 'type_char_bytes', 'type_form_bytes', None, 0),
    ('typed char, bytes (input box)', 'type_char_bytes', 'type_inputbox_bytes',
     'type_inputbox_bytes', 0),
    ('typed char, ms to last byte', 'type_char_ms', 'type_inputbox_ms', 'type_inputbox_ms', 2),
    ('open page, bytes', 'open_page_bytes', None, None, 0),
    ('open page, cells changed', 'open_page_cells', None, None, 0),
    ('open page, cells written', 'open_page_written', None, None, 0),
    ('open page, ms to last byte', 'open_page_ms', None, None, 2),
    ('close page, bytes', 'close_page_bytes', None, None, 0),
    ('close page, cells changed', 'close_page_cells', None, None, 0),
    ('close page, cells written', 'close_page_written', None, None, 0),
    ('close page, ms to last byte', 'close_page_ms', None, None, 2),
    ('idle on menu, CPU %', 'idle_cpu_percent', 'idle_cpu_percent', 'idle_cpu_percent', 3),
    ('idle on menu, wake-ups/s', 'idle_wakeups_per_s', 'idle_wakeups_per_s',
     'idle_wakeups_per_s', 2),
    ('idle on menu, bytes/s', 'idle_bytes_per_s', 'idle_bytes_per_s', 'idle_bytes_per_s', 1),
    ('screen saver, CPU %', 'saver_cpu_percent', None, None, 3),
    ('screen saver, wake-ups/s', 'saver_wakeups_per_s', None, None, 2),
    ('screen saver, bytes/s', 'saver_bytes_per_s', None, None, 1),
    ('Escape on menu to exit, ms', 'escape_exit_ms', 'escape_exit_ms', 'escape_exit_ms', 1),
    ('peak RSS, MiB', 'peak_rss_mib', 'peak_rss_mib', 'peak_rss_mib', 2),
]


def targets(ours, dialog, whiptail, raw_ours):
    """Each target of the benchmark: (text, holds, measured)."""
    out = []

    def m(f, key, part='median'):
        s = f.get(key)
        return s[part] if s else None

    def add(text, ok, measured):
        out.append((text, bool(ok), measured))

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
    med, mx = m(ours, 'type_char_bytes'), m(ours, 'type_char_bytes', 'max')
    add('typed char: median <= 2 bytes, max <= 16', med is not None and med <= 2 and mx <= 16,
        'median %s, max %s' % (fmt(med), fmt(mx)))
    mx = m(ours, 'menu_move_bytes', 'max')
    add('menu move: <= 64 bytes', mx is not None and mx <= 64, 'max %s' % fmt(mx))
    for name in ('open_page', 'close_page'):
        over = m(ours, name + '_over_need', 'max')
        clears = ours.get(name + '_full_clears')
        mx = m(ours, name + '_bytes', 'max')
        written = m(ours, name + '_written', 'max')
        add('%s: no more than its changed cells need, no full repaint' % name.replace('_', ' '),
            over is not None and over <= 0 and not clears and written < COLUMNS * ROWS,
            'max %s bytes, at most %s over a direct update of the changed cells; at most %s '
            'of %d cells written, %d clears' % (fmt(mx), fmt(over), fmt(written),
                                                 COLUMNS * ROWS, clears or 0))
    t, td, tw = (m(f, 'first_frame_ms') for f in (ours, dialog, whiptail))
    add('first frame sooner than dialog and whiptail (ratio < 1)',
        t is not None and td and tw and t < td and t < tw,
        'ours/dialog %s, ours/whiptail %s' % (ratio(t, td), ratio(t, tw)))
    bo, bw = m(ours, 'first_frame_bytes'), m(whiptail, 'first_frame_bytes')
    add('first frame: fewer bytes than whiptail\'s menu', bo is not None and bw and bo < bw,
        '%s vs %s' % (fmt(bo), fmt(bw)))
    mx = m(ours, 'escape_exit_ms', 'max')
    add('Escape on menu to exit: <= 50 ms', mx is not None and mx <= 50, 'max %s ms' % fmt(mx))
    ro, rd = m(ours, 'peak_rss_mib', 'max'), m(dialog, 'peak_rss_mib', 'median')
    add('peak RSS not above dialog\'s', ro is not None and rd and ro <= rd,
        '%s MiB vs %s MiB' % (fmt(ro, 2), fmt(rd, 2)))
    complete = all(r['first_frame']['complete'] for r in raw_ours)
    sane = all(r.get('file_untouched') and r.get('saver_shown', True) and
               r.get('after_saver_ok', True) for r in raw_ours)
    add('checks: frame complete, saver shown and left, ZORV.CFG untouched', complete and sane,
        'frame complete %s, the rest %s' % (complete, sane))
    return out


def report(ours, dialog, whiptail, checks, runs, idle_seconds):
    lines = []
    lines.append('pseudo-terminal 80x25, TERM=xterm-256color, C.UTF-8; %d runs after a warm-up; '
                 'idle phases %g s' % (runs, idle_seconds))
    lines.append('ours: min / median / max; dialog and whiptail: median; ratios of medians')
    header = '%-32s %-26s %11s %11s %8s %8s' % ('figure', 'ZORV Configure', 'dialog',
                                                'whiptail', 'o/dlg', 'o/whip')
    lines.append(header)
    lines.append('-' * len(header))
    for label, ko, kd, kw, digits in ROWS_OF_REPORT:
        so = ours.get(ko)
        sd = dialog.get(kd) if kd else None
        sw = whiptail.get(kw) if kw else None
        lines.append('%-32s %-26s %11s %11s %8s %8s' % (
            label, triple(so, digits), fmt(median(sd), digits), fmt(median(sw), digits),
            ratio(median(so), median(sd)), ratio(median(so), median(sw))))
    lines.append('')
    lines.append('targets:')
    for text, ok, measured in checks:
        lines.append('  [%s] %s: %s' % ('hold' if ok else 'FAIL', text, measured))
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('program', help='the zorvcfg binary')
    ap.add_argument('examples', help='folder with ZORV.FMT and ZORV.CFG')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--idle-seconds', type=float, default=10.0)
    ap.add_argument('--json', help='write every figure to this file')
    ap.add_argument('--only-ours', action='store_true', help='skip dialog and whiptail')
    args = ap.parse_args()
    program = os.path.abspath(args.program)

    tools = [] if args.only_ours else [t for t in ('dialog', 'whiptail') if shutil.which(t)]
    # Warm-up: page caches, dynamic loader, terminfo; not counted, no idle phases.
    run_ours(program, args.examples, args.idle_seconds, False)
    for tool in tools:
        run_theirs(tool, args.idle_seconds, False)

    raw = {'ours': [], 'dialog': [], 'whiptail': []}
    for i in range(args.runs):
        print('run %d of %d' % (i + 1, args.runs), file=sys.stderr, flush=True)
        raw['ours'].append(run_ours(program, args.examples, args.idle_seconds, True))
        for tool in tools:
            raw[tool].append(run_theirs(tool, args.idle_seconds, True))

    ours = figures_of(raw['ours'], 'ours')
    dialog = figures_of(raw['dialog'], 'theirs') if raw['dialog'] else {}
    whiptail = figures_of(raw['whiptail'], 'theirs') if raw['whiptail'] else {}
    checks = targets(ours, dialog, whiptail, raw['ours'])
    print(report(ours, dialog, whiptail, checks, args.runs, args.idle_seconds))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump({'figures': {'ours': ours, 'dialog': dialog, 'whiptail': whiptail},
                       'targets': checks, 'raw': raw}, f, indent=1)
    return 0 if all(ok for _, ok, _ in checks) else 1


if __name__ == '__main__':
    sys.exit(main())
