// The key decoder: xterm, VTE, kitty, alacritty, tmux, GNU screen and Linux console key
// sequences, the terminal's own terminfo key strings, kitty and modifyOtherKeys key reports,
// SGR and X10 mouse reports, bracketed paste, UTF-8 text. Sequences follow one grammar
// (ESC [ parameters intermediates final, ESC O final, ESC P / ESC ] ... string terminator),
// so a sequence that is not known, or a terminal's reply to a query, is recognised as a
// whole and dropped, never typed. An Escape right before a whole key sequence is Alt with
// that key (rxvt-unicode and mlterm send Alt+arrows so).
#include "terminal/keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/key_codes.h"
#include "terminal/cp437.h"

namespace {

constexpr uint8_t esc = 0x1B;
constexpr size_t maxPending = 256; // longer unfinished sequences are garbage

// A paste's end marker, and its start marker (a second start inside a paste is dropped).
constexpr std::string_view pasteEnd = "\x1b[201~";
constexpr std::string_view pasteStart = "\x1b[200~";

TermInput Key(uint8_t character) { return TermInput{false, character, 0, 0, 0, 0}; }
TermInput Extended(uint8_t scan) { return TermInput{false, 0, scan, 0, 0, 0}; }
TermInput Pasted(uint8_t character) {
  TermInput in = Key(character);
  in.pasted = true;
  return in;
}

bool IsLetter(uint32_t c) { return c < 0x80 && IsAsciiLetter(char(c)); }

// A byte below 128 typed on its own.
TermInput AsciiKey(uint8_t b) {
  if (b == 0x7F) return Key(8); // DEL from the Backspace key
  if (b == 0) return Extended(scanCtrlAt);
  return Key(b);
}

// A typed character given as a Unicode code point.
void PushCodePoint(uint32_t cp, std::vector<TermInput>& out) {
  if (cp < 0x80) {
    out.push_back(AsciiKey(uint8_t(cp)));
    return;
  }
  int code = UnicodeToCp437(char32_t(cp));
  if (code >= 0) out.push_back(Key(uint8_t(code)));
}

// Length of the UTF-8 character at buf[at]: 0 when it is not complete yet, -1 when the
// byte there does not start a valid character. cp gets the code point.
int Utf8Char(std::string_view buf, size_t at, uint32_t& cp) {
  uint8_t lead = uint8_t(buf[at]);
  int length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (at + k >= buf.size()) return 0;
    uint8_t next = uint8_t(buf[at + k]);
    if ((next & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (next & 0x3F);
  }
  return length;
}

// The Alt code of a character key: letters, digits and the punctuation keys of the PC
// keyboard, Backspace, Tab, Enter and Escape; a blank stays a blank (as on the PC).
TermInput AltCharacter(uint32_t c) {
  if (IsLetter(c)) return Extended(AltScanCode(char(c)));
  if (c >= '1' && c <= '9') return Extended(uint8_t(altDigit1 + (c - '1')));
  switch (c) {
  case '0': return Extended(altDigit0);
  case '-': return Extended(altMinus);
  case '=': return Extended(altEquals);
  case '[': return Extended(altLeftBracket);
  case ']': return Extended(altRightBracket);
  case ';': return Extended(altSemicolon);
  case '\'': return Extended(altQuote);
  case '`': return Extended(altBackquote);
  case '\\': return Extended(altBackslash);
  case ',': return Extended(altComma);
  case '.': return Extended(altPeriod);
  case '/': return Extended(altSlash);
  case 8: case 0x7F: return Extended(altBackspace);
  case 9: return Extended(altTab);
  case 13: return Extended(altEnter);
  case 27: return Extended(altEscape);
  case ' ': return Key(' ');
  default: return Extended(scanNoAltCode);
  }
}

// ESC O final (and the keypad's application mode).
uint8_t Ss3Scan(uint8_t final) {
  switch (final) {
  case 'A': case 'a': return scanUp;
  case 'B': case 'b': return scanDown;
  case 'C': case 'c': return scanRight;
  case 'D': case 'd': return scanLeft;
  case 'H': return scanHome;
  case 'F': return scanEnd;
  case 'P': return scanF1;
  case 'Q': return scanF2;
  case 'R': return scanF3;
  case 'S': return scanF4;
  default: return 0;
  }
}
char Ss3Keypad(uint8_t final) {
  if (final >= 'p' && final <= 'y') return char('0' + (final - 'p'));
  switch (final) {
  case 'M': return 13;
  case 'j': return '*';
  case 'k': return '+';
  case 'l': return ',';
  case 'm': return '-';
  case 'n': return '.';
  case 'o': return '/';
  case 'X': return '=';
  default: return 0;
  }
}

// ESC [ number ~ (also rxvt's ^ and @ forms with Ctrl / Ctrl-Shift).
uint8_t TildeScan(int number) {
  switch (number) {
  case 1: case 7: return scanHome;
  case 2: return scanIns;
  case 3: return scanDel;
  case 4: case 8: return scanEnd;
  case 5: return scanPgUp;
  case 6: return scanPgDn;
  case 11: return scanF1;
  case 12: return scanF2;
  case 13: return scanF3;
  case 14: return scanF4;
  case 15: return scanF5;
  case 17: return scanF6;
  case 18: return scanF7;
  case 19: return scanF8;
  case 20: return scanF9;
  case 21: return scanF10;
  case 23: return scanF11;
  case 24: return scanF12;
  default: return 0;
  }
}

// A modifier parameter (1 + the bits 1 Shift, 2 Alt, 4 Ctrl) holds Alt.
bool AltIn(int mods) { return mods > 1 && ((mods - 1) & 2); }

void PushScan(uint8_t scan, bool alt, std::vector<TermInput>& out) {
  if (scan) out.push_back(alt ? WithAlt(Extended(scan)) : Extended(scan));
}

// kitty's numbers for the keypad keys (reported apart from the main keys).
void KittyKeypad(uint32_t code, bool ctrl, bool alt, std::vector<TermInput>& out) {
  static constexpr char text[] = "0123456789./*-+\r=,";
  static constexpr uint8_t moves[] = {scanLeft, scanRight, scanUp,  scanDown, scanPgUp,
                                      scanPgDn, scanHome,  scanEnd, scanIns,  scanDel};
  uint32_t index = code - 57399;
  TermInput key;
  if (index < sizeof text - 1) {
    char c = text[index];
    key = Key(c == '\r' && ctrl ? 10 : uint8_t(c));
  } else if (index - 18 < sizeof moves) {
    key = Extended(moves[index - 18]);
  } else {
    return;
  }
  out.push_back(alt ? WithAlt(key) : key);
}

// A key reported with its modifiers (kitty's CSI code;mods u, xterm's modifyOtherKeys
// CSI 27;mods;code ~): mods is 1 + the modifier bits (1 Shift, 2 Alt, 4 Ctrl).
void ModifiedKey(uint32_t code, int mods, std::vector<TermInput>& out) {
  int bits = mods > 1 ? mods - 1 : 0;
  bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (code >= 57399 && code <= 57427) {
    KittyKeypad(code, ctrl, alt, out);
    return;
  }
  if (alt) {
    out.push_back(AltCharacter(code == 127 ? 8 : code));
    return;
  }
  switch (code) {
  case 13: out.push_back(Key(ctrl ? 10 : 13)); return;
  case 27: out.push_back(Key(27)); return;
  case 9: out.push_back(shift ? Extended(scanBackTab) : Key(9)); return;
  case 8: case 127: out.push_back(Key(8)); return;
  default: break;
  }
  if (code < 32) {
    out.push_back(AsciiKey(uint8_t(code))); // code 0 is Ctrl-@, never the Ctrl-Break entry
  } else if (ctrl) {
    if (code >= 0x40 && code <= 0x7E) out.push_back(AsciiKey(uint8_t(code & 0x1F)));
  } else {
    PushCodePoint(code, out);
  }
}

void MouseReport(KeyDecoder& d, int b, int x, int y, bool release, std::vector<TermInput>& out) {
  int dx = 0, dy = 0;
  if (d.mouseX >= 0) {
    dx = x - d.mouseX;
    dy = y - d.mouseY;
  }
  d.mouseX = x;
  d.mouseY = y;
  static constexpr uint8_t buttonBit[4] = {1, 4, 2, 0}; // left, middle, right, none
  uint8_t bit = buttonBit[b & 3];
  if (b & 64) {
    dx = 0;
    dy = (b & 1) ? 1 : -1; // the wheel counts as motion
  } else if (b & 32) {
    d.mouseButtons = bit;
    if (dx == 0 && dy == 0) dx = 1; // the terminal reports motion only when the mouse moved
  } else if (release) {
    d.mouseButtons = bit ? uint8_t(d.mouseButtons & ~bit) : 0;
  } else {
    d.mouseButtons |= bit;
  }
  TermInput input;
  input.mouse = true;
  input.buttons = d.mouseButtons;
  input.dx = dx;
  input.dy = dy;
  out.push_back(input);
}

// Parameters of a control sequence: numbers separated by ';', each with ':' sub-values.
struct CsiParams {
  int value[4] = {-1, -1, -1, -1};
  int sub[4] = {-1, -1, -1, -1}; // the first sub-value after ':'
  int count = 0;
};
CsiParams ReadParams(std::string_view text) {
  CsiParams p;
  int field = 0, part = 0;
  for (char c : text) {
    if (c == ';') {
      ++field;
      part = 0;
      continue;
    }
    if (c == ':') {
      ++part;
      continue;
    }
    if (c < '0' || c > '9' || field >= 4 || part > 1) continue;
    int& v = part == 0 ? p.value[field] : p.sub[field];
    if (v < 0) v = 0;
    if (v < 10000000) v = v * 10 + (c - '0');
  }
  p.count = text.empty() ? 0 : field + 1;
  return p;
}

void CsiKey(KeyDecoder& d, std::string_view params, bool intermediates, uint8_t final,
            std::vector<TermInput>& out) {
  char marker = 0;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
    marker = params[0];
    params.remove_prefix(1);
  }
  CsiParams p = ReadParams(params);
  if (marker == '<' && (final == 'M' || final == 'm') && p.count == 3) {
    MouseReport(d, p.value[0], p.value[1], p.value[2], final == 'm', out);
    return;
  }
  if (marker || intermediates) return; // reports and private sequences: not keys
  int first = p.value[0];
  bool alt = AltIn(p.value[1]);
  switch (final) {
  case 'A': case 'B': case 'C': case 'D': case 'a': case 'b': case 'c': case 'd':
  case 'H': case 'F':
    PushScan(Ss3Scan(final), alt, out);
    return;
  case 'P': case 'Q': case 'R': case 'S':
    // kitty's F1-F4 (CSI P is st's Delete outside keypad-transmit mode, where its terminfo
    // says so); not a position report.
    if (first <= 1) PushScan(Ss3Scan(final), alt, out);
    return;
  case 'h':
    if (first == 4 && p.count == 1) out.push_back(Extended(scanIns)); // st's Insert, likewise
    return;
  case 'Z': out.push_back(Extended(alt ? scanNoAltCode : uint8_t(scanBackTab))); return;
  case '~': case '^': case '@':
    if (first == 27 && p.count >= 3 && final == '~')
      ModifiedKey(uint32_t(p.value[2]), p.value[1], out);
    else if (first == 200 && p.count == 1 && final == '~')
      d.mode = decodingPaste;
    else
      PushScan(TildeScan(first), alt, out);
    return;
  case 'u':
    if (first >= 0 && p.sub[1] != 3) ModifiedKey(uint32_t(first), p.value[1], out); // 3: release
    return;
  case 'M':
    if (p.count == 3) MouseReport(d, p.value[0] - 32, p.value[1], p.value[2], (p.value[0] & 3) == 3, out);
    return;
  default: return;
  }
}

// ESC [ ...: returns the bytes used, 0 while the sequence is not complete.
size_t ParseCsi(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  if (buf.size() < 3) return 0;
  if (buf[2] == '[') { // the Linux console's F1-F5
    if (buf.size() < 4) return 0;
    uint8_t f = uint8_t(buf[3]);
    if (f >= 'A' && f <= 'E') out.push_back(Extended(uint8_t(scanF1 + (f - 'A'))));
    return 4;
  }
  if (buf[2] == 'M') { // X10 mouse: three bytes, each 32 + value
    if (buf.size() < 6) return 0;
    int b = uint8_t(buf[3]) - 32;
    MouseReport(d, b, uint8_t(buf[4]) - 32, uint8_t(buf[5]) - 32, (b & 3) == 3 && !(b & 96), out);
    return 6;
  }
  size_t i = 2;
  while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i;
  size_t paramsEnd = i;
  while (i < buf.size() && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
  if (i >= buf.size()) return 0;
  uint8_t final = uint8_t(buf[i]);
  if (final < 0x40 || final > 0x7E) {
    if (i == 2) { // ESC [ and then no sequence: Alt-[
      out.push_back(Extended(altLeftBracket));
      return 2;
    }
    return i; // broken off: drop what came before
  }
  CsiKey(d, buf.substr(2, paramsEnd - 2), i > paramsEnd, final, out);
  return i + 1;
}

// ESC O ... (old xterms put a modifier digit before the final byte).
size_t ParseSs3(std::string_view buf, std::vector<TermInput>& out) {
  size_t i = 2;
  int mods = 0;
  while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3F) {
    if (buf[i] >= '0' && buf[i] <= '9' && mods < 1000) mods = mods * 10 + (buf[i] - '0');
    ++i;
  }
  if (i >= buf.size()) return 0;
  uint8_t final = uint8_t(buf[i]);
  if (final < 0x40 || final > 0x7E) {
    if (i == 2) { // ESC O and then something else: Alt-O
      out.push_back(Extended(AltScanCode('O')));
      return 2;
    }
    return i;
  }
  bool alt = AltIn(mods);
  if (uint8_t scan = Ss3Scan(final)) {
    PushScan(scan, alt, out);
  } else if (char c = Ss3Keypad(final)) {
    out.push_back(alt ? AltCharacter(uint8_t(c)) : Key(uint8_t(c)));
  }
  return i + 1;
}

// The bytes that may follow ESC P in a terminal's reply (DECRQSS "1 $ r", XTGETTCAP "1 + r",
// XTVERSION "> |", DA3 "! |"); after anything else ESC P is Alt-P.
bool StartsDeviceString(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '$' || c == '>' || c == '!' || c == '|' || c == '+' ||
         c == '=';
}

// ESC and one more character (no sequence): Alt with that key.
size_t AltPrefixed(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  uint8_t c = uint8_t(buf[1]);
  if (c == esc) { // Escape, then a key of its own
    out.push_back(Key(27));
    return 1;
  }
  if (c < 0x20 && c != 8 && c != 9 && c != 13) { // Alt with a Ctrl key: no PC code
    out.push_back(Extended(scanNoAltCode));
    return 2;
  }
  if (c < 0x80) {
    out.push_back(AltCharacter(c));
    return 2;
  }
  if (!d.utf8) {
    out.push_back(Extended(scanNoAltCode));
    return 2;
  }
  uint32_t cp = 0;
  int length = Utf8Char(buf, 1, cp);
  if (length == 0) return 0;
  out.push_back(Extended(scanNoAltCode));
  return length < 0 ? 2 : size_t(1 + length);
}

// One whole input at the front of buf by the built-in grammar: returns the bytes used, 0
// when more must come.
size_t ParseBuiltIn(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  uint8_t b = uint8_t(buf[0]);
  if (b != esc) {
    if (b < 0x80) {
      out.push_back(AsciiKey(b));
      return 1;
    }
    if (!d.utf8) {
      PushCodePoint(b, out);
      return 1;
    }
    uint32_t cp = 0;
    int length = Utf8Char(buf, 0, cp);
    if (length < 0) return 1; // not UTF-8: dropped
    if (length == 0) return 0;
    PushCodePoint(cp, out);
    return size_t(length);
  }
  if (buf.size() < 2) return 0;
  uint8_t c = uint8_t(buf[1]);
  if (c == '[') return ParseCsi(d, buf, out);
  if (c == 'O') return ParseSs3(buf, out);
  if (c == 'P' || c == ']' || c == '_') {
    // A device control, operating system or application string (DECRQSS, colour and
    // graphics replies), unless the next byte says it is Alt with the key.
    if (buf.size() < 3) return 0;
    uint8_t next = uint8_t(buf[2]);
    bool string = c == 'P' ? StartsDeviceString(next)
                : c == ']' ? next >= '0' && next <= '9'
                           : next == 'G';
    if (string) {
      d.mode = decodingString;
      return 2;
    }
  }
  return AltPrefixed(d, buf, out);
}

// One input with the terminal's own key strings taking precedence: the grammar finds where
// the input ends, the terminal's string for those bytes (if it has one) says what it is.
size_t ParseUnit(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  size_t first = out.size();
  size_t used = ParseBuiltIn(d, buf, out);
  if (used == 0 || d.keyStrings.empty()) return used;
  std::string_view whole = buf.substr(0, used);
  for (const KeyString& known : d.keyStrings)
    if (known.bytes == whole) {
      out.resize(first);
      out.push_back(known.key);
      break;
    }
  return used;
}

// Reads one input at the front of buf; returns the bytes used, 0 when more must come.
size_t ParseOne(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  if (buf.size() >= 2 && uint8_t(buf[0]) == esc && uint8_t(buf[1]) == esc) {
    if (buf.size() < 3) return 0;
    if (buf[2] == '[' || buf[2] == 'O') {
      // Escape right before a whole key sequence: Alt with that key, one key. Anything else
      // there (a mouse report, a reply, a paste) comes after an Escape of its own.
      const uint8_t buttons = d.mouseButtons;
      const int mouseX = d.mouseX, mouseY = d.mouseY;
      std::vector<TermInput> inner;
      size_t used = ParseUnit(d, buf.substr(1), inner);
      if (used == 0) return 0;
      // (ESC [ or ESC O with no sequence after it is Alt with a key itself, no sequence.)
      if (used >= 3 && inner.size() == 1 && !inner[0].mouse && d.mode == decodingKeys) {
        out.push_back(WithAlt(inner[0]));
        return 1 + used;
      }
      d.mode = decodingKeys; // read again after the Escape
      d.mouseButtons = buttons;
      d.mouseX = mouseX;
      d.mouseY = mouseY;
    }
    out.push_back(Key(27));
    return 1;
  }
  return ParseUnit(d, buf, out);
}

// One piece of a paste: a printable character (marked as pasted), the end marker, or a
// control character, which a paste never types.
size_t ParsePasted(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
  uint8_t b = uint8_t(buf[0]);
  if (b == esc) {
    if (buf.size() < pasteEnd.size() &&
        (pasteEnd.substr(0, buf.size()) == buf || pasteStart.substr(0, buf.size()) == buf))
      return 0;
    if (buf.substr(0, pasteEnd.size()) == pasteEnd) {
      d.mode = decodingKeys;
      return pasteEnd.size();
    }
    return buf.substr(0, pasteStart.size()) == pasteStart ? pasteStart.size() : 1;
  }
  if (b < 0x80) {
    if (b >= 0x20 && b != 0x7F) out.push_back(Pasted(b));
    return 1;
  }
  uint32_t cp = b;
  int length = 1;
  if (d.utf8) {
    length = Utf8Char(buf, 0, cp);
    if (length < 0) return 1;
    if (length == 0) return 0;
  }
  int code = UnicodeToCp437(char32_t(cp));
  if (code >= 0) out.push_back(Pasted(uint8_t(code)));
  return size_t(length);
}

// The body of a string: everything up to its terminator (ST, that is ESC \, or BEL; CAN and
// SUB cancel it) is dropped. An Escape followed by anything else ends the string and
// starts a sequence of its own.
size_t ParseString(KeyDecoder& d, std::string_view buf) {
  for (size_t i = 0; i < buf.size(); ++i) {
    uint8_t b = uint8_t(buf[i]);
    if (b == 0x07 || b == 0x18 || b == 0x1A) {
      d.mode = decodingKeys;
      return i + 1;
    }
    if (b != esc) continue;
    if (i + 1 >= buf.size()) return i;
    d.mode = decodingKeys;
    return buf[i + 1] == '\\' ? i + 2 : i;
  }
  return buf.size();
}

// After a pause: what an unfinished sequence stands for.
void DecidePending(std::string_view pending, std::vector<TermInput>& out) {
  while (pending.size() >= 2 && uint8_t(pending[0]) == esc && uint8_t(pending[1]) == esc) {
    out.push_back(Key(27));
    pending.remove_prefix(1);
  }
  if (pending == "\x1b") out.push_back(Key(27));
  else if (pending == "\x1bO") out.push_back(Extended(AltScanCode('O')));
  else if (pending == "\x1bP") out.push_back(Extended(AltScanCode('P')));
  else if (pending == "\x1b[") out.push_back(Extended(altLeftBracket));
  else if (pending == "\x1b]") out.push_back(Extended(altRightBracket));
  else if (pending == "\x1b_") out.push_back(Extended(scanNoAltCode));
  // anything else is the broken-off start of a sequence or character: dropped
}

// After a pause inside a paste: what is held is pasted text (an Escape and a broken-off
// character typing nothing).
void DecidePasted(KeyDecoder& d, std::string_view pending, std::vector<TermInput>& out) {
  while (!pending.empty()) {
    size_t used = uint8_t(pending[0]) == esc ? 1 : ParsePasted(d, pending, out);
    pending.remove_prefix(used ? used : pending.size());
  }
}

// The pending bytes decided after a pause, in whatever mode the decoder is.
void DecideNow(KeyDecoder& d, std::vector<TermInput>& out) {
  if (d.mode == decodingPaste) DecidePasted(d, d.pending, out);
  else if (d.mode == decodingString) d.mode = decodingKeys; // broken off before its end
  else DecidePending(d.pending, out);
  d.pending.clear();
}

int32_t AddMs(int32_t total, int32_t more) {
  if (more <= 0) return total;
  return total > INT32_MAX - more ? INT32_MAX : total + more;
}

struct ScanName {
  uint8_t scan;
  const char* name;
};
constexpr ScanName scanNames[] = {
    {scanCtrlAt, "Ctrl-@"},        {scanBackTab, "Shift-Tab"},     {scanHome, "Home"},
    {scanUp, "Up"},                {scanPgUp, "PgUp"},             {scanLeft, "Left"},
    {scanRight, "Right"},          {scanEnd, "End"},               {scanDown, "Down"},
    {scanPgDn, "PgDn"},            {scanIns, "Ins"},               {scanDel, "Del"},
    {scanF11, "F11"},              {scanF12, "F12"},               {altEscape, "Alt-Escape"},
    {altBackspace, "Alt-Backspace"}, {altLeftBracket, "Alt-["},    {altRightBracket, "Alt-]"},
    {altEnter, "Alt-Enter"},       {altSemicolon, "Alt-;"},        {altQuote, "Alt-'"},
    {altBackquote, "Alt-`"},       {altBackslash, "Alt-\\"},       {altComma, "Alt-,"},
    {altPeriod, "Alt-."},          {altSlash, "Alt-/"},            {altMinus, "Alt--"},
    {altEquals, "Alt-="},          {altF11, "Alt-F11"},            {altF12, "Alt-F12"},
    {altHome, "Alt-Home"},         {altUp, "Alt-Up"},              {altPgUp, "Alt-PgUp"},
    {altLeft, "Alt-Left"},         {altRight, "Alt-Right"},        {altEnd, "Alt-End"},
    {altDown, "Alt-Down"},         {altPgDn, "Alt-PgDn"},          {altIns, "Alt-Ins"},
    {altDel, "Alt-Del"},           {altTab, "Alt-Tab"},
    {scanNoAltCode, "Alt with a key the PC has no code for: does nothing"},
};

// A name and a number after it ("F" 5 is "F5").
std::string Numbered(const char* name, int number) {
  std::string text = name;
  text += std::to_string(number);
  return text;
}

std::string ExtendedName(uint8_t scan) {
  for (const ScanName& known : scanNames)
    if (known.scan == scan) return known.name;
  if (scan >= scanF1 && scan <= scanF10) return Numbered("F", scan - scanF1 + 1);
  if (scan >= altF1 && scan <= altF10) return Numbered("Alt-F", scan - altF1 + 1);
  if (scan >= altDigit1 && scan <= altDigit0) return Numbered("Alt-", (scan - altDigit1 + 1) % 10);
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (AltScanCode(letter) == scan) return std::string("Alt-") + letter;
  return "";
}

} // namespace

