"""A small model of an xterm-like terminal screen, fed with the bytes a program sends.

The benchmark uses it to see what the programs under test actually drew: whether the first
frame is complete, and how many cells a keystroke changed (so that the bytes sent for it can
be set against what those cells need). It understands what ncurses sends for
TERM=xterm-256color: cursor movement, erase and insert/delete of characters and lines,
scrolling regions, REP, SGR colours and attributes, the DEC line-drawing set, the alternate
screen, and it answers the queries a real xterm answers (cursor position, device
attributes, DECRQM for the private modes, DECRQSS for the cursor style) so that a program
that asks is not left waiting and gets what xterm would tell it.
"""

import codecs

DEC_GRAPHICS = {
    '`': '\u25c6', 'a': '\u2592', 'f': '\u00b0', 'g': '\u00b1', 'h': '\u2424', 'i': '\u240b',
    'j': '\u2518', 'k': '\u2510', 'l': '\u250c', 'm': '\u2514', 'n': '\u253c', 'o': '\u23ba',
    'p': '\u23bb', 'q': '\u2500', 'r': '\u23bc', 's': '\u23bd', 't': '\u251c', 'u': '\u2524',
    'v': '\u2534', 'w': '\u252c', 'x': '\u2502', 'y': '\u2264', 'z': '\u2265', '{': '\u03c0',
    '|': '\u2260', '}': '\u00a3', '~': '\u00b7',
}

# The private modes xterm reports with DECRQM, as it starts (1 set, 2 reset); any other mode
# is reported as not recognised (0).
XTERM_MODES = {1: 2, 6: 2, 7: 1, 12: 2, 25: 1, 47: 2, 66: 2, 1000: 2, 1002: 2, 1003: 2,
               1006: 2, 1036: 2, 1047: 2, 1049: 2, 2004: 2}

# An attribute is a tuple: (fg, bg, bold, dim, italic, underline, blink, reverse, invisible).
# Colours are None (default), an int 0..255, or an (r, g, b) tuple.
DEFAULT_ATTR = (None, None, False, False, False, False, False, False, False)


