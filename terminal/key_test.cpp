// The key test (--keytest): for each key pressed, the bytes the terminal sent and the key
// they became, with the terminal's keyboard modes set up as the program sets them up.
#include "terminal/key_test.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/found_modes.h"
#include "terminal/keys.h"
#include "terminal/restore.h"
#include "terminal/terminal_io.h"
#include "terminal/terminfo.h"

namespace {

constexpr int modeQueryMs = 150; // how long the key test waits for the replies at start

FoundModes foundTerminalModes; // the modes the terminal reported
std::string earlyInput;        // keys that came while the terminal was asked for its modes

// The key test asks the terminal for its modes (not the Linux console, which shows queries
// it does not know as text), in raw mode, before anything is changed, and waits a moment for
// the replies; the ones that come later are shown as dropped, and the end takes in what is
// still owed.
void AskModes(bool ask) {
  foundTerminalModes = FoundModes{};
  earlyInput.clear();
  if (!ask || !SendModeQueries(outFd)) return;
  RepliesAsked();
  foundTerminalModes = ReadModeReplies(inFd, modeQueryMs, earlyInput);
  if (foundTerminalModes.attributesSeen) RepliesAnswered();
}

// Replies that come after the wait: still taken in, so that the end puts back what they
// report and takes in nothing more than is owed.
void TakeLateReplies(const std::string& bytes, std::string& replyBytes, const ModeCodes& modeCodes) {
  if (RepliesOwed() <= 0 || bytes.empty()) return;
  replyBytes += bytes;
  std::string ignored;
  TakeModeReplies(replyBytes, foundTerminalModes, ignored, false);
  if (foundTerminalModes.attributesSeen) {
    RepliesAnswered();
    replyBytes.clear();
  }
  SetRestoreBytes(ModesUndoBytes(foundTerminalModes, modeCodes));
}

// The terminal in raw mode, asked for its modes, then given the modes the program runs in
// (keypad transmit, bracketed paste, keyboard modes), each of them put back by the restore.
// The cursor is not changed here, so the restore leaves it alone too.
ModeCodes SetUpKeyTest(const termios& found) {
  const bool keyboardModes = KeyboardModesFor(std::getenv("TERM"));
  InstallTerminalSignals();
  HoldBlockingMode(inFd, outFd);
  PrepareTerminalRestore(inFd, found, "");
  MarkTerminalSetUp();
  termios raw = RawModes(found);
  tcsetattr(inFd, TCSANOW, &raw);
  AskModes(keyboardModes);
  // A terminal that does not know a query may have shown part of it on this line.
  if (keyboardModes) WriteOut("\r\x1b[K");
  ModeCodes modeCodes;
  modeCodes.keypadOn = TerminfoString("smkx");
  modeCodes.keypadOff = TerminfoString("rmkx");
  modeCodes.keyboardModes = keyboardModes;
  SetRestoreBytes(ModesUndoBytes(foundTerminalModes, modeCodes));
  WriteOut(ModesSetUpBytes(foundTerminalModes, modeCodes));
  return modeCodes;
}

// A line for each key until Escape comes twice in a row.
void ShowKeys(KeyDecoder& keys, const ModeCodes& modeCodes) {
  std::string bytesSeen;
  std::string replyBytes; // what came after the wait, scanned for the replies
  int escapes = 0;
  timespec last;
  clock_gettime(CLOCK_MONOTONIC, &last);
  while (escapes < 2) {
    pollfd fd = {inFd, POLLIN, 0};
    int ready = earlyInput.empty() ? poll(&fd, 1, DecoderWaitMs(keys)) : 0;
    std::string bytes;
    bytes.swap(earlyInput);
    if (ready > 0) {
      char buffer[256];
      ssize_t n = read(inFd, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n > 0) bytes.append(buffer, size_t(n));
    }
    TakeLateReplies(bytes, replyBytes, modeCodes);
    bytesSeen += bytes;
    std::vector<TermInput> inputs;
    DecoderMode modeBefore = keys.mode;
    DecodeInput(keys, bytes, MsSince(last), inputs);
    // The bytes used up so far belong to this line; a sequence still arriving waits.
    size_t used = bytesSeen.size() - std::min(bytesSeen.size(), keys.pending.size());
    if (used == 0 && inputs.empty()) continue;
    WriteOut(KeyTestLine(std::string_view(bytesSeen).substr(0, used), inputs, modeBefore, keys.mode,
                         keys.utf8) + "\r\n");
    bytesSeen.erase(0, used);
    for (const TermInput& in : inputs) {
      bool escape = !in.mouse && !in.pasted && in.character == 27;
      escapes = escape ? escapes + 1 : 0;
    }
  }
}

} // namespace

int RunKeyTest() {
  termios found;
  if (tcgetattr(inFd, &found) != 0) return 1;
  KeyDecoder keys;
  keys.utf8 = Utf8For(nl_langinfo(CODESET));
  keys.escapeDelayMs = EscapeDelayFromEnvironment(std::getenv("ESCDELAY"));
  if (TerminfoUse(std::getenv("TERM"), outFd)) LearnTerminfoKeys(keys);
  const ModeCodes modeCodes = SetUpKeyTest(found);
  WriteOut("Key test: each key shows the bytes the terminal sent and the key they became.\r\n"
           "Press Escape twice to end.\r\n");
  ShowKeys(keys, modeCodes);
  RestoreTerminal();
  return 0;
}