// The keypad's corner keys (ka1, kc1, ...) are left out: their strings are the keypad's
// digits in application mode, and terminals disagree about which corner is which.
const TerminfoKey terminfoKeys[] = {
    {"kcuu1", 0, scanUp},    {"kcud1", 0, scanDown}, {"kcub1", 0, scanLeft},
    {"kcuf1", 0, scanRight}, {"khome", 0, scanHome}, {"kend", 0, scanEnd},
    {"kich1", 0, scanIns},   {"kdch1", 0, scanDel},  {"kpp", 0, scanPgUp},
    {"knp", 0, scanPgDn},    {"kent", 13, 0},        {"kcbt", 0, scanBackTab},
    {"kbs", 8, 0},           {"kf1", 0, scanF1},     {"kf2", 0, scanF2},
    {"kf3", 0, scanF3},      {"kf4", 0, scanF4},     {"kf5", 0, scanF5},
    {"kf6", 0, scanF6},      {"kf7", 0, scanF7},     {"kf8", 0, scanF8},
    {"kf9", 0, scanF9},      {"kf10", 0, scanF10},   {"kf11", 0, scanF11},
    {"kf12", 0, scanF12},
};
const int terminfoKeyCount = int(sizeof terminfoKeys / sizeof terminfoKeys[0]);

