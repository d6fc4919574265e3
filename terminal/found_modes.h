#pragma once
// The terminal's modes as found at start, and the bytes that set the program's modes up and
// put the found ones back. At start the terminal is asked (DECRQM for each private mode the
// program changes, DECRQSS for the cursor style), followed by a request that every terminal
// answers (primary device attributes), so that its reply tells that no other reply is to
// come. A mode the terminal reports is put back to the value it had; a mode it does not
// report is put back to the usual default where the program needs to change it, and left
// alone otherwise; a mode it reports as permanent or unknown is never touched.
#include <cstdint>
#include <string>

enum ModeState : uint8_t {
  modeNotAnswered,  // no reply (the terminal does not answer DECRQM, or it came too late)
  modeNotRecognised,
  modeSet,
  modeReset,
  modePermanentlySet,
  modePermanentlyReset,
};

// The private modes asked for, in the order of FoundModes::state.
constexpr int askedModes[] = {1, 12, 25, 66, 1000, 1002, 1003, 1006, 1036, 2004};
constexpr int askedModeCount = int(sizeof askedModes / sizeof askedModes[0]);

// A cursor position report (CPR), 1-based as the terminal sends it.
struct PositionReport {
  int row = 0;
  int column = 0;
};

struct FoundModes {
  ModeState state[askedModeCount] = {};
  int cursorStyle = -1;         // DECSCUSR value the terminal reported; -1 when not known
  // The cursor position reports, in the order they came (the repeat probe asks for two).
  // One of row 1 is a key (F3 with modifiers sends the same) and is not taken.
  PositionReport positions[2];
  int positionCount = 0;
  bool attributesSeen = false;  // the device attributes reply came: nothing more will
};

ModeState FoundMode(const FoundModes& found, int mode);

// Mouse reporting as the screen saver wants it (buttons and every movement, in SGR form), and
// off again in the reverse order.
constexpr const char* mouseReportingOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* mouseReportingOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

// The queries, in one string: DECRQM for each asked mode, DECRQSS for the cursor style,
// probe (whatever else asks the terminal something: the repeat probe), then the device
// attributes request.
std::string ModeQueryBytes(const std::string& probe = "");

// Takes the replies out of the bytes read so far. Whole replies are recorded in found and
// removed; bytes that are not part of a reply (keys typed meanwhile) go to other, in order;
// an unfinished reply at the end stays in bytes unless atEnd (then it goes to other). It
// stops right after a device attributes reply, which closes a set of replies: what follows
// stays in bytes for the next call.
void TakeModeReplies(std::string& bytes, FoundModes& found, std::string& other, bool atEnd);

// Writes the queries to outFd and reads the replies from inFd (in raw mode) until the device
// attributes reply or timeoutMs. Keys typed meanwhile are handed back in other.
FoundModes AskTerminalModes(int inFd, int outFd, int timeoutMs, std::string& other);
// The two halves, so that other work can be done while the replies travel: the queries
// (false when they could not be written), and the replies, read for at most timeoutMs.
bool SendModeQueries(int outFd);
FoundModes ReadModeReplies(int inFd, int timeoutMs, std::string& other);

// The terminal's own control strings the set-up and the restore use.
struct ModeCodes {
  std::string keypadOn, keypadOff; // smkx / rmkx
  std::string cursorNormal;        // cnorm
  std::string cursorHidden;        // civis
  std::string cursorStyle;         // Ss, unexpanded; empty when the terminal has none
  std::string cursorStyleEnd;      // Se: for an Ss that takes no plain number
  bool keyboardModes = true;       // kitty keyboard flags, modifyOtherKeys, metaSendsEscape
};

// What the program switches on at start (and again after a stop): keypad transmit,
// bracketed paste, the keyboard modes.
std::string ModesSetUpBytes(const FoundModes& found, const ModeCodes& codes);
// What puts every changed mode back, each once: mouse reporting (when the program switched
// it on), keyboard modes, keypad, bracketed paste, cursor style, blink and visibility.
std::string ModesUndoBytes(const FoundModes& found, const ModeCodes& codes, bool mouseChanged = true);
// What the set-up adds once a reply has told a mode's value: metaSendsEscape, which is
// switched on only where it can be put back ("" while its value is not known).
std::string ModesSetUpWhenKnown(const FoundModes& found, const ModeCodes& codes);
// The cursor as the program may show it: without a blink setting in the terminal's normal
// cursor string when the blink mode was not reported (it could not be put back).
std::string CursorCodeFor(const FoundModes& found, const std::string& code);
// code with every DECSET/DECRST of private mode `mode` taken out.
std::string WithoutPrivateMode(const std::string& code, int mode);