class Screen:
    def __init__(self, columns=80, rows=25):
        self.columns = columns
        self.rows = rows
        self.replies = bytearray()  # what the terminal answers to queries
        self.full_clears = 0        # ED 2 / ED 3 / RIS seen (a full-screen repaint)
        self.cells_written = 0      # cells printed or erased, changed or not
        # What a terminal may lack whatever its TERM says: repeats (REP) used to draw, and
        # erases that fill with a background colour (the bce claim: not every terminal does
        # it). A repeat followed at once by a cursor position request is a probe of the
        # terminal, not drawing: it is counted apart.
        self.repeats = 0
        self.probe_repeats = 0
        self.coloured_erases = 0
        # Whether the terminal has answered a cursor position request yet (the harness sets
        # it once it has sent such an answer): a repeat that draws before it is one the
        # terminal had not shown it can do.
        self.repeat_shown = False
        self.unshown_repeats = 0
        self._decoder = codecs.getincrementaldecoder('utf-8')(errors='replace')
        self.reset()

    # ---- state -------------------------------------------------------------------------
    def reset(self):
        self.main = self._blank_grid(DEFAULT_ATTR)
        self.alternate = self._blank_grid(DEFAULT_ATTR)
        self.cells = self.main
        self.in_alternate = False
        self.x = 0
        self.y = 0
        self.pending_wrap = False
        self.attr = DEFAULT_ATTR
        self.charsets = ['B', 'B']  # G0, G1
        self.shift_out = False
        self.top = 0
        self.bottom = self.rows - 1
        self.insert_mode = False
        self.autowrap = True
        self.origin_mode = False
        self.cursor_visible = True
        self.application_cursor = False
        self.private_modes = dict(XTERM_MODES)
        self.cursor_style = 2  # DECSCUSR: xterm's steady block
        self.saved = None
        self.last_char = ' '
        self.state = 'ground'
        self.sequence = ''
        self.last_was_repeat = False
        self.last_repeat_unshown = False

    def _blank_grid(self, attr):
        return [[(' ', attr)] * self.columns for _ in range(self.rows)]

    def _erase_attr(self):
        # Background colour erase: erased cells take the current background only.
        if self.attr[1] is not None:
            self.coloured_erases += 1
        return (None, self.attr[1], False, False, False, False, False, False, False)

    def snapshot(self):
        return [list(row) for row in self.cells]

    def text(self, row):
        return ''.join(cell[0] for cell in self.cells[row])

    def all_text(self):
        return '\n'.join(self.text(r) for r in range(self.rows))

    @staticmethod
    def changed_cells(before, after):
        return [(r, c) for r in range(len(after)) for c in range(len(after[r]))
                if before[r][c] != after[r][c]]

    # ---- input -------------------------------------------------------------------------
    def feed(self, data: bytes):
        for ch in self._decoder.decode(data):
            self._char(ch)

    def _char(self, ch):
        o = ord(ch)
        st = self.state
        if st == 'ground':
            if o == 0x1b:
                self.state = 'esc'
                self.sequence = ''
            elif o < 0x20 or o == 0x7f:
                self._control(o)
            else:
                self._print(ch)
        elif st == 'esc':
            if ch == '[':
                self.state = 'csi'
                self.sequence = ''
            elif ch == ']':
                self.state = 'osc'
                self.sequence = ''
            elif ch in 'P_^X':
                self.state = 'string'
                self.sequence = ''
            elif ch in '()*+-./' or ch in ' #%':
                self.state = 'esc_intermediate'
                self.sequence = ch
            else:
                self.state = 'ground'
                self._escape(ch)
        elif st == 'esc_intermediate':
            self.state = 'ground'
            lead = self.sequence
            if lead == '(':
                self.charsets[0] = ch
            elif lead == ')':
                self.charsets[1] = ch
        elif st == 'csi':
            if 0x40 <= o <= 0x7e:
                self.state = 'ground'
                self._csi(self.sequence, ch)
            elif o == 0x1b:
                self.state = 'esc'
            elif o < 0x20:
                self._control(o)
            else:
                self.sequence += ch
        elif st == 'osc':
            if o == 0x07:
                self.state = 'ground'
            elif o == 0x1b:
                self.state = 'string_esc'
            else:
                self.sequence += ch
        elif st == 'string':
            if o == 0x1b:
                self.state = 'string_esc'
            elif o == 0x07:
                self.state = 'ground'
                self._string(self.sequence)
            else:
                self.sequence += ch
        elif st == 'string_esc':
            self.state = 'ground'
            if ch != '\\':
                self._char(ch)
            else:
                self._string(self.sequence)

    def _string(self, body):
        # DECRQSS for the cursor style (ESC P $ q SP q ESC \\): xterm answers 1 $ r and the
        # setting; any other request is not known (0 $ r).
        if body.startswith('$q'):
            if body[2:] == ' q':
                self.replies += b'\x1bP1$r%d q\x1b\\' % self.cursor_style
            else:
                self.replies += b'\x1bP0$r\x1b\\'

    def _control(self, o):
        if o == 0x0d:
            self.x = 0
            self.pending_wrap = False
        elif o in (0x0a, 0x0b, 0x0c):
            self._line_feed()
        elif o == 0x08:
            if self.pending_wrap:
                self.pending_wrap = False
            elif self.x > 0:
                self.x -= 1
        elif o == 0x09:
            self.x = min(self.columns - 1, (self.x // 8 + 1) * 8)
            self.pending_wrap = False
        elif o == 0x0e:
            self.shift_out = True
        elif o == 0x0f:
            self.shift_out = False

    def _line_feed(self):
        self.pending_wrap = False
        if self.y == self.bottom:
            self._scroll_up(1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _reverse_index(self):
        self.pending_wrap = False
        if self.y == self.top:
            self._scroll_down(1)
        elif self.y > 0:
            self.y -= 1

    def _scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(min(n, self.bottom - top + 1)):
            del self.cells[top]
            self.cells.insert(self.bottom, [(' ', self._erase_attr())] * self.columns)

    def _scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(min(n, self.bottom - top + 1)):
            del self.cells[self.bottom]
            self.cells.insert(top, [(' ', self._erase_attr())] * self.columns)

    def _print(self, ch):
        self.last_was_repeat = False
        charset = self.charsets[1 if self.shift_out else 0]
        if charset == '0':
            ch = DEC_GRAPHICS.get(ch, ch)
        if self.pending_wrap and self.autowrap:
            self.x = 0
            self._line_feed()
        row = self.cells[self.y]
        self.cells_written += 1
        if self.insert_mode:
            row.insert(self.x, (ch, self.attr))
            row.pop()
        else:
            row[self.x] = (ch, self.attr)
        self.last_char = ch
        if self.x == self.columns - 1:
            self.pending_wrap = self.autowrap
        else:
            self.x += 1

    def _escape(self, ch):
        if ch == '7':
            self.saved = (self.x, self.y, self.attr, list(self.charsets), self.origin_mode)
        elif ch == '8':
            if self.saved:
                self.x, self.y, self.attr, charsets, self.origin_mode = self.saved
                self.charsets = list(charsets)
            self.pending_wrap = False
        elif ch == 'M':
            self._reverse_index()
        elif ch == 'D':
            self._line_feed()
        elif ch == 'E':
            self.x = 0
            self._line_feed()
        elif ch == 'c':
            self.full_clears += 1
            replies = self.replies
            full_clears = self.full_clears
            self.reset()
            self.replies = replies
            self.full_clears = full_clears

    @staticmethod
    def _params(text):
        out = []
        for part in text.split(';'):
            part = part.split(':')[0]
            out.append(int(part) if part.isdigit() else None)
        return out

    def _csi(self, body, final):
        private = ''
        while body and body[0] in '?>=<':
            private += body[0]
            body = body[1:]
        intermediate = ''
        while body and body[-1] in ' !"#$%&\'*+,-./':
            intermediate = body[-1] + intermediate
            body = body[:-1]
        raw = body
        params = self._params(body) if body else []
        if self.last_was_repeat and final != 'b':
            self.last_was_repeat = False
            if final == 'n' and params[:1] == [6]:
                self.repeats -= 1
                self.probe_repeats += 1
                if self.last_repeat_unshown:
                    self.unshown_repeats -= 1

        def p(i, default=1):
            v = params[i] if i < len(params) else None
            return default if v in (None, 0) else v

        def p0(i):
            v = params[i] if i < len(params) else None
            return 0 if v is None else v

        if intermediate == '$' and final == 'p' and private == '?':  # DECRQM
            mode = p0(0)
            self.replies += b'\x1b[?%d;%d$y' % (mode, self.private_modes.get(mode, 0))
            return
        if intermediate == ' ' and final == 'q' and not private:  # DECSCUSR
            self.cursor_style = p0(0)
            return
        if intermediate:
            if intermediate == '!' and final == 'p':  # soft reset
                self.insert_mode = False
                self.origin_mode = False
                self.autowrap = True
                self.top, self.bottom = 0, self.rows - 1
                self.attr = DEFAULT_ATTR
                self.cursor_visible = True
                self.application_cursor = False
            return
        if private:
            if final in 'hl' and private == '?':
                for mode in params:
                    self._private_mode(mode, final == 'h')
            elif final == 'c' and private == '>':
                self.replies += b'\x1b[>41;380;0c'
            elif final == 'n' and private == '?' and p0(0) == 6:
                self.replies += b'\x1b[?%d;%d;1R' % (self.y + 1, self.x + 1)
            # kitty keyboard queries (CSI ? u), modifyOtherKeys (CSI > 4;1 m) and the like:
            # xterm without the kitty protocol stays silent.
            return
        x, y = self.x, self.y
        if final in 'Hf':
            self._move(p(1) - 1, p(0) - 1, origin=True)
        elif final == 'A':
            self._move(x, max(self.top if y >= self.top else 0, y - p(0)))
        elif final == 'B' or final == 'e':
            self._move(x, min(self.bottom if y <= self.bottom else self.rows - 1, y + p(0)))
        elif final == 'C' or final == 'a':
            self._move(min(self.columns - 1, x + p(0)), y)
        elif final == 'D':
            self._move(max(0, x - p(0)), y)
        elif final == 'E':
            self._move(0, min(self.rows - 1, y + p(0)))
        elif final == 'F':
            self._move(0, max(0, y - p(0)))
        elif final in 'G`':
            self._move(p(0) - 1, y)
        elif final == 'd':
            self._move(x, p(0) - 1, origin=True)
        elif final == 'I':
            for _ in range(p(0)):
                self._control(0x09)
        elif final == 'Z':
            for _ in range(p(0)):
                self.x = max(0, (self.x - 1) // 8 * 8)
            self.pending_wrap = False
        elif final == 'J':
            self._erase_display(p0(0))
        elif final == 'K':
            self._erase_line(p0(0))
        elif final == 'X':
            row = self.cells[y]
            self.cells_written += max(0, min(self.columns, x + p(0)) - x)
            for c in range(x, min(self.columns, x + p(0))):
                row[c] = (' ', self._erase_attr())
            self.pending_wrap = False
        elif final == '@':
            row = self.cells[y]
            for _ in range(min(p(0), self.columns - x)):
                row.insert(x, (' ', self._erase_attr()))
                row.pop()
            self.pending_wrap = False
        elif final == 'P':
            row = self.cells[y]
            for _ in range(min(p(0), self.columns - x)):
                del row[x]
                row.append((' ', self._erase_attr()))
            self.pending_wrap = False
        elif final == 'L':
            if self.top <= y <= self.bottom:
                self._scroll_down(p(0), top=y)
            self.x = 0
            self.pending_wrap = False
        elif final == 'M':
            if self.top <= y <= self.bottom:
                self._scroll_up(p(0), top=y)
            self.x = 0
            self.pending_wrap = False
        elif final == 'S':
            self._scroll_up(p(0))
        elif final == 'T' and len(params) <= 1:
            self._scroll_down(p(0))
        elif final == 'b':
            self.repeats += 1
            self.last_repeat_unshown = not self.repeat_shown
            if self.last_repeat_unshown:
                self.unshown_repeats += 1
            for _ in range(p(0)):
                self._print(self.last_char)
            self.last_was_repeat = True
        elif final == 'm':
            self._sgr(params if raw else [0])
        elif final == 'r':
            top = p(0) - 1
            bottom = (params[1] if len(params) > 1 and params[1] else self.rows) - 1
            if 0 <= top < bottom < self.rows:
                self.top, self.bottom = top, bottom
                self._move(0, 0, origin=True)
        elif final in 'hl':
            for mode in params:
                if mode == 4:
                    self.insert_mode = final == 'h'
        elif final == 'n':
            if p0(0) == 6:
                self.replies += b'\x1b[%d;%dR' % (self.y + 1, self.x + 1)
            elif p0(0) == 5:
                self.replies += b'\x1b[0n'
        elif final == 'c' and p0(0) == 0:
            self.replies += b'\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c'
        elif final == 's' and not raw:
            self.saved = (self.x, self.y, self.attr, list(self.charsets), self.origin_mode)
        elif final == 'u' and not raw:
            self._escape('8')

    def _move(self, column, row, origin=False):
        if origin and self.origin_mode:
            row += self.top
            row = min(row, self.bottom)
        self.x = max(0, min(self.columns - 1, column))
        self.y = max(0, min(self.rows - 1, row))
        self.pending_wrap = False

    def _private_mode(self, mode, on):
        if mode in self.private_modes:
            self.private_modes[mode] = 1 if on else 2
        if mode == 1:
            self.application_cursor = on
        elif mode == 6:
            self.origin_mode = on
            self._move(0, 0, origin=True)
        elif mode == 7:
            self.autowrap = on
        elif mode == 25:
            self.cursor_visible = on
        elif mode in (47, 1047, 1049):
            if on and not self.in_alternate:
                if mode == 1049:
                    self.saved = (self.x, self.y, self.attr, list(self.charsets), self.origin_mode)
                self.alternate = self._blank_grid(self._erase_attr())
                self.cells = self.alternate
                self.in_alternate = True
            elif not on and self.in_alternate:
                self.cells = self.main
                self.in_alternate = False
                if mode == 1049:
                    self._escape('8')

    def _erase_display(self, how):
        blank = (' ', self._erase_attr())
        self.cells_written += {0: (self.rows - self.y) * self.columns - self.x,
                               1: self.y * self.columns + self.x + 1}.get(
                                   how, self.rows * self.columns)
        if how == 0:
            self._erase_line(0)
            for r in range(self.y + 1, self.rows):
                self.cells[r] = [blank] * self.columns
        elif how == 1:
            self._erase_line(1)
            for r in range(0, self.y):
                self.cells[r] = [blank] * self.columns
        else:
            self.full_clears += 1
            for r in range(self.rows):
                self.cells[r] = [blank] * self.columns
        self.pending_wrap = False

    def _erase_line(self, how):
        blank = (' ', self._erase_attr())
        row = self.cells[self.y]
        if how == 0:
            span = range(self.x, self.columns)
        elif how == 1:
            span = range(0, self.x + 1)
        else:
            span = range(self.columns)
        self.cells_written += len(span)
        for c in span:
            row[c] = blank
        self.pending_wrap = False

    def _sgr(self, params):
        fg, bg, bold, dim, italic, underline, blink, reverse, invisible = self.attr
        i = 0
        while i < len(params):
            v = params[i] or 0
            if v == 0:
                fg = bg = None
                bold = dim = italic = underline = blink = reverse = invisible = False
            elif v == 1:
                bold = True
            elif v == 2:
                dim = True
            elif v == 3:
                italic = True
            elif v == 4:
                underline = True
            elif v in (5, 6):
                blink = True
            elif v == 7:
                reverse = True
            elif v == 8:
                invisible = True
            elif v == 22:
                bold = dim = False
            elif v == 23:
                italic = False
            elif v == 24:
                underline = False
            elif v == 25:
                blink = False
            elif v == 27:
                reverse = False
            elif v == 28:
                invisible = False
            elif 30 <= v <= 37:
                fg = v - 30
            elif v == 39:
                fg = None
            elif 40 <= v <= 47:
                bg = v - 40
            elif v == 49:
                bg = None
            elif 90 <= v <= 97:
                fg = v - 90 + 8
            elif 100 <= v <= 107:
                bg = v - 100 + 8
            elif v in (38, 48):
                colour = None
                if i + 2 < len(params) + 1 and i + 1 < len(params) and params[i + 1] == 5:
                    colour = params[i + 2] if i + 2 < len(params) else 0
                    i += 2
                elif i + 1 < len(params) and params[i + 1] == 2:
                    colour = tuple((params[i + k] or 0) if i + k < len(params) else 0
                                   for k in (2, 3, 4))
                    i += 4
                if v == 38:
                    fg = colour
                else:
                    bg = colour
            i += 1
        self.attr = (fg, bg, bold, dim, italic, underline, blink, reverse, invisible)


def minimal_update_bytes(before, after, cursor_moved=False):
    """A plain estimate of the bytes that a direct updater needs for a change: for each run
    of changed cells on a row, one absolute cursor move, one colour change wherever the
    colour differs from the cell before it in the run, and the characters themselves."""
    total = 0
    for r in range(len(after)):
        c = 0
        columns = len(after[r])
        while c < columns:
            if before[r][c] == after[r][c]:
                c += 1
                continue
            total += len('\x1b[%d;%dH' % (r + 1, c + 1))
            attr = None
            while c < columns and before[r][c] != after[r][c]:
                ch, a = after[r][c]
                if a != attr:
                    total += len(sgr_text(a))
                    attr = a
                total += len(ch.encode('utf-8'))
                c += 1
    if cursor_moved:
        total += 8
    return total


def sgr_text(attr):
    fg, bg, bold, dim, italic, underline, blink, reverse, invisible = attr
    parts = ['0']
    for flag, code in ((bold, '1'), (dim, '2'), (italic, '3'), (underline, '4'), (blink, '5'),
                       (reverse, '7'), (invisible, '8')):
        if flag:
            parts.append(code)
    for colour, base, bright in ((fg, 30, 90), (bg, 40, 100)):
        if colour is None:
            continue
        if isinstance(colour, tuple):
            parts.append('%d;2;%d;%d;%d' % ((base + 8,) + colour))
        elif colour < 8:
            parts.append(str(base + colour))
        elif colour < 16:
            parts.append(str(bright + colour - 8))
        else:
            parts.append('%d;5;%d' % (base + 8, colour))
    return '\x1b[' + ';'.join(parts) + 'm'