void LearnKeyString(KeyDecoder& d, std::string_view bytes, const TerminfoKey& key) {
  bool sequence = bytes.size() >= 2 && bytes.size() <= 32 && uint8_t(bytes[0]) == esc;
  bool backspace = bytes.size() == 1 && (bytes[0] == 8 || bytes[0] == 0x7F) && key.character == 8;
  if (!sequence && !backspace) return;
  for (const KeyString& known : d.keyStrings)
    if (known.bytes == bytes) return;
  d.keyStrings.push_back(KeyString{std::string(bytes), TermInput{false, key.character, key.scan, 0, 0, 0}});
}

uint8_t AltScanCode(char letter) {
  // The letter keys' scan codes, row by row of the keyboard.
  static constexpr uint8_t scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') return scans[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return scans[letter - 'A'];
  return 0;
}

TermInput WithAlt(const TermInput& in) {
  if (in.mouse) return in;
  if (in.character != 0) return AltCharacter(in.character);
  switch (in.scan) {
  case scanHome: return Extended(altHome);
  case scanUp: return Extended(altUp);
  case scanPgUp: return Extended(altPgUp);
  case scanLeft: return Extended(altLeft);
  case scanRight: return Extended(altRight);
  case scanEnd: return Extended(altEnd);
  case scanDown: return Extended(altDown);
  case scanPgDn: return Extended(altPgDn);
  case scanIns: return Extended(altIns);
  case scanDel: return Extended(altDel);
  case scanF11: return Extended(altF11);
  case scanF12: return Extended(altF12);
  default: break;
  }
  if (in.scan >= scanF1 && in.scan <= scanF10) return Extended(uint8_t(altF1 + (in.scan - scanF1)));
  // Already Alt with its key (mlterm sends Escape before a sequence that says Alt itself).
  return ExtendedName(in.scan).starts_with("Alt") ? in : Extended(scanNoAltCode);
}

