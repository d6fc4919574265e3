// The terminal host. Screen memory is copied to ncurses' screen cell by cell where it
// changed since the last Present, and ncurses sends only what differs on the terminal.
// Input is read from the terminal's file descriptor as raw bytes and decoded by the key
// decoder; ncurses itself never reads.
#define NCURSES_WIDECHAR 1
#include "terminal/terminal_host.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include <wchar.h>

#include <curses.h>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "terminal/colours.h"
#include "terminal/cp437.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/restore.h"
#include "terminal/terminfo.h"

namespace {

constexpr int inFd = 0;
constexpr int outFd = 1;

SCREEN* terminalScreen = nullptr;
termios foundModes;
bool utf8 = true;
TerminalColours colours = coloursNone;
int pairBase = 1;     // colour pair of combination 0; 0 when pair 0 must serve too
bool keyboardModes = true;
std::string setUpBytes; // keyboard modes on, sent after the screen is set up
bool cursorStyle = false; // terminfo Ss (DECSCUSR) sets the cursor shape
bool mouseTracking = false;

KeyDecoder decoder;
timespec lastFeed{};

uint8_t sent[screenMemoryBytes]; // screen memory as last sent to the terminal
bool sentValid = false;
int sentCursor = -1; // 0 hidden, 1 normal, 2 block, -1 not yet sent
bool tooSmall = false;
int sizedForRows = 0; // the screen's row count when the terminal's size was last judged
OutputCodes outputCodes;  // the terminal writer's control strings
OutputState outputState;  // what the writer knows the terminal shows

std::string UndoBytes();

int32_t MsSince(timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ms = (int64_t(now.tv_sec) - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
  since = now;
  return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

void WriteOut(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(outFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

int ScreenRows() { return video.rows < 1 ? 1 : video.rows > screenMaxRows ? screenMaxRows : video.rows; }

short PairOf(const CellLook& look) {
  if (colours == coloursNone) return 0;
  int fgCount = colours == coloursSixteen ? 16 : 8;
  int combination = look.bg * fgCount + look.fg;
  return short(pairBase ? combination + 1 : combination ^ 7);
}

void InitColours() {
  colours = coloursNone;
  if (!has_colors() || start_color() == ERR) return;
  colours = ChooseColours(COLORS, COLOR_PAIRS, std::getenv("NO_COLOR"));
  if (colours == coloursNone) return;
  int fgCount = colours == coloursSixteen ? 16 : 8;
  int combinations = 8 * fgCount;
  pairBase = COLOR_PAIRS > combinations ? 1 : 0;
  if (!pairBase) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgCount; ++fg) {
      CellLook look{fg, bg};
      short pair = PairOf(look);
      if (pair != 0) init_pair(pair, short(fg), short(bg));
    }
}

// The cursor as the BIOS shape says: hidden, normal (underline) or block.
int CursorKind() {
  uint8_t start = video.cursorStart, end = video.cursorEnd & 0x1F;
  if ((start & 0x20) || (start & 0x1F) > end) return 0;
  int cellHeight = video.mode == 7 ? 14 : 8;
  return (end - (start & 0x1F) + 1) * 2 >= cellHeight ? 2 : 1;
}

void ShowNotice(int columns, int rows) {
  std::string release; // ncurses draws the notice: the terminal in its normal rendition
  ReleaseOutput(release, outputCodes, outputState);
  WriteOut(release);
  werase(stdscr);
  std::string notice = TooSmallNotice(columns, rows, screenColumns, ScreenRows());
  if (int(notice.size()) > columns) notice.resize(size_t(columns > 0 ? columns : 0));
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  curs_set(0);
  sentCursor = -1;
  wnoutrefresh(stdscr);
  doupdate();
}

// A new terminal size: everything is drawn again, or the notice shown while it is too small.
void ApplySize() {
  winsize size{};
  int rows = LINES, columns = COLS;
  if (ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  resizeterm(rows, columns);
  outputState.terminalRows = rows;
  outputState.terminalColumns = columns;
  SetRestoreBytes(UndoBytes());
  werase(stdscr);
  clearok(curscr, TRUE);
  sentValid = false;
  sentCursor = -1;
  sizedForRows = ScreenRows();
  tooSmall = columns < screenColumns || rows < sizedForRows;
  if (tooSmall) ShowNotice(columns, rows);
}

// The screen's set-up: at start ncurses has entered its screen already; after a stop the
// terminal's own screen has to be left again.
void SetUpTerminal(bool again) {
  reset_prog_mode();
  if (again) WriteOut(TerminfoString("smcup"));
  WriteOut(setUpBytes);
  if (mouseTracking) WriteOut("\x1b[?1000h\x1b[?1003h\x1b[?1006h");
  HoldStandardError();
  MarkTerminalSetUp();
}

void PresentNow();

// What the signal handlers asked for: the set-up again after a stop, a redraw after a
// resize.
void HandleRequests() {
  if (!resumeRequested && !resizeRequested) return;
  bool resume = resumeRequested, resize = resizeRequested;
  resumeRequested = 0;
  resizeRequested = 0;
  if (resume) {
    if (TerminalRestored()) SetUpTerminal(true);
    else reset_prog_mode();
  }
  if (resume || resize) ApplySize();
}

void PresentNow() {
  HandleRequests();
  if (terminalScreen && ScreenRows() != sizedForRows) ApplySize(); // a mode with more rows
  if (!terminalScreen || tooSmall) return;
  // Screen memory goes out through the writer, not ncurses' refresh, which would put the
  // terminal back to its normal rendition after every update.
  int rows = ScreenRows();
  int kind = CursorKind();
  std::string out;
  RenderScreen(out, outputCodes, outputState, sent, screenMemory, rows, !sentValid,
               kind != 0 && cursorStyle ? 1 : kind,
               video.cursorRow < rows ? video.cursorRow : rows - 1,
               video.cursorColumn < screenColumns ? video.cursorColumn : screenColumns - 1);
  sentValid = true;
  if (kind != sentCursor && kind != 0 && cursorStyle) {
    out += TerminfoWithNumber("Ss", kind == 2 ? 1 : 3); // blinking block / underline
  }
  sentCursor = kind;
  WriteOut(out);
}

// Reads what has arrived (when readable) and decodes it with the time that has passed;
// returns whether any key or mouse report reached the PC.
bool ReadAndDecode(bool readable) {
  std::string bytes;
  if (readable) {
    char buffer[4096];
    ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: end as a hang-up does.
      RestoreTerminal();
      std::signal(SIGHUP, SIG_DFL);
      raise(SIGHUP);
      _exit(128 + SIGHUP);
    }
    if (n > 0) bytes.assign(buffer, size_t(n));
  }
  std::vector<TermInput> inputs;
  DecodeInput(decoder, bytes, MsSince(lastFeed), inputs);
  for (const TermInput& in : inputs) {
    if (in.mouse) MouseDriverFeed(in.buttons, in.dx, in.dy);
    else BiosPushKey(in.character, in.scan, in.pasted);
  }
  return !inputs.empty();
}

bool InputReadable(int timeoutMs) {
  pollfd fds[2] = {{TerminalWakeFd(), POLLIN, 0}, {inFd, POLLIN, 0}};
  int count = tooSmall ? 1 : 2; // keys wait while the screen does not fit
  int ready = poll(fds, nfds_t(count), timeoutMs);
  if (ready <= 0) return false;
  if (fds[0].revents) {
    DrainTerminalWake();
    HandleRequests();
  }
  return count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
}

struct TerminalHost : Host {
  void Present() override { PresentNow(); }

  void PollInput() override {
    HandleRequests();
    if (tooSmall) return;
    ReadAndDecode(InputReadable(0));
  }

  void WaitForInput(int32_t timeoutMs) override {
    PresentNow();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      int wait = timeoutMs;
      if (timeoutMs >= 0) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t passed = (int64_t(now.tv_sec) - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (passed >= timeoutMs) return;
        wait = int(timeoutMs - passed);
      }
      int escape = tooSmall ? -1 : DecoderWaitMs(decoder);
      if (escape >= 0 && (wait < 0 || escape < wait)) wait = escape;
      bool wasSmall = tooSmall;
      bool readable = InputReadable(wait);
      if (wasSmall != tooSmall || !sentValid) PresentNow(); // the size changed
      if (!tooSmall && ReadAndDecode(readable)) return;
    }
  }

  int32_t MillisecondsOfDay() override {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + int32_t(now.tv_nsec / 1000000);
  }

  void SetMouseTracking(bool on) override {
    if (on == mouseTracking) return;
    mouseTracking = on;
    decoder.mouseX = decoder.mouseY = -1;
    WriteOut(on ? "\x1b[?1000h\x1b[?1003h\x1b[?1006h" : "\x1b[?1006l\x1b[?1003l\x1b[?1000l");
  }
};

TerminalHost terminalHost;

// Raw keyboard: no flow control, no signals from keys, no translation of CR.
termios RawModes(termios modes) {
  modes.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  modes.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// The decoder learns the terminal's key strings: what it sends in keypad-transmit mode.
void LearnTerminfoKeys(KeyDecoder& keys) {
  for (int i = 0; i < terminfoKeyCount; ++i)
    LearnKeyString(keys, TerminfoString(terminfoKeys[i].capability), terminfoKeys[i]);
}

bool LinuxConsole() {
  const char* term = std::getenv("TERM");
  return term && std::strncmp(term, "linux", 5) == 0;
}

std::string KeyboardModesOff() {
  return keyboardModes ? "\x1b[<u\x1b[>4;0m\x1b[?1036l" : "";
}

void AppendCapability(std::string& out, const char* name) { out += TerminfoString(name); }

std::string LookBytes(const CellLook& look) {
  std::string out;
  AppendCapability(out, "sgr0");
  if (look.bold) AppendCapability(out, "bold");
  if (look.reverse) AppendCapability(out, "rev");
  if (look.underline) AppendCapability(out, "smul");
  if (look.fg >= 0) out += TerminfoWithNumber("setaf", look.fg);
  if (look.bg >= 0) out += TerminfoWithNumber("setab", look.bg);
  return out;
}

// Rows 1 .. the row above the cursor, as lines of text.
std::string ConsoleRowsAsText() {
  std::string out;
  int rows = video.cursorRow < ScreenRows() ? video.cursorRow : ScreenRows();
  for (int row = 0; row < rows; ++row) {
    int length = screenColumns;
    auto blank = [&](int column) {
      uint8_t ch = screenMemory[(row * screenColumns + column) * 2];
      return ch == ' ' || ch == 0 || ch == 255;
    };
    while (length > 0 && blank(length - 1)) --length;
    int lastAttr = -1;
    for (int column = 0; column < length; ++column) {
      uint32_t offset = (uint32_t(row) * screenColumns + column) * 2;
      uint8_t code = screenMemory[offset], attr = screenMemory[offset + 1];
      CellLook look = AttributeLook(attr, colours);
      if (attr != lastAttr) {
        out += LookBytes(look);
        lastAttr = attr;
      }
      if (look.hidden) out += ' ';
      else if (utf8) AppendUtf8(out, Cp437ToUnicode(code));
      else out += PlainAscii(Cp437ToAscii(code));
    }
    if (lastAttr >= 0) AppendCapability(out, "sgr0");
    out += '\n';
  }
  return out;
}

// What the restore sends: mouse and keyboard modes off, colours off, the cursor shown in
// its default shape, and the terminal's own screen back. Before leaving the program's
// screen the cursor goes below its last row, so that where the terminal keeps no screen
// of its own (GNU screen without altscreen) the lines printed after the end come below
// it; a terminal without such a screen is cleared instead.
std::string UndoBytes() {
  std::string undo = "\x1b[?1006l\x1b[?1003l\x1b[?1000l" + KeyboardModesOff();
  AppendCapability(undo, "sgr0");
  if (cursorStyle) AppendCapability(undo, "Se");
  AppendCapability(undo, "cnorm");
  if (!TerminfoString("rmcup").empty()) {
    undo += TerminfoCursorTo(LINES > 0 ? LINES - 1 : 0, 0) + "\r\n";
    AppendCapability(undo, "rmcup");
  } else {
    AppendCapability(undo, "clear");
  }
  return undo;
}

} // namespace

// The longest form of the notice that fits on one row of the terminal.
std::string TooSmallNotice(int columns, int rows, int neededColumns, int neededRows) {
  const std::string needed = std::to_string(neededColumns) + "x" + std::to_string(neededRows);
  const std::string now = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string forms[] = {
      "ZORV Configure needs a terminal of at least " + needed + "; this one is " + now + ".",
      "ZORV Configure needs at least " + needed + "; this is " + now + ".",
      "Needs " + needed + ", not " + now,
      needed + " needed",
  };
  for (const std::string& form : forms)
    if (int(form.size()) <= columns) return form;
  return forms[3];
}

bool TerminalUsable(std::string& reason) {
  if (!isatty(inFd) || !isatty(outFd)) {
    reason = "standard input and output must be a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    reason = "TERM is not set, so the terminal type is not known";
    return false;
  }
  bool placesCursor = false;
  if (!TerminfoKnows(term, outFd, placesCursor)) {
    reason = std::string("terminal type '") + term + "' is not known to terminfo";
    return false;
  }
  if (!placesCursor) {
    reason = std::string("terminal type '") + term + "' cannot show a full screen";
    return false;
  }
  return true;
}

bool StartTerminalHost(std::string& reason) {
  if (tcgetattr(inFd, &foundModes) != 0) {
    reason = "cannot read the terminal's modes";
    return false;
  }
  const char* codeset = nl_langinfo(CODESET);
  utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  decoder = KeyDecoder{};
  decoder.utf8 = utf8;
  decoder.escapeDelayMs = EscapeDelayFromEnvironment(std::getenv("ESCDELAY"));
  keyboardModes = !LinuxConsole();

  // The handlers go in first, so that ncurses keeps its own out of the way.
  InstallTerminalSignals();
  terminalScreen = newterm(nullptr, stdout, stdin);
  if (!terminalScreen) {
    reason = "cannot start the terminal screen";
    return false;
  }
  set_term(terminalScreen);
  LearnTerminfoKeys(decoder);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  termios raw = RawModes(foundModes);
  tcsetattr(inFd, TCSANOW, &raw);
  def_prog_mode();
  InitColours();
  LoadOutputCodes(outputCodes, colours, utf8);
  cursorStyle = !TerminfoString("Ss").empty();

  PrepareTerminalRestore(inFd, foundModes, UndoBytes());
  setUpBytes = keyboardModes ? "\x1b[>1u\x1b[>4;1m\x1b[?1036h" : "";

  video.colourDisplay = colours != coloursNone;
  ResetPc();
  mouseDriver.installed = true;
  host = &terminalHost;

  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate(); // the screen is set up before the keyboard modes, which kitty keeps per screen
  SetUpTerminal(false);
  clock_gettime(CLOCK_MONOTONIC, &lastFeed);
  ApplySize();
  return true;
}

void StopTerminalHost() {
  RestoreTerminal();
  if (consoleLinesSinceModeSet > 0) {
    std::string text = ConsoleRowsAsText();
    std::fflush(stdout);
    WriteOut(text);
  }
}

int RunKeyTest() {
  termios found;
  if (tcgetattr(inFd, &found) != 0) return 1;
  const char* codeset = nl_langinfo(CODESET);
  KeyDecoder keys;
  keys.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  utf8 = keys.utf8;
  keys.escapeDelayMs = EscapeDelayFromEnvironment(std::getenv("ESCDELAY"));
  if (TerminfoUse(std::getenv("TERM"), outFd)) LearnTerminfoKeys(keys);
  keyboardModes = !LinuxConsole();
  InstallTerminalSignals();
  PrepareTerminalRestore(inFd, found, KeyboardModesOff());
  termios raw = RawModes(found);
  tcsetattr(inFd, TCSANOW, &raw);
  MarkTerminalSetUp();
  WriteOut(keyboardModes ? "\x1b[>1u\x1b[>4;1m\x1b[?1036h" : "");
  WriteOut("Key test: each key shows the bytes the terminal sent and the key they became.\r\n"
           "Press Escape twice to end.\r\n");

  std::string bytesSeen;
  int escapes = 0;
  timespec last;
  clock_gettime(CLOCK_MONOTONIC, &last);
  while (escapes < 2) {
    pollfd fd = {inFd, POLLIN, 0};
    int ready = poll(&fd, 1, DecoderWaitMs(keys));
    std::string bytes;
    if (ready > 0) {
      char buffer[256];
      ssize_t n = read(inFd, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n > 0) bytes.assign(buffer, size_t(n));
    }
    bytesSeen += bytes;
    std::vector<TermInput> inputs;
    DecoderMode modeBefore = keys.mode;
    DecodeInput(keys, bytes, MsSince(last), inputs);
    // The bytes used up so far belong to this line; a sequence still arriving waits.
    size_t used = bytesSeen.size() - std::min(bytesSeen.size(), keys.pending.size());
    if (used == 0 && inputs.empty()) continue;
    WriteOut(KeyTestLine(std::string_view(bytesSeen).substr(0, used), inputs, modeBefore, keys.mode, utf8) + "\r\n");
    bytesSeen.erase(0, used);
    for (const TermInput& in : inputs) {
      bool escape = !in.mouse && !in.pasted && in.character == 27;
      escapes = escape ? escapes + 1 : 0;
    }
  }
  RestoreTerminal();
  return 0;
}
