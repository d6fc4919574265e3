// The key decoder: xterm, VTE, kitty, alacritty, tmux, GNU screen and Linux console key
// sequences, kitty and modifyOtherKeys key reports, SGR and X10 mouse reports, UTF-8 text.
// Sequences follow one grammar (ESC [ parameters intermediates final, ESC O final), so a
// sequence that is not known is recognised as a whole and dropped, never typed.
#include "terminal/keys.h"

#include <cstdlib>

#include "terminal/cp437.h"

namespace {

constexpr uint8_t esc = 0x1B;
constexpr size_t maxPending = 256; // longer unfinished sequences are garbage

// BIOS scan codes of the keys without a character.
enum Scan : uint8_t {
  scanCtrlAt = 3, scanBackTab = 15,
  scanF1 = 59, scanF2, scanF3, scanF4, scanF5, scanF6, scanF7, scanF8, scanF9, scanF10,
  scanHome = 71, scanUp = 72, scanPgUp = 73, scanLeft = 75, scanRight = 77, scanEnd = 79,
  scanDown = 80, scanPgDn = 81, scanIns = 82, scanDel = 83, scanF11 = 133, scanF12 = 134,
};

TermInput Key(uint8_t character) { return TermInput{false, character, 0, 0, 0, 0}; }
TermInput Extended(uint8_t scan) { return TermInput{false, 0, scan, 0, 0, 0}; }

bool IsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

void PushScan(uint8_t scan, std::vector<TermInput>& out) {
  if (scan) out.push_back(Extended(scan));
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

// kitty's numbers for the keypad keys (reported apart from the main keys).
void KittyKeypad(uint32_t code, bool ctrl, std::vector<TermInput>& out) {
  static constexpr char text[] = "0123456789./*-+\r=,";
  static constexpr uint8_t moves[] = {scanLeft, scanRight, scanUp,  scanDown, scanPgUp,
                                      scanPgDn, scanHome,  scanEnd, scanIns,  scanDel};
  uint32_t index = code - 57399;
  if (index < sizeof text - 1) {
    char c = text[index];
    out.push_back(Key(c == '\r' && ctrl ? 10 : uint8_t(c)));
  } else if (index - 18 < sizeof moves) {
    out.push_back(Extended(moves[index - 18]));
  }
}

// A key reported with its modifiers (kitty's CSI code;mods u, xterm's modifyOtherKeys
// CSI 27;mods;code ~): mods is 1 + the modifier bits (1 Shift, 2 Alt, 4 Ctrl).
void ModifiedKey(uint32_t code, int mods, std::vector<TermInput>& out) {
  int bits = mods > 1 ? mods - 1 : 0;
  bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (code >= 57399 && code <= 57427) {
    KittyKeypad(code, ctrl, out);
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
    out.push_back(Key(uint8_t(code)));
  } else if (alt && IsLetter(code)) {
    out.push_back(Extended(AltScanCode(char(code))));
  } else if (ctrl) {
    if (code >= 0x40 && code <= 0x7E) out.push_back(AsciiKey(uint8_t(code & 0x1F)));
  } else if (!alt) {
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
  switch (final) {
  case 'A': case 'B': case 'C': case 'D': case 'a': case 'b': case 'c': case 'd':
  case 'H': case 'F':
    PushScan(Ss3Scan(final), out);
    return;
  case 'P': case 'Q': case 'R': case 'S':
    if (first <= 1) PushScan(Ss3Scan(final), out); // not a position report
    return;
  case 'Z': out.push_back(Extended(scanBackTab)); return;
  case '~': case '^': case '@':
    if (first == 27 && p.count >= 3 && final == '~')
      ModifiedKey(uint32_t(p.value[2]), p.value[1], out);
    else
      PushScan(TildeScan(first), out);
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
  if (final < 0x40 || final > 0x7E) return i; // broken off: drop what came before
  CsiKey(d, buf.substr(2, paramsEnd - 2), i > paramsEnd, final, out);
  return i + 1;
}

// ESC O ...
size_t ParseSs3(std::string_view buf, std::vector<TermInput>& out) {
  size_t i = 2;
  while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i; // old modifier forms
  if (i >= buf.size()) return 0;
  uint8_t final = uint8_t(buf[i]);
  if (final < 0x40 || final > 0x7E) {
    if (i == 2) { // ESC O and then something else: Alt-O
      out.push_back(Extended(AltScanCode('O')));
      return 2;
    }
    return i;
  }
  if (uint8_t scan = Ss3Scan(final)) {
    out.push_back(Extended(scan));
  } else if (char c = Ss3Keypad(final)) {
    out.push_back(Key(uint8_t(c)));
  }
  return i + 1;
}

// Reads one input at the front of buf; returns the bytes used, 0 when more must come.
size_t ParseOne(KeyDecoder& d, std::string_view buf, std::vector<TermInput>& out) {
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
  if (c < 0x20 || c == 0x7F) { // Escape, then a key of its own
    out.push_back(Key(27));
    return 1;
  }
  if (IsLetter(c)) {
    out.push_back(Extended(AltScanCode(char(c))));
    return 2;
  }
  if (c < 0x80 || !d.utf8) return 2; // Alt with a key the system has no use for
  uint32_t cp = 0;
  int length = Utf8Char(buf, 1, cp);
  if (length == 0) return 0;
  return length < 0 ? 2 : size_t(1 + length);
}

// After a pause: what an unfinished sequence stands for.
void DecidePending(std::string_view pending, std::vector<TermInput>& out) {
  if (pending == "\x1b") out.push_back(Key(27));
  else if (pending == "\x1bO") out.push_back(Extended(AltScanCode('O')));
  // anything else is the broken-off start of a sequence or character: dropped
}

const char* ExtendedName(uint8_t scan) {
  switch (scan) {
  case scanCtrlAt: return "Ctrl-@";
  case scanBackTab: return "Shift-Tab";
  case scanHome: return "Home";
  case scanUp: return "Up";
  case scanPgUp: return "PgUp";
  case scanLeft: return "Left";
  case scanRight: return "Right";
  case scanEnd: return "End";
  case scanDown: return "Down";
  case scanPgDn: return "PgDn";
  case scanIns: return "Ins";
  case scanDel: return "Del";
  case scanF11: return "F11";
  case scanF12: return "F12";
  default: return nullptr;
  }
}

} // namespace

uint8_t AltScanCode(char letter) {
  // The letter keys' scan codes, row by row of the keyboard.
  static constexpr uint8_t scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') return scans[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return scans[letter - 'A'];
  return 0;
}

PendingVerdict JudgePending(std::string_view pending, int32_t elapsedMs, int32_t escapeDelayMs) {
  if (pending.empty()) return pendingWait;
  return elapsedMs >= escapeDelayMs ? pendingDecide : pendingWait;
}

void DecodeInput(KeyDecoder& d, std::string_view bytes, int32_t elapsedMs,
                 std::vector<TermInput>& out) {
  if (!bytes.empty()) {
    d.pending.append(bytes);
    d.pendingMs = 0;
  } else if (elapsedMs > 0) {
    d.pendingMs = d.pendingMs > INT32_MAX - elapsedMs ? INT32_MAX : d.pendingMs + elapsedMs;
  }
  size_t at = 0;
  while (at < d.pending.size()) {
    size_t used = ParseOne(d, std::string_view(d.pending).substr(at), out);
    if (used == 0) break;
    at += used;
  }
  d.pending.erase(0, at);
  if (!d.pending.empty()) {
    if (bytes.empty() && JudgePending(d.pending, d.pendingMs, d.escapeDelayMs) == pendingDecide) {
      DecidePending(d.pending, out);
      d.pending.clear();
    } else if (d.pending.size() > maxPending) {
      d.pending.clear();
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
    std::string name;
    if (const char* known = ExtendedName(in.scan)) name = known;
    else if (in.scan >= scanF1 && in.scan <= scanF10) name = "F" + std::to_string(in.scan - scanF1 + 1);
    else
      for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (AltScanCode(letter) == in.scan) name = std::string("Alt-") + letter;
    return name.empty() ? text : text + " (" + name + ")";
  }
  std::string text = "key " + std::to_string(in.character);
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