PendingVerdict JudgePending(std::string_view pending, int32_t elapsedMs, int32_t escapeDelayMs) {
  if (pending.empty()) return pendingWait;
  return elapsedMs >= escapeDelayMs ? pendingDecide : pendingWait;
}

void DecodeInput(KeyDecoder& d, std::string_view bytes, int32_t elapsedMs,
                 std::vector<TermInput>& out) {
  d.quietMs = AddMs(d.quietMs, elapsedMs);
  if (!bytes.empty()) {
    if (d.mode == decodingPaste && d.quietMs >= d.pasteTimeoutMs) {
      // The paste's end marker never came: what follows the pause is keys.
      DecidePasted(d, d.pending, out);
      d.pending.clear();
      d.mode = decodingKeys;
    }
    d.pending.append(bytes);
    d.pendingMs = 0;
    d.quietMs = 0;
  } else {
    d.pendingMs = AddMs(d.pendingMs, elapsedMs);
  }
  size_t at = 0;
  while (at < d.pending.size()) {
    DecoderMode before = d.mode;
    std::string_view rest = std::string_view(d.pending).substr(at);
    size_t used = d.mode == decodingPaste ? ParsePasted(d, rest, out)
                : d.mode == decodingString ? ParseString(d, rest)
                                           : ParseOne(d, rest, out);
    if (used == 0 && d.mode == before) break;
    at += used;
  }
  d.pending.erase(0, at);
  if (!d.pending.empty()) {
    if (bytes.empty() && JudgePending(d.pending, d.pendingMs, d.escapeDelayMs) == pendingDecide)
      DecideNow(d, out);
    else if (d.pending.size() > maxPending)
      d.pending.clear();
  }
  if (bytes.empty()) {
    // A string whose terminator does not come is given up after the Escape delay, a paste
    // whose end marker does not come after its own, longer, pause.
    if (d.mode == decodingString && d.quietMs >= d.escapeDelayMs) d.mode = decodingKeys;
    if (d.mode == decodingPaste && d.quietMs >= d.pasteTimeoutMs) {
      DecidePasted(d, d.pending, out);
      d.pending.clear();
      d.mode = decodingKeys;
    }
  }
  if (d.pending.empty()) d.pendingMs = 0;
}

