// The terminal's modes as found, and the bytes that set up and put back.
#include "terminal/found_modes.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

int ModeIndex(int mode) {
  for (int i = 0; i < askedModeCount; ++i)
    if (askedModes[i] == mode) return i;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a control sequence whose parameters start at text[from] (after "ESC [" and its
// private marker): digits and semicolons, then intermediates, then the final byte. Returns
// the offset just past the final byte, 0 when the sequence is not finished within text, -1
// when it is no control sequence.
long SequenceEnd(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && (IsDigit(text[i]) || text[i] == ';')) ++i;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  if (i >= text.size()) return 0;
  if (text[i] < 0x40 || text[i] > 0x7E) return -1;
  return long(i + 1);
}

std::string Number(int n) { return std::to_string(n); }

// A cursor position report at text[at] (ESC [ row ; column R): its length once whole, 0
// while it may still become one, -1 when it is none (or of row 1: a key).
long TakePositionReport(const std::string& text, size_t at, FoundModes& found) {
  int numbers[2] = {0, 0};
  size_t i = at + 2;
  for (int n = 0; n < 2; ++n) {
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]) && digits < 5) {
      numbers[n] = numbers[n] * 10 + (text[i++] - '0');
      ++digits;
    }
    if (i >= text.size()) return 0;
    if (digits == 0 || text[i] != (n == 0 ? ';' : 'R')) return -1;
    ++i;
  }
  if (numbers[0] < 2) return -1;
  if (found.positionCount < 2) found.positions[found.positionCount++] = {numbers[0], numbers[1]};
  return long(i - at);
}

// A reply at text[at] (an ESC): its length once whole, 0 while it may still become one,
// -1 when it is no reply of ours. Whole replies are recorded in found.
long TakeReply(const std::string& text, size_t at, FoundModes& found) {
  size_t n = text.size() - at;
  if (n < 2) return 0;
  char kind = text[at + 1];
  if (kind == '[') {
    if (n < 3) return 0;
    if (text[at + 2] != '?') return TakePositionReport(text, at, found);
    long end = SequenceEnd(text, at + 3);
    if (end <= 0) return end;
    std::string body = text.substr(at + 3, size_t(end) - at - 3);
    char final = body.back();
    if (final == 'c') { // device attributes: the last reply
      found.attributesSeen = true;
      return end - long(at);
    }
    if (final == 'y' && body.size() >= 2 && body[body.size() - 2] == '$') {
      // DECRPM: ? mode ; value $ y
      size_t semicolon = body.find(';');
      if (semicolon == std::string::npos) return end - long(at);
      int mode = std::atoi(body.substr(0, semicolon).c_str());
      int value = std::atoi(body.c_str() + semicolon + 1);
      int index = ModeIndex(mode);
      if (index >= 0 && value >= 0 && value <= 4) {
        static constexpr ModeState states[] = {modeNotRecognised, modeSet, modeReset,
                                               modePermanentlySet, modePermanentlyReset};
        found.state[index] = states[value];
      }
      return end - long(at);
    }
    return -1;
  }
  if (kind == 'P') {
    // DECRQSS: ESC P 1 $ r Ps SP q ESC \ (some xterms swap the 0 and the 1, so only the
    // text counts), or ESC P 0 $ r ESC \ when the request is not known.
    size_t close = text.find("\x1b\\", at + 2);
    if (close == std::string::npos) {
      if (n > 64) return -1;
      return 0;
    }
    std::string body = text.substr(at + 2, close - at - 2);
    if (body.size() >= 3 && (body[0] == '0' || body[0] == '1') && body.compare(1, 2, "$r") == 0) {
      std::string setting = body.substr(3);
      size_t digits = 0;
      while (digits < setting.size() && IsDigit(setting[digits])) ++digits;
      if (digits > 0 && setting.substr(digits) == " q") found.cursorStyle = std::atoi(setting.c_str());
      return long(close + 2 - at);
    }
    return -1;
  }
  return -1;
}

std::string Private(int mode, bool on) { return "\x1b[?" + Number(mode) + (on ? "h" : "l"); }

// The found value of a mode as the sequence that sets it, or "" when it was not reported.
std::string PutBack(const FoundModes& found, int mode) {
  ModeState state = FoundMode(found, mode);
  if (state == modeSet) return Private(mode, true);
  if (state == modeReset) return Private(mode, false);
  return "";
}

// Whether the program may change a mode: not one the terminal holds fixed or does not know.
bool Changeable(const FoundModes& found, int mode) {
  ModeState state = FoundMode(found, mode);
  return state == modeNotAnswered || state == modeSet || state == modeReset;
}

// Ss with one number ("\x1b[%p1%d q" and its like); "" when it has another form.
std::string CursorStyle(const std::string& ss, int style) {
  size_t at = ss.find("%p1%d");
  if (at == std::string::npos || ss.find('%', at + 5) != std::string::npos ||
      ss.find('%') < at)
    return "";
  return ss.substr(0, at) + Number(style) + ss.substr(at + 5);
}

} // namespace

ModeState FoundMode(const FoundModes& found, int mode) {
  int index = ModeIndex(mode);
  return index < 0 ? modeNotAnswered : found.state[index];
}

std::string ModeQueryBytes(const std::string& probe) {
  std::string out;
  for (int mode : askedModes) out += "\x1b[?" + Number(mode) + "$p";
  out += "\x1bP$q q\x1b\\";
  out += probe;
  out += "\x1b[c";
  return out;
}

