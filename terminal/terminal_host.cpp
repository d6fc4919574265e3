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

#include "platform/host.h"
#include "platform/pc.h"
#include "terminal/capabilities.h"
#include "terminal/colours.h"
#include "terminal/cp437.h"
#include "terminal/found_modes.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/restore.h"
#include "terminal/terminal_io.h"
#include "terminal/terminfo.h"

namespace {

SCREEN* terminalScreen = nullptr;
termios foundModes;
bool utf8 = true;
TerminalColours colours = coloursNone;
bool keyboardModes = true;
// The modes the terminal reported. The queries go out before the program changes any mode
// and the terminal handles bytes in order, so its replies tell the modes as they were
// before, whenever they arrive: the program draws at once and takes each reply in as it
// comes, also seconds later over a far link.
FoundModes foundTerminalModes;
std::string replyBytes;        // what came since the queries, scanned for their replies
bool lateSetUpSent = false;    // the set-up that waits for a reported mode has gone out
ModeCodes modeCodes;           // the control strings that set modes up and put them back
std::string plainCursorNormal, plainCursorBlock; // the terminal's cnorm and cvvis
bool cursorStyle = false; // terminfo Ss (DECSCUSR) sets the cursor shape
bool mouseTracking = false;
bool mouseChanged = false; // mouse reporting was switched on: the restore switches it off

KeyDecoder decoder;
timespec lastFeed{};

uint8_t sent[screenMemoryBytes]; // screen memory as last sent to the terminal
bool sentValid = false;
int sentCursor = -1; // 0 hidden, 1 normal, 2 block, -1 not yet sent
bool tooSmall = false;
bool presentFailed = false; // the last frame could not be written whole: it is sent again
int sizedForRows = 0; // the screen's row count when the terminal's size was last judged
OutputCodes outputCodes;  // the terminal writer's control strings
OutputState outputState;  // what the writer knows the terminal shows

std::string UndoBytes();

constexpr int repaintRetryMs = 250; // a frame that could not be written is tried again after

// The terminal has gone: end as a hang-up does.
[[noreturn]] void EndTerminalGone() {
  RestoreTerminal();
  std::signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

int ScreenRows() { return video.rows < 1 ? 1 : video.rows > screenMaxRows ? screenMaxRows : video.rows; }
// The screen's rows the terminal shows: all of them, or as many as it has.
int ShownRows() { return RowsShown(outputState.terminalRows, ScreenRows()); }

void InitColours() {
  colours = coloursNone;
  if (!has_colors() || start_color() == ERR) return;
  colours = ChooseColours(COLORS, COLOR_PAIRS, std::getenv("NO_COLOR"));
  if (AssumeDefaultColours(colours, COLOR_PAIRS)) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
}

// The cursor as the BIOS shape says: hidden, normal (underline) or block.
int CursorKind() { return CursorKindOf(video.cursorStart, video.cursorEnd, video.mode == 7); }

void ShowNotice(int columns, int rows) {
  std::string release; // ncurses draws the notice: the terminal in its normal rendition
  ReleaseOutput(release, outputCodes, outputState);
  WriteOut(release);
  werase(stdscr);
  std::string notice = TooSmallNotice(columns, rows, screenColumns, RowsNeeded(ScreenRows()));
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
  tooSmall = TooSmall(columns, rows, sizedForRows);
  video.displayRows = uint8_t(ShownRows());
  if (tooSmall) ShowNotice(columns, rows);
}

void UseFoundModes();

// The program's screen, the queries and the program's modes, in one write, before anything
// else. The queries go out on the program's own screen, which the first frame clears: a
// terminal that does not know one may show part of it as text (zutty prints the final "p"
// of each DECRQM), and the terminal's own screen must not get that; the repeat probe draws
// there too. Nothing is waited for: the replies describe the modes as they were before the
// set-up that follows them, and the repeat is used once they show it.
void SetUpScreenAndModes() {
  foundTerminalModes = FoundModes{};
  replyBytes.clear();
  lateSetUpSent = false;
  std::string out = TerminfoString("smcup") + LineDrawingSetUp(outputCodes);
  if (keyboardModes) out += ModeQueryBytes(RepeatProbeBytes(outputCodes));
  out += ModesSetUpBytes(foundTerminalModes, modeCodes);
  if (mouseTracking) out += mouseReportingOn;
  if (keyboardModes) RepliesAsked(); // before the write: an end meanwhile takes the replies in
  UseFoundModes();
  MarkTerminalSetUp();
  if (!WriteOut(out) && keyboardModes) RepliesAnswered(); // what was asked is not known
}

// Takes the replies out of what arrived (the key decoder drops them as well): each one
// recorded as it comes, the restore and the set-up brought up to date.
void TakeReplies(const std::string& bytes) {
  if (RepliesOwed() <= 0 || bytes.empty()) return;
  replyBytes += bytes;
  bool changed = false;
  for (;;) {
    FoundModes found = foundTerminalModes;
    found.attributesSeen = false;
    std::string ignored; // keys: the decoder has them
    size_t before = replyBytes.size();
    TakeModeReplies(replyBytes, found, ignored, false);
    if (replyBytes.size() == before) break;
    if (!found.attributesSeen) {
      foundTerminalModes = found;
      changed = true;
      continue;
    }
    RepliesAnswered();
    // A set that closes while another is still owed (asked before a stop and answered only
    // after the queries went out again) describes the terminal as it was back then.
    foundTerminalModes = RepliesOwed() > 0 ? FoundModes{} : found;
    foundTerminalModes.attributesSeen = RepliesOwed() == 0;
    changed = true;
  }
  if (RepliesOwed() == 0) replyBytes.clear();
  if (replyBytes.size() > 256) replyBytes.erase(0, replyBytes.size() - 64); // no reply is that long
  if (!changed) return;
  UseFoundModes();
  std::string late = lateSetUpSent ? "" : ModesSetUpWhenKnown(foundTerminalModes, modeCodes);
  if (!late.empty()) {
    lateSetUpSent = true;
    WriteOut(late);
  }
}

// After a stop the terminal's own screen has to be left again, and its modes are asked for
// again (the shell or the user may have changed them meanwhile).
void SetUpTerminal(bool again) {
  if (again) {
    HoldBlockingMode(inFd, outFd);
    reset_prog_mode();
    SetUpScreenAndModes();
  }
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
  int rows = ShownRows();
  int kind = CursorKind();
  CursorShown cursor = CursorShownFor(kind, cursorStyle);
  std::string out;
  outputState.cursorMayWait = mouseTracking; // only the screen saver watches the mouse
  RenderScreen(out, outputCodes, outputState, sent, screenMemory, rows, !sentValid, cursor.writerKind,
               video.cursorRow < rows ? video.cursorRow : rows - 1,
               video.cursorColumn < screenColumns ? video.cursorColumn : screenColumns - 1);
  sentValid = true;
  if (kind != sentCursor && cursor.style != 0) out += TerminfoWithNumber("Ss", cursor.style);
  sentCursor = kind;
  presentFailed = !WriteOut(out);
  if (presentFailed) {
    // What reached the terminal is not known: the next frame is drawn whole.
    sentValid = false;
    sentCursor = -1;
  }
}

// Reads what has arrived (when readable) and decodes it with the time that has passed;
// returns whether any key or mouse report reached the PC.
bool ReadAndDecode(bool readable) {
  std::string bytes;
  if (readable) {
    char buffer[4096];
    ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) EndTerminalGone();
    if (n > 0) bytes.assign(buffer, size_t(n));
  }
  TakeReplies(bytes);
  std::vector<TermInput> inputs;
  DecodeInput(decoder, bytes, MsSince(lastFeed), inputs);
  for (const TermInput& in : inputs) {
    if (in.mouse) MouseDriverFeed(in.buttons, in.dx, in.dy);
    else BiosPushKey(in.character, in.scan, in.pasted);
  }
  return !inputs.empty();
}

bool InputReadable(int timeoutMs) {
  // Keys wait while the screen does not fit, but a hang-up or an error on the terminal is
  // watched in every state (poll reports them whatever events are asked for).
  bool keysWait = tooSmall;
  pollfd fds[2] = {{TerminalWakeFd(), POLLIN, 0}, {inFd, short(keysWait ? 0 : POLLIN), 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0) return false;
  if (keysWait && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) EndTerminalGone();
  if (fds[0].revents) {
    DrainTerminalWake();
    HandleRequests();
  }
  return !keysWait && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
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
      if (presentFailed && (wait < 0 || wait > repaintRetryMs)) wait = repaintRetryMs;
      bool wasSmall = tooSmall;
      bool readable = InputReadable(wait);
      // The size changed, or the last frame did not reach the terminal.
      if (wasSmall != tooSmall || !sentValid) PresentNow();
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
    if (on) mouseChanged = true;
    if (on) SetRestoreBytes(UndoBytes());
    WriteOut(on ? mouseReportingOn : mouseReportingOff);
  }
};

TerminalHost terminalHost;

// What the restore sends: every mode the program changed put back as found (mouse, keyboard
// modes, keypad, bracketed paste, cursor style, blink and visibility), colours off, and the
// terminal's own screen back.
std::string UndoBytes() {
  return ModesUndoBytes(foundTerminalModes, modeCodes, mouseChanged) + TerminfoString("sgr0") +
         LeaveScreenBytes(TerminfoString("rmcup"), TerminfoString("clear"),
                          TerminfoCursorTo(LINES > 0 ? LINES - 1 : 0, 0));
}

// The modes as found: what the writer may send for the cursor (the blink mode is left alone
// where it cannot be put back) and whether it repeats, what the restore sends and what the
// set-up sends. Reports that come while an earlier set of replies is still owed answer the
// probe of a set-up before a stop, maybe in another terminal: they are not taken.
void UseFoundModes() {
  outputCodes.cursorNormal = CursorCodeFor(foundTerminalModes, plainCursorNormal);
  outputCodes.cursorBlock = CursorCodeFor(foundTerminalModes, plainCursorBlock);
  outputCodes.repeat = ChooseRepeat(foundTerminalModes, RepliesOwed());
  SetRestoreBytes(UndoBytes());
}

// A terminal type as it may be shown in a message: printable ASCII, at most 40 characters.
std::string ShownTerminalType(const char* term) {
  constexpr size_t shownLength = 40;
  std::string shown;
  for (const char* p = term; *p && shown.size() < shownLength; ++p)
    shown += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
  if (std::strlen(term) > shownLength) shown += Utf8For(nl_langinfo(CODESET)) ? "\u2026" : "...";
  return shown;
}

// The control strings of the terminal (after newterm): the writer's and the modes'.
void LoadTerminalCodes() {
  LoadOutputCodes(outputCodes, colours, utf8);
  cursorStyle = !TerminfoString("Ss").empty();
  modeCodes.keypadOn = TerminfoString("smkx");
  modeCodes.keypadOff = TerminfoString("rmkx");
  modeCodes.cursorNormal = TerminfoString("cnorm");
  modeCodes.cursorHidden = TerminfoString("civis");
  modeCodes.cursorStyle = cursorStyle ? TerminfoString("Ss") : "";
  modeCodes.cursorStyleEnd = cursorStyle ? TerminfoString("Se") : "";
  modeCodes.keyboardModes = keyboardModes;
  plainCursorNormal = outputCodes.cursorNormal;
  plainCursorBlock = outputCodes.cursorBlock;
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
  return true;
}

bool TerminfoUsable(std::string& reason) {
  const char* term = std::getenv("TERM");
  bool placesCursor = false;
  if (!term || !TerminfoKnows(term, outFd, placesCursor)) {
    reason = "terminal type '" + ShownTerminalType(term ? term : "") + "' is not known to terminfo";
    return false;
  }
  if (!placesCursor) {
    reason = "terminal type '" + ShownTerminalType(term) + "' cannot show a full screen";
    return false;
  }
  return true;
}

bool StartTerminalHost(std::string& reason) {
  if (tcgetattr(inFd, &foundModes) != 0) {
    reason = "cannot read the terminal's modes";
    return false;
  }
  utf8 = Utf8For(nl_langinfo(CODESET));
  decoder = KeyDecoder{};
  decoder.utf8 = utf8;
  decoder.escapeDelayMs = EscapeDelayFromEnvironment(std::getenv("ESCDELAY"));
  keyboardModes = KeyboardModesFor(std::getenv("TERM"));

  // The handlers go in first, so that ncurses keeps its own out of the way.
  InstallTerminalSignals();
  use_tioctl(TRUE); // the terminal's own size counts, not LINES or COLUMNS
  // The terminal's description is read once, here (newterm reads it whatever was read
  // before): whether terminfo knows the type and whether it can place the cursor are
  // judged on what it read.
  const char* term = std::getenv("TERM");
  terminalScreen = newterm(nullptr, stdout, stdin);
  if (!terminalScreen) {
    reason = "terminal type '" + ShownTerminalType(term ? term : "") + "' is not known to terminfo";
    return false;
  }
  set_term(terminalScreen);
  if (TerminfoString("cup").empty()) {
    reason = "terminal type '" + ShownTerminalType(term ? term : "") + "' cannot show a full screen";
    delscreen(terminalScreen);
    terminalScreen = nullptr;
    return false;
  }
  LearnTerminfoKeys(decoder);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // From here on every end puts the terminal's modes back.
  HoldBlockingMode(inFd, outFd);
  PrepareTerminalRestore(inFd, foundModes, "");
  MarkTerminalSetUp();
  termios raw = RawModes(foundModes);
  tcsetattr(inFd, TCSANOW, &raw);
  def_prog_mode();
  InitColours();
  LoadTerminalCodes();

  video.colourDisplay = colours != coloursNone;
  ResetPc();
  mouseDriver.installed = true;
  host = &terminalHost;

  // The program's screen before the keyboard modes, which kitty keeps per screen; ncurses'
  // own first clear is left out, since the first frame clears the screen itself.
  SetUpScreenAndModes();
  SetUpTerminal(false);
  clock_gettime(CLOCK_MONOTONIC, &lastFeed);
  ApplySize();
  return true;
}

void StopTerminalHost() {
  // Replies still owed at a normal end (a far link, an end right after the start): waited
  // for, so that the restore puts back what they report; what else comes meanwhile is
  // dropped. (The ends by signal take them in and drop them: the restore cannot change then.)
  while (terminalScreen && !TerminalRestored() && RepliesWaitLeftMs() > 0) {
    pollfd in = {inFd, POLLIN, 0};
    int ready = poll(&in, 1, RepliesWaitLeftMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(in.revents & POLLIN)) break;
    char buffer[512];
    ssize_t n = read(inFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    TakeReplies(std::string(buffer, size_t(n)));
  }
  RestoreTerminal();
  if (ConsoleLinesSinceModeSet() > 0) {
    // Rows 1 .. the row above the cursor: what the system wrote to its console.
    int rows = video.cursorRow < ScreenRows() ? video.cursorRow : ScreenRows();
    std::string text = ScreenAsText(outputCodes, screenMemory, rows, utf8);
    std::fflush(stdout);
    WriteOut(text);
  }
}
