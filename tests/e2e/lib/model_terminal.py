#!/usr/bin/env python3
"""The program in a pseudo-terminal whose other end is a model of a terminal screen (the
benchmark's, bench/terminal_model.py) with the quirks of a terminal that is not what TERM
says, answering the queries as that terminal would. A fixed walk through the program (the
menu moved, each page opened and closed, Escape) is played; after each step the model's
screen is recorded.

    model_terminal.py PROGRAM QUIRKS ROWS OUT.json

QUIRKS: a comma list of no-repeat (the repeat, CSI b, is not known: mosh, rxvt-unicode,
GNU screen), ascii-repeat (it repeats only an ASCII character: tmux), no-bce (an erase
leaves the terminal's own background: GNU screen), silent (no query is answered), or xterm
for none. TERM and LANG come from the environment. OUT.json gets, for each step, its name,
the bytes the program sent for it, how many of them were repeats (CSI Pn b), and the screen:
one string per row of characters, and one per row of the cells' renditions."""
import fcntl
import json
import os
import pty
import re
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'bench'))
from terminal_model import DEFAULT_ATTR, Screen  # noqa: E402
from pty_read import read_ready  # noqa: E402

QUIET = 0.1   # s of silence, once the answer to a step has begun, that ends it
FIRST = 5.0   # s at most until the answer begins
REPEAT = re.compile(rb'\x1b\[[0-9]*b')


class QuirkyScreen(Screen):
    def __init__(self, quirks, columns, rows):
        self.quirks = quirks
        super().__init__(columns, rows)

    def _csi(self, body, final):
        if final == 'b' and body.isdigit() or final == 'b' and body == '':
            if 'no-repeat' in self.quirks:
                return
            if 'ascii-repeat' in self.quirks and ord(self.last_char) > 127:
                return
        super()._csi(body, final)

    def _erase_attr(self):
        if 'no-bce' in self.quirks:
            return DEFAULT_ATTR
        return super()._erase_attr()


def attr_text(attr):
    fg, bg, bold = attr[0], attr[1], attr[2]
    return '%s/%s%s%s' % (fg, bg, 'b' if bold else '', 'r' if attr[7] else '')


def main():
    program, quirks, rows, out_path = sys.argv[1], sys.argv[2].split(','), int(sys.argv[3]), sys.argv[4]
    screen = QuirkyScreen(quirks, 80, rows)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, 80, 0, 0))
    steps = []
    current = {'bytes': bytearray()}

    def pump(seconds, until=None):
        """Reads what comes, feeding the model and sending its answers: until the model's
        screen shows `until` (or, without it, anything came), then until `seconds` of
        silence; False once the program has closed the terminal."""
        start = last = time.monotonic()
        begun = lambda: (until is None and current['bytes']) or (
            until is not None and until in screen.all_text())
        while time.monotonic() - last < seconds or (not begun() and time.monotonic() - start < FIRST):
            data = read_ready(fd, 0.02)
            if data is None:
                return False
            if not data:
                continue
            last = time.monotonic()
            current['bytes'].extend(data)
            screen.feed(data)
            if screen.replies:
                if 'silent' not in quirks:
                    os.write(fd, bytes(screen.replies))
                screen.replies.clear()
        return True

    def record(name):
        data = bytes(current['bytes'])
        steps.append({
            'step': name,
            'bytes': len(data),
            'repeats': len(REPEAT.findall(data)),
            'text': [screen.text(r) for r in range(rows)],
            'looks': [' '.join(attr_text(c[1]) for c in screen.cells[r]) for r in range(rows)],
        })
        current['bytes'] = bytearray()

    down, up = b'\x1b[B', b'\x1b[A'
    walk = [('down', down), ('up', up)] + [
        (name, key) for page in b'1234' for name, key in
        (('open %c' % page, bytes([page])), ('close %c' % page, b'\x1b'))]
    pump(QUIET, 'Exit & Save')
    record('first frame')
    for name, key in walk:
        os.write(fd, key)
        pump(QUIET)
        record(name)
    os.write(fd, b'\x1b')
    pump(0.5)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    with open(out_path, 'w') as f:
        json.dump(steps, f, indent=0)
    return 0


if __name__ == '__main__':
    sys.exit(main())
