#pragma once
// Which of the terminal's capabilities beyond cursor moves, colours and text the program
// uses, each chosen from what the terminal has shown and from the environment, never from
// TERM alone where a wrong guess would draw a wrong screen: TERM is often the name of
// another terminal (set by a start-up file, passed on by ssh, kept from the terminal outside
// a multiplexer). docs/terminals.md has the whole table.
#include <cstdint>
#include <string>

#include "terminal/found_modes.h"
#include "terminal/output.h"

// The repeat (REP) is used where the reports of the repeat probe show that the cursor moved
// over the repeated cells: after a blank, then ASCII; after a line character, every glyph.
// Until the reports come, and on a terminal that sends none, it is not used. setsOwed: the
// sets of replies asked for and not yet closed; reports that come while an earlier set is
// still owed answer the probe of a set-up before a stop, maybe in another terminal, and are
// not taken.
RepeatUse ChooseRepeat(const FoundModes& found, int setsOwed);

// What makes the line-drawing set the one smacs selects (enacs), where the writer draws
// with that set; "" where it draws in UTF-8 or the terminal has no enacs.
std::string LineDrawingSetUp(const OutputCodes& codes);

// Whether the terminal gets the keyboard modes and the queries (the repeat probe among them):
// every terminal but the Linux console, which shows what it does not know as text. term: TERM.
bool KeyboardModesFor(const char* term);

// Whether the screen goes out in UTF-8: where the locale's character set (codeset) is UTF-8;
// otherwise in ASCII and the terminal's line-drawing set.
bool Utf8For(const char* codeset);

// The cursor of a BIOS cursor shape (start and end scan lines; the cells of a monochrome
// mode are 14 lines high, 8 otherwise): 0 hidden, 1 normal (an underline), 2 block.
int CursorKindOf(uint8_t start, uint8_t end, bool monochrome);
// How a cursor of that kind is shown: where the terminal sets the cursor's shape (terminfo
// Ss, DECSCUSR), the writer shows the normal cursor (writerKind 1) and the shape goes as a
// style (1 blinking block, 3 blinking underline); elsewhere the writer's cnorm or cvvis and
// no style (0).
struct CursorShown {
  int writerKind = 0;
  int style = 0;
};
CursorShown CursorShownFor(int kind, bool cursorStyle);

// What leaves the program's screen at the end: the terminal's own screen back (rmcup), the
// cursor first below the last row (toLastRow), so that where the terminal keeps no screen of
// its own (GNU screen without altscreen) the lines printed after the end come below it; a
// terminal without such a screen is cleared instead.
std::string LeaveScreenBytes(const std::string& rmcup, const std::string& clear,
                             const std::string& toLastRow);

// The rows of the screen that the program's windows use: every window of a 25-row screen
// lies within rows 1-22 (only the screen saver moves over all of them), so a terminal of 22
// rows shows everything; a screen of more rows (43, 50) needs them all.
constexpr int windowRows = 22;
int RowsNeeded(int screenRows);
// The rows of the screen that a terminal of terminalRows shows (from the top).
int RowsShown(int terminalRows, int screenRows);
// Whether a terminal of columns x rows is too small for the screen: then it shows only the
// notice that says what is needed.
bool TooSmall(int columns, int rows, int screenRows);
