// The terminal writer: screen memory to terminal bytes, cell by changed cell.
#define NCURSES_WIDECHAR 1
#include "terminal/output.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <wchar.h>

#include <curses.h>

#include "platform/pc.h"
#include "terminal/cp437.h"

namespace {

// A terminfo string as stored, delays ("$<5>") taken out: no terminal this program meets
// needs them, and a writer that keeps state cannot send them as tputs does.
std::string RawCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int count = 0;
  unsigned value = n < 0 ? 0u : unsigned(n);
  do {
    digits[count++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) out += digits[--count];
}

// The parameterised strings that nearly every terminal has, filled in without the terminfo
// interpreter (a frame fills in hundreds of them); false for any other form.
bool FilledPlainly(const std::string& format, int a, int b, std::string& out) {
  if (format == "\x1b[%i%p1%d;%p2%dH") { // cup
    out = "\x1b[";
    AppendNumber(out, a + 1);
    out += ';';
    AppendNumber(out, b + 1);
    out += 'H';
    return true;
  }
  if (format == "\x1b[%i%p1%dG" || format == "\x1b[%p1%dX") { // hpa, ech
    bool column = format[3] == 'i';
    out = "\x1b[";
    AppendNumber(out, column ? a + 1 : a);
    out += column ? 'G' : 'X';
    return true;
  }
  return false;
}

// The repeat of the character just sent, count more times (REP, CSI n b).
std::string RepeatBytes(int count) {
  std::string out = "\x1b[";
  AppendNumber(out, count);
  out += 'b';
  return out;
}

std::string Filled(const std::string& format, int a, int b = 0) {
  if (format.empty()) return "";
  std::string plain;
  if (FilledPlainly(format, a, b, plain)) return plain;
  const char* filled = tiparm(format.c_str(), a, b);
  return filled ? filled : "";
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

// A run of count cells that show glyph: the glyph once and the terminal's repeat for the
// rest, where it has shown it repeats that glyph and that is shorter (RepeatTail); otherwise
// the glyph count times.
void AppendGlyphRun(std::string& out, const OutputCodes& codes, const std::string& glyph, bool lineDrawing,
                    int count) {
  const std::string tail = RepeatTail(codes, glyph, lineDrawing, count - 1);
  out += glyph;
  if (!tail.empty()) {
    out += tail;
    return;
  }
  for (int i = 1; i < count; ++i) out += glyph;
}

// An SGR sequence without anything but parameters: ESC [ digits and semicolons m.
bool PlainSgr(const std::string& text, size_t from, size_t& bodyStart) {
  if (text.size() < from + 3 || text[from] != '\x1b' || text[from + 1] != '[' ||
      text.back() != 'm')
    return false;
  for (size_t i = from + 2; i + 1 < text.size(); ++i)
    if (!(text[i] == ';' || (text[i] >= '0' && text[i] <= '9'))) return false;
  bodyStart = from + 2;
  return true;
}

// Appends one rendition string; when it and the text that ends out since joinFrom are both
// plain SGR sequences, they go out as one ("\x1b[30m" "\x1b[47m" as "\x1b[30;47m").
void AppendRendition(std::string& out, size_t joinFrom, const std::string& code) {
  size_t codeBody = 0;
  size_t last = out.rfind("\x1b[");
  size_t lastBody = 0;
  if (!code.empty() && last != std::string::npos && last >= joinFrom &&
      PlainSgr(code, 0, codeBody) && out.back() == 'm' &&
      PlainSgr(out.substr(last), 0, lastBody)) {
    std::string params = code.substr(2, code.size() - 3);
    out.pop_back();
    if (out.size() == last + 2) out += '0'; // "\x1b[m" is "\x1b[0m"
    out += ';';
    out += params.empty() ? "0" : params;
    out += 'm';
    return;
  }
  out += code;
}

bool NeedsOff(const CellLook& from, const CellLook& to) {
  return (from.bold && !to.bold) || (from.reverse && !to.reverse) ||
         (from.underline && !to.underline) || (from.fg >= 0 && to.fg < 0) ||
         (from.bg >= 0 && to.bg < 0);
}

// Sets the rendition for look; returns whether it went through the reset.
bool SetLook(std::string& out, const OutputCodes& codes, OutputState& state,
             const CellLook& look) {
  CellLook want = look;
  want.hidden = false; // a hidden cell is drawn as a blank in its colours
  if (state.lookKnown && state.look == want) return false;
  size_t joinFrom = out.size();
  CellLook from = state.look;
  bool reset = !state.lookKnown || NeedsOff(from, want);
  if (reset) {
    out += codes.attributesOff;
    from = CellLook{};
  }
  if (want.bold && !from.bold) AppendRendition(out, joinFrom, codes.bold);
  if (want.reverse && !from.reverse) AppendRendition(out, joinFrom, codes.reverse);
  if (want.underline && !from.underline) AppendRendition(out, joinFrom, codes.underline);
  if (want.fg >= 0 && want.fg != from.fg && want.fg < 16)
    AppendRendition(out, joinFrom, codes.foreground[want.fg]);
  if (want.bg >= 0 && want.bg != from.bg && want.bg < 8)
    AppendRendition(out, joinFrom, codes.background[want.bg]);
  state.look = want;
  state.lookKnown = true;
  return reset;
}

struct Frame {
  const OutputCodes& codes;
  OutputState& state;
  uint8_t* shown;
  const uint8_t* screen;
  bool full;
  bool lineDrawing = false; // the line-drawing set is on
  CellLook looks[256]; // the rendition of each attribute, worked out once a frame
  bool blankGlyph[256]; // the code shows as a blank
  // A full frame draws the cells of its most common look first (as a clear in that colour
  // would paint them), then the rest: the look changes once for them all, and the frame
  // ends in the windows' colours, where the next change is.
  bool backgroundPass = false;
  CellLook background;
  std::bitset<screenMaxRows * screenColumns> drawn; // in this frame
};

uint32_t Offset(int row, int column) { return (uint32_t(row) * screenColumns + uint32_t(column)) * 2; }

// The cell now shows on the terminal as screen memory holds it.
void MarkShown(Frame& f, int row, int column) {
  uint32_t offset = Offset(row, column);
  f.shown[offset] = f.screen[offset];
  f.shown[offset + 1] = f.screen[offset + 1];
  f.drawn.set(size_t(row) * screenColumns + size_t(column));
}

const CellLook& LookAt(const Frame& f, int row, int column) {
  return f.looks[f.screen[Offset(row, column) + 1]];
}

bool ShowsBlank(const Frame& f, uint32_t offset, const CellLook& look) {
  return look.hidden || f.blankGlyph[f.screen[offset]];
}

bool Changed(const Frame& f, int row, int column) {
  uint32_t offset = Offset(row, column);
  if (!f.full) return f.shown[offset] != f.screen[offset] || f.shown[offset + 1] != f.screen[offset + 1];
  if (f.drawn[size_t(row) * screenColumns + size_t(column)]) return false;
  // After the clear every cell is a blank in the terminal's own colours.
  const CellLook& look = LookAt(f, row, column);
  if (ShowsBlank(f, offset, look) && look.bg < 0 && !look.bold && !look.reverse && !look.underline)
    return false;
  return !f.backgroundPass || look == f.background;
}

// The rendition for a cell; a reset that also leaves the line-drawing set (as xterm's and
// the Linux console's do) switches it off here too.
void SetCellLook(std::string& out, Frame& f, const CellLook& look) {
  if (SetLook(out, f.codes, f.state, look) && !f.codes.lineDrawingOff.empty() &&
      f.codes.attributesOff.find(f.codes.lineDrawingOff) != std::string::npos)
    f.lineDrawing = false;
}

void LineDrawing(std::string& out, Frame& f, bool on) {
  if (on == f.lineDrawing) return;
  out += on ? f.codes.lineDrawingOn : f.codes.lineDrawingOff;
  f.lineDrawing = on;
}

// Shows the glyph of the cell at (row, column) at the cursor for it and the count - 1 cells
// after it, which hold the same: the glyph once and the repeat, where the terminal has shown
// it repeats that glyph and that is shorter, otherwise the glyph for each cell. The cursor
// moves on (at the last column it waits for the next character, so its place is no longer
// known).
void PutGlyphs(std::string& out, Frame& f, int row, int column, int count) {
  uint32_t offset = Offset(row, column);
  uint8_t code = f.screen[offset];
  const CellLook& look = f.looks[f.screen[offset + 1]];
  const bool lineDrawing = !look.hidden && f.codes.glyphLineDrawing[code];
  SetCellLook(out, f, look);
  LineDrawing(out, f, lineDrawing);
  static const std::string blank = " "; // a hidden cell is drawn as a blank
  AppendGlyphRun(out, f.codes, look.hidden ? blank : f.codes.glyph[code], lineDrawing, count);
  for (int c = column; c < column + count; ++c) MarkShown(f, row, c);
  if (column + count >= f.state.terminalColumns) {
    f.state.row = f.state.column = -1;
  } else {
    f.state.column = column + count;
  }
}

// Moves the cursor to (row, column): by sending the few unchanged cells between when that
// is shorter, by a column move on the same row, or by a full cursor address.
void MoveTo(std::string& out, Frame& f, int row, int column) {
  OutputState& s = f.state;
  if (s.row == row && s.column == column) return;
  if (s.row == row && s.column >= 0 && column > s.column && column - s.column <= 3) {
    bool cheap = true;
    for (int c = s.column; c < column && cheap; ++c) {
      uint32_t offset = Offset(row, c);
      CellLook look = LookAt(f, row, c);
      cheap = !Changed(f, row, c) && s.lookKnown && look == s.look && !look.hidden &&
              f.codes.glyph[f.screen[offset]].size() == 1 &&
              f.codes.glyphLineDrawing[f.screen[offset]] == f.lineDrawing;
    }
    if (cheap) {
      for (int c = s.column; c < column; ++c) out += f.codes.glyph[f.screen[Offset(row, c)]];
      s.column = column;
      return;
    }
  }
  if (s.row == row && s.column > column && s.column - column <= 3 && !f.codes.cursorLeft.empty() &&
      f.codes.cursorLeft.size() * size_t(s.column - column) < 4) {
    for (int c = column; c < s.column; ++c) out += f.codes.cursorLeft;
    s.column = column;
    return;
  }
  if (s.row == row && !f.codes.columnAddress.empty()) out += Filled(f.codes.columnAddress, column);
  else out += Filled(f.codes.cursorAddress, row, column);
  s.row = row;
  s.column = column;
}

// Whether a run of blanks may be erased instead of written: only in the terminal's own
// background. An erase in the current background (bce) is not relied on: GNU screen, for
// one, erases in its own background whatever TERM says, and no reply shows it.
bool Erasable(const Frame& f, const CellLook& look) {
  return !f.codes.eraseChars.empty() && !look.reverse && !look.underline && look.bg < 0;
}

int BlankRun(const Frame& f, int row, int column) {
  uint32_t first = Offset(row, column);
  int run = 0;
  for (int c = column; c < screenColumns; ++c) {
    uint32_t offset = Offset(row, c);
    if (f.screen[offset + 1] != f.screen[first + 1]) break;
    CellLook look = LookAt(f, row, c);
    if (!ShowsBlank(f, offset, look)) break;
    ++run;
  }
  return run;
}

constexpr int eraseWorthFrom = 8; // an erase and the move after it cost about this much

// The changed cells from (row, column) on that hold the same character in the same colours,
// on this row: one glyph and a repeat may stand for them all.
int SameRun(const Frame& f, int row, int column) {
  uint32_t first = Offset(row, column);
  int end = screenColumns;
  if (row == f.state.terminalRows - 1 && f.codes.lastCellScrolls) end = f.state.terminalColumns - 1;
  if (end > f.state.terminalColumns) end = f.state.terminalColumns;
  int run = 0;
  for (int c = column; c < end; ++c) {
    uint32_t offset = Offset(row, c);
    if (f.screen[offset] != f.screen[first] || f.screen[offset + 1] != f.screen[first + 1] ||
        !Changed(f, row, c))
      break;
    ++run;
  }
  return run;
}

int FirstChange(const Frame& f, int row, int from = 0) {
  for (int column = from; column < screenColumns; ++column)
    if (Changed(f, row, column)) return column;
  return -1;
}

// The bytes of a move along the row from one column to another, about.
size_t MoveCost(const Frame& f, int from, int to) {
  if (from == to) return 0;
  if (to > from && to - from <= 3) return size_t(to - from);
  return f.codes.columnAddress.empty() ? 8 : Filled(f.codes.columnAddress, to).size();
}

// A run of blanks before more changes on the row: a blank and a repeat leave the cursor
// after the run, where an erase leaves it at the run's start.
bool RepeatBeatsErase(const Frame& f, int row, int column, int run) {
  if (f.codes.glyph[' '] != " " || column + run > f.state.terminalColumns) return false;
  std::string tail = RepeatTail(f.codes, " ", false, run - 1);
  if (tail.empty() || (row == f.state.terminalRows - 1 && f.codes.lastCellScrolls &&
                       column + run >= f.state.terminalColumns))
    return false;
  int next = FirstChange(f, row, column + run);
  size_t erase = Filled(f.codes.eraseChars, run).size() + (next < 0 ? 0 : MoveCost(f, column, next));
  size_t repeat = 1 + tail.size() + (next < 0 ? 0 : MoveCost(f, column + run, next));
  return repeat < erase;
}

void DrawRow(std::string& out, Frame& f, int row) {
  int column = 0;
  while (column < screenColumns) {
    if (!Changed(f, row, column)) {
      ++column;
      continue;
    }
    bool lastCell = row == f.state.terminalRows - 1 && column == f.state.terminalColumns - 1;
    if (lastCell && f.codes.lastCellScrolls) {
      MarkShown(f, row, column); // left out: writing it would scroll the screen
      ++column;
      continue;
    }
    CellLook look = LookAt(f, row, column);
    int run = ShowsBlank(f, Offset(row, column), look) ? BlankRun(f, row, column) : 0;
    MoveTo(out, f, row, column);
    if (run >= eraseWorthFrom && Erasable(f, look) && !RepeatBeatsErase(f, row, column, run)) {
      SetCellLook(out, f, look);
      LineDrawing(out, f, false);
      out += Filled(f.codes.eraseChars, run);
      for (int c = column; c < column + run; ++c) MarkShown(f, row, c);
      column += run;
      continue;
    }
    const int same = std::max(1, SameRun(f, row, column));
    PutGlyphs(out, f, row, column, same);
    column += same;
  }
}

} // namespace

std::string RepeatTail(const OutputCodes& codes, const std::string& glyph, bool lineDrawing,
                       int more) {
  bool plain = glyph.size() == 1 && !lineDrawing;
  if (codes.repeat == repeatNone || more < 1 || glyph.empty() ||
      !(plain || codes.repeat == repeatAll))
    return "";
  std::string tail = RepeatBytes(more);
  return tail.size() < glyph.size() * size_t(more) ? tail : "";
}

std::string RepeatProbeBytes(const OutputCodes& codes) {
  constexpr uint8_t line = 0xC4; // the single frame's top edge
  bool lineDrawing = codes.glyphLineDrawing[line];
  const std::string repeat = RepeatBytes(probeRepeats);
  std::string out;
  for (int i = 0; i < 2; ++i) {
    out += Filled(codes.cursorAddress, probeRow[i], 0);
    bool set = i == 1 && lineDrawing;
    if (set) out += codes.lineDrawingOn;
    out += i == 0 ? " " : codes.glyph[line];
    out += repeat;
    if (set) out += codes.lineDrawingOff;
    out += "\x1b[6n";
  }
  return out;
}

void PrepareGlyphs(OutputCodes& codes, bool utf8, bool checkWidth,
                   const std::string& lineDrawingPairs) {
  char lineDrawingSet[128] = {};
  for (size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2)
    if (uint8_t(lineDrawingPairs[i]) < 128)
      lineDrawingSet[uint8_t(lineDrawingPairs[i])] = lineDrawingPairs[i + 1];
  for (int code = 0; code < 256; ++code) {
    std::string& glyph = codes.glyph[code];
    glyph.clear();
    codes.glyphLineDrawing[code] = false;
    if (utf8) {
      char32_t ch = Cp437ToUnicode(uint8_t(code));
      if (checkWidth && ch >= 0x80 && wcwidth(wchar_t(ch)) != 1) ch = '?';
      AppendUtf8(glyph, ch);
      continue;
    }
    AsciiGlyph ascii = Cp437ToAscii(uint8_t(code));
    if (!ascii.lineDrawing) {
      glyph = std::string(1, ascii.glyph);
    } else if (lineDrawingSet[uint8_t(ascii.glyph)] && !codes.lineDrawingOn.empty()) {
      glyph = std::string(1, lineDrawingSet[uint8_t(ascii.glyph)]);
      codes.glyphLineDrawing[code] = true;
    } else {
      glyph = std::string(1, PlainAscii(ascii));
    }
  }
}

void LoadOutputCodes(OutputCodes& codes, TerminalColours colours, bool utf8) {
  codes.colours = colours;
  codes.clearScreen = RawCapability("clear");
  codes.attributesOff = RawCapability("sgr0");
  codes.bold = RawCapability("bold");
  codes.reverse = RawCapability("rev");
  codes.underline = RawCapability("smul");
  std::string setaf = RawCapability("setaf"), setab = RawCapability("setab");
  for (int colour = 0; colour < 16; ++colour) {
    codes.foreground[colour] = colours == coloursNone ? "" : Filled(setaf, colour);
    if (colour < 8) codes.background[colour] = colours == coloursNone ? "" : Filled(setab, colour);
  }
  codes.cursorAddress = RawCapability("cup");
  codes.columnAddress = RawCapability("hpa");
  codes.eraseChars = RawCapability("ech");
  codes.cursorLeft = RawCapability("cub1");
  codes.lineDrawingOn = RawCapability("smacs");
  codes.lineDrawingOff = RawCapability("rmacs");
  codes.lineDrawingEnable = RawCapability("enacs");
  codes.cursorHidden = RawCapability("civis");
  codes.cursorNormal = RawCapability("cnorm");
  codes.cursorBlock = RawCapability("cvvis");
  codes.lastCellScrolls = Flag("am") && !Flag("xenl");
  PrepareGlyphs(codes, utf8, true, utf8 ? "" : RawCapability("acsc"));
}

namespace {

// The look most of the cells a full frame draws have.
CellLook CommonLook(const Frame& f, int rows) {
  int counts[256] = {};
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < screenColumns; ++column)
      if (Changed(f, row, column)) ++counts[f.screen[Offset(row, column) + 1]];
  int best = 0;
  for (int attr = 0; attr < 256; ++attr) {
    // Attributes of one look count together.
    if (counts[attr] == 0 || !(f.looks[attr] == f.looks[best]) || attr == best) continue;
    counts[best] += counts[attr];
    counts[attr] = 0;
  }
  for (int attr = 0; attr < 256; ++attr)
    if (counts[attr] > counts[best]) best = attr;
  return f.looks[best];
}

// Rows go top to bottom, except that a row whose first change is already in the current
// rendition goes first: moving the menu bar then changes the rendition once, not twice.
void DrawChangedRows(std::string& out, Frame& f, int rows) {
  OutputState& state = f.state;
  int firstChange[screenMaxRows];
  int left = 0;
  for (int row = 0; row < rows; ++row) {
    firstChange[row] = FirstChange(f, row);
    if (firstChange[row] >= 0) ++left;
  }
  // While the cursor may wait (the screen saver), the rows in the rendition the frame starts
  // in go last instead: the frame then ends in the clock's colours on the clock's row, and
  // the next tick needs no colours and no long move.
  bool endInStartLook = state.cursorMayWait && state.lookKnown && !f.full;
  CellLook startLook = state.look;
  auto deferred = [&](int row) { return endInStartLook && LookAt(f, row, firstChange[row]) == startLook; };
  while (left > 0) {
    int next = -1;
    for (int row = 0; row < rows && next < 0; ++row)
      if (firstChange[row] >= 0 && state.lookKnown && LookAt(f, row, firstChange[row]) == state.look &&
          !deferred(row))
        next = row;
    for (int row = 0; row < rows && next < 0; ++row)
      if (firstChange[row] >= 0 && !deferred(row)) next = row;
    for (int row = 0; row < rows && next < 0; ++row)
      if (firstChange[row] >= 0) next = row;
    DrawRow(out, f, next);
    firstChange[next] = -1;
    --left;
  }
}

void PlaceCursor(std::string& out, Frame& f, int rows, int cursorKind, int cursorRow,
                 int cursorColumn) {
  OutputState& state = f.state;
  const OutputCodes& codes = f.codes;
  bool stays = cursorKind == 0 && state.cursorMayWait && !f.full && state.cursorRow == cursorRow &&
               state.cursorColumn == cursorColumn && !codes.cursorHidden.empty();
  state.cursorRow = cursorRow;
  state.cursorColumn = cursorColumn;
  if (stays) return;
  if (cursorKind == 0 && codes.cursorHidden.empty()) {
    MoveTo(out, f, rows - 1, screenColumns - 1); // it cannot be hidden: out of the way
    return;
  }
  // A hidden cursor too stays where the system put it (on the focused cell), so that
  // screen readers, magnifiers and copy modes that follow the cursor follow the focus.
  MoveTo(out, f, cursorRow, cursorColumn);
  if (cursorKind != 0 && state.cursorKind != cursorKind) {
    out += cursorKind == 2 && !codes.cursorBlock.empty() ? codes.cursorBlock : codes.cursorNormal;
    state.cursorKind = cursorKind;
  }
}

} // namespace