int32_t DecoderWaitMs(const KeyDecoder& d) {
  if (d.pending.empty()) return -1;
  int32_t left = d.escapeDelayMs - d.pendingMs;
  return left > 0 ? left : 0;
}

int32_t EscapeDelayFromEnvironment(const char* escdelay) {
  if (!escdelay || !*escdelay) return 25;
  char* end = nullptr;
  long ms = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || ms < 0) return 25;
  return ms > 60000 ? 60000 : int32_t(ms);
}

std::string DescribeInput(const TermInput& in) {
  if (in.mouse)
    return "mouse buttons " + std::to_string(in.buttons) + " dx " + std::to_string(in.dx) +
           " dy " + std::to_string(in.dy);
  if (in.character == 0) {
    std::string text = "extended " + std::to_string(in.scan);
    std::string name = ExtendedName(in.scan);
    return name.empty() ? text : text + " (" + name + ")";
  }
  std::string text = (in.pasted ? "pasted key " : "key ") + std::to_string(in.character);
  switch (in.character) {
  case 8: return text + " (Backspace)";
  case 9: return text + " (Tab)";
  case 10: return text + " (LF: Ctrl-J, Ctrl-Enter)";
  case 13: return text + " (Enter)";
  case 27: return text + " (Escape)";
  default: break;
  }
  if (in.character < 32) return text + " (Ctrl-" + char('@' + in.character) + ")";
  if (in.character < 127) return text + " '" + char(in.character) + "'";
  return text;
}