void TakeModeReplies(std::string& bytes, FoundModes& found, std::string& other, bool atEnd) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      other += bytes[i++];
      continue;
    }
    bool closedBefore = found.attributesSeen;
    found.attributesSeen = false;
    long length = TakeReply(bytes, i, found);
    bool closes = found.attributesSeen;
    found.attributesSeen = found.attributesSeen || closedBefore;
    if (length > 0) {
      i += size_t(length);
      if (closes) break; // the rest belongs to what comes after this set of replies
    } else if (length == 0 && !atEnd) {
      break; // the rest of it may still come
    } else {
      other += bytes[i++];
    }
  }
  bytes.erase(0, i);
}

bool SendModeQueries(int outFd) {
  std::string query = ModeQueryBytes();
  size_t done = 0;
  while (done < query.size()) {
    ssize_t n = write(outFd, query.data() + done, query.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

FoundModes AskTerminalModes(int inFd, int outFd, int timeoutMs, std::string& other) {
  if (!SendModeQueries(outFd)) return FoundModes{}; // nothing asked: nothing will be answered
  return ReadModeReplies(inFd, timeoutMs, other);
}

FoundModes ReadModeReplies(int inFd, int timeoutMs, std::string& other) {
  FoundModes found;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::string bytes;
  while (!found.attributesSeen) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long passed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Past the limit, what has arrived already is still taken.
    int wait = passed >= timeoutMs ? 0 : int(timeoutMs - passed);
    pollfd fd = {inFd, POLLIN, 0};
    int ready = poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) break;
    char buffer[512];
    ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
    TakeModeReplies(bytes, found, other, false);
  }
  // A reply still arriving is left to the key decoder, which drops replies.
  other += bytes;
  return found;
}

std::string ModesSetUpBytes(const FoundModes& found, const ModeCodes& codes) {
  std::string out = codes.keypadOn;
  if (Changeable(found, 2004)) out += Private(2004, true);
  if (codes.keyboardModes) out += "\x1b[>1u\x1b[>4;1m";
  return out + ModesSetUpWhenKnown(found, codes);
}

std::string ModesSetUpWhenKnown(const FoundModes& found, const ModeCodes& codes) {
  // metaSendsEscape only where its value is known, so that it can be put back.
  ModeState meta = FoundMode(found, 1036);
  return codes.keyboardModes && (meta == modeSet || meta == modeReset) ? Private(1036, true) : "";
}

std::string ModesUndoBytes(const FoundModes& found, const ModeCodes& codes, bool mouseChanged) {
  std::string out;
  if (mouseChanged) {
    // Mouse reporting off, then any mode that was on before on again (xterm keeps one mouse
    // mode: switching 1003 off ends 1000 and 1002 too).
    out = mouseReportingOff;
    for (int mode : {1000, 1002, 1003, 1006})
      if (FoundMode(found, mode) == modeSet) out += Private(mode, true);
  }
  if (codes.keyboardModes) {
    out += "\x1b[<u\x1b[>4m"; // the kitty flags popped, modifyOtherKeys to its default
    out += PutBack(found, 1036);
  }
  std::string paste = PutBack(found, 2004);
  if (paste.empty() && Changeable(found, 2004)) paste = Private(2004, false);
  out += paste;
  // The keypad's string may switch the cursor keys' mode too: where that mode is put back
  // as found, it is left out of the string, so that each mode is sent once.
  std::string cursorKeys = PutBack(found, 1);
  out += cursorKeys.empty() ? codes.keypadOff : WithoutPrivateMode(codes.keypadOff, 1);
  out += cursorKeys;
  out += PutBack(found, 66);
  if (!codes.cursorStyle.empty()) {
    std::string style = CursorStyle(codes.cursorStyle, found.cursorStyle >= 0 ? found.cursorStyle : 0);
    out += style.empty() ? codes.cursorStyleEnd : style;
  }
  // Shown, unless it was hidden when the program started.
  bool hidden = FoundMode(found, 25) == modeReset && !codes.cursorHidden.empty();
  std::string blink = PutBack(found, 12);
  std::string shown = hidden ? codes.cursorHidden : CursorCodeFor(found, codes.cursorNormal);
  out += blink.empty() ? shown : WithoutPrivateMode(shown, 12);
  out += blink;
  return out;
}

std::string CursorCodeFor(const FoundModes& found, const std::string& code) {
  ModeState blink = FoundMode(found, 12);
  if (blink == modeSet || blink == modeReset) return code;
  return WithoutPrivateMode(code, 12);
}

std::string WithoutPrivateMode(const std::string& code, int mode) {
  std::string out;
  size_t i = 0;
  while (i < code.size()) {
    if (code.compare(i, 3, "\x1b[?") == 0) {
      size_t j = i + 3;
      while (j < code.size() && (IsDigit(code[j]) || code[j] == ';')) ++j;
      if (j < code.size() && (code[j] == 'h' || code[j] == 'l')) {
        std::string kept;
        size_t p = i + 3;
        while (p < j) {
          size_t semicolon = code.find(';', p);
          if (semicolon == std::string::npos || semicolon > j) semicolon = j;
          std::string param = code.substr(p, semicolon - p);
          if (!param.empty() && std::atoi(param.c_str()) != mode) kept += (kept.empty() ? "" : ";") + param;
          p = semicolon + 1;
        }
        if (!kept.empty()) out += "\x1b[?" + kept + code[j];
        i = j + 1;
        continue;
      }
    }
    out += code[i++];
  }
  return out;
}