void RenderScreen(std::string& out, const OutputCodes& codes, OutputState& state,
                  uint8_t* shown, const uint8_t* screen, int rows, bool full, int cursorKind,
                  int cursorRow, int cursorColumn) {
  Frame f{codes, state, shown, screen, full, false, {}, {}, false, {}, {}};
  for (int code = 0; code < 256; ++code) {
    f.looks[code] = AttributeLook(uint8_t(code), codes.colours);
    f.blankGlyph[code] = codes.glyph[code] == " ";
  }
  if (full) state.cursorKind = -1; // a restore or another program may have shown it
  if (cursorKind == 0 && state.cursorKind != 0) {
    out += codes.cursorHidden; // hidden before drawing, so that it does not run along
    state.cursorKind = 0;
  }
  if (full) {
    // The clear paints the terminal's own background: every cell in a colour is drawn,
    // those of the most common look first.
    state.lookKnown = false;
    SetLook(out, codes, state, CellLook{});
    out += codes.clearScreen;
    state.row = 0;
    state.column = 0;
    f.background = CommonLook(f, rows);
    f.backgroundPass = true;
    DrawChangedRows(out, f, rows);
    f.backgroundPass = false;
  }
  DrawChangedRows(out, f, rows);
  // After a clear the cells left out show as they are: blanks in the terminal's colours.
  if (full) std::memcpy(shown, screen, size_t(rows) * screenColumns * 2);
  LineDrawing(out, f, false);
  PlaceCursor(out, f, rows, cursorKind, cursorRow, cursorColumn);
}