std::string KeyTestLine(std::string_view bytes, const std::vector<TermInput>& inputs,
                        DecoderMode before, DecoderMode after, bool utf8) {
  constexpr size_t shownBytes = 24;
  std::string line = "bytes";
  char hex[8];
  for (size_t i = 0; i < bytes.size() && i < shownBytes; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", uint8_t(bytes[i]));
    line += hex;
  }
  if (bytes.size() > shownBytes) line += " ... (" + std::to_string(bytes.size()) + " bytes)";
  line += "  ->  ";
  std::vector<std::string> parts;
  bool pasted = std::any_of(inputs.begin(), inputs.end(), [](const TermInput& in) { return in.pasted; });
  bool begins = before != decodingPaste && (after == decodingPaste || pasted);
  bool ends = after != decodingPaste && (before == decodingPaste || pasted);
  size_t pasteFrom = begins && !pasted ? inputs.size() : 0; // parts before the paste's text
  size_t pasteTo = 0;                                      // parts up to its end
  for (size_t i = 0; i < inputs.size();) {
    if (!inputs[i].pasted) {
      parts.push_back(DescribeInput(inputs[i++]));
      continue;
    }
    if (!pasteTo) pasteFrom = parts.size();
    std::string text;
    size_t count = 0;
    for (; i < inputs.size() && inputs[i].pasted; ++i, ++count) {
      if (utf8) AppendUtf8(text, Cp437ToUnicode(inputs[i].character));
      else text += PlainAscii(Cp437ToAscii(inputs[i].character));
    }
    parts.push_back("pasted text \"" + text + "\" (" + std::to_string(count) + " characters)");
    pasteTo = parts.size();
  }
  if (ends) parts.insert(parts.begin() + long(pasteTo), "paste ends");
  if (begins) parts.insert(parts.begin() + long(std::min(pasteFrom, parts.size())), "paste begins");
  if (parts.empty()) parts.push_back("(not a key: dropped)");
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
  return line;
}