void ReleaseOutput(std::string& out, const OutputCodes& codes, OutputState& state) {
  if (state.lookKnown && !(state.look == CellLook{})) out += codes.attributesOff;
  state.lookKnown = false;
  state.look = CellLook{};
  state.row = state.column = -1;
  state.cursorKind = -1;
}

namespace {

// A look's rendition from the terminal's normal one.
void AppendLook(std::string& out, const OutputCodes& codes, const CellLook& look) {
  out += codes.attributesOff;
  if (look.bold) out += codes.bold;
  if (look.reverse) out += codes.reverse;
  if (look.underline) out += codes.underline;
  if (look.fg >= 0 && look.fg < 16) out += codes.foreground[look.fg];
  if (look.bg >= 0 && look.bg < 8) out += codes.background[look.bg];
}

} // namespace

CellLook PlainScreenLook(uint8_t attr, TerminalColours colours) {
  if ((attr & 0x7F) == 0x07) return CellLook{};
  return AttributeLook(attr, colours);
}

std::string ScreenAsText(const OutputCodes& codes, const uint8_t* screen, int rows,
                         bool utf8) {
  std::string out;
  for (int row = 0; row < rows; ++row) {
    // A blank shows as nothing only in the terminal's own background, without reverse
    // video or underline: coloured blanks at the end of a row are sent.
    auto looksBlank = [&](int column) {
      uint32_t offset = Offset(row, column);
      uint8_t ch = screen[offset];
      CellLook look = PlainScreenLook(screen[offset + 1], codes.colours);
      bool blankGlyph = look.hidden || ch == ' ' || ch == 0 || ch == 255;
      return blankGlyph && look.bg < 0 && !look.reverse && !look.underline;
    };
    int length = screenColumns;
    while (length > 0 && looksBlank(length - 1)) --length;
    bool lookKnown = false;
    CellLook current;
    for (int column = 0; column < length; ++column) {
      uint32_t offset = Offset(row, column);
      uint8_t code = screen[offset];
      CellLook look = PlainScreenLook(screen[offset + 1], codes.colours);
      CellLook shown = look;
      shown.hidden = false;
      if (!lookKnown || !(shown == current)) {
        if (lookKnown || !(shown == CellLook{})) AppendLook(out, codes, shown);
        current = shown;
        lookKnown = true;
      }
      std::string glyph;
      if (look.hidden) glyph = " ";
      else if (utf8) AppendUtf8(glyph, Cp437ToUnicode(code));
      else glyph = std::string(1, PlainAscii(Cp437ToAscii(code)));
      // A run of the same cell at once.
      int same = 1;
      while (column + same < length && screen[Offset(row, column + same)] == code &&
             screen[Offset(row, column + same) + 1] == screen[offset + 1])
        ++same;
      AppendGlyphRun(out, codes, glyph, false, same);
      column += same - 1;
    }
    if (lookKnown && !(current == CellLook{})) out += codes.attributesOff;
    out += '\n';
  }
  return out;
}
