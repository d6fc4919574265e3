#pragma once
// The bytes that bring the terminal from what it shows to what screen memory holds. Only the
// cells that changed are sent; the cursor is moved and the rendition changed only where the
// next cell needs it, and the rendition stays set between updates. (ncurses' own update puts
// the terminal back to its normal rendition after every refresh, which costs 20 bytes and
// more per typed character and makes every change start with a full colour setting.)
#include <cstdint>
#include <string>

#include "terminal/colours.h"

// Which glyphs the writer follows with the repeat (REP, CSI n b): none, ASCII alone, or
// every glyph, a line character too (see ChooseRepeat).
enum RepeatUse { repeatNone, repeatAscii, repeatAll };

// The terminal's control strings, taken from terminfo once at start (tests fill them in).
struct OutputCodes {
  TerminalColours colours = coloursSixteen;
  std::string clearScreen;             // clear: home and clear
  std::string attributesOff;           // sgr0
  std::string bold, reverse, underline;
  std::string foreground[16];          // setaf 0..15 (only 0..7 with eight colours)
  std::string background[8];           // setab 0..7
  std::string cursorAddress;           // cup, unexpanded: row, column
  std::string columnAddress;           // hpa, unexpanded: column; empty when missing
  std::string eraseChars;              // ech, unexpanded: count; empty when missing
  // The repeat as the terminal has shown it draws it (see ChooseRepeat), whatever TERM says:
  // none until it has.
  RepeatUse repeat = repeatNone;
  std::string cursorLeft;              // cub1
  // smacs / rmacs, and enacs, which makes the line-drawing set the one smacs selects.
  std::string lineDrawingOn, lineDrawingOff, lineDrawingEnable;
  std::string cursorHidden, cursorNormal, cursorBlock; // civis / cnorm / cvvis
  bool lastCellScrolls = false;        // am without xenl: the bottom-right cell scrolls
  // What each code page 437 code sends: its bytes, and whether they are a letter of the
  // line-drawing set (between lineDrawingOn and lineDrawingOff).
  std::string glyph[256];
  bool glyphLineDrawing[256] = {};
};

// What the terminal shows, as far as the writer knows.
struct OutputState {
  bool lookKnown = false;
  CellLook look;
  int row = -1;            // cursor position (0-based); -1 when not known
  int column = -1;
  int cursorKind = -1;     // 0 hidden, 1 normal, 2 block; -1 not known
  int terminalRows = 25;   // rows of the terminal itself
  int terminalColumns = 80;
  int cursorRow = -1;      // where the system last asked for the cursor
  int cursorColumn = -1;
  bool cursorMayWait = false; // a hidden cursor need not go back to its cell after a change
};

// Reads the control strings of the current terminal (after newterm) and prepares the
// glyphs: Unicode in a UTF-8 locale (a character the terminal would not show one cell wide
// becomes '?'), otherwise ASCII and the terminal's line-drawing set. The repeat is left as
// it is: terminfo's rep is not read, the repeat is chosen from what the terminal shows.
void LoadOutputCodes(OutputCodes& codes, TerminalColours colours, bool utf8);
// The glyph table alone: lineDrawingSet is the terminal's acsc (pairs of a line-drawing
// letter and the character that shows it); checkWidth asks the locale whether each
// character is one cell wide.
void PrepareGlyphs(OutputCodes& codes, bool utf8, bool checkWidth,
                   const std::string& lineDrawingSet);

// Appends to out what makes the terminal show rows 0..rows-1 of screen (two-byte cells, 80
// to a row) and the cursor (kind 0 hidden, 1 normal, 2 block, at cursorRow, cursorColumn;
// hidden too it is put back there, unless the terminal cannot hide it: then it is parked in
// the bottom-right cell; and unless the state lets it wait (the screen saver, whose screen
// has no focus) and it is asked for where it was before: then it stays where the writing
// ended, so that a tick of the saver's clock costs a digit and a step back).
// shown holds the cells as last sent and is brought up to date. full means the terminal's
// contents are not known (the start, a resize, a resume): the screen is cleared and drawn
// whole.
void RenderScreen(std::string& out, const OutputCodes& codes, OutputState& state,
                  uint8_t* shown, const uint8_t* screen, int rows, bool full, int cursorKind,
                  int cursorRow, int cursorColumn);

// What follows a glyph just sent to show it `more` times again, where the repeat is shorter
// than the glyphs themselves ("" otherwise, and where the terminal has not shown that it
// repeats this glyph). lineDrawing: the glyph is a letter of the line-drawing set.
std::string RepeatTail(const OutputCodes& codes, const std::string& glyph, bool lineDrawing,
                       int more);

// The probe that lets the terminal show what a repeat does: a blank, then a line character
// (as the writer sends it: UTF-8, or a letter of the line-drawing set), each followed by the
// repeat of it probeRepeats times and a cursor position request, on rows the first frame
// covers. The rows are below the first, so that no report reads as F3 with modifiers.
constexpr int probeRow[2] = {1, 2}; // 0-based
constexpr int probeRepeats = 3;
std::string RepeatProbeBytes(const OutputCodes& codes);

// Puts the terminal's rendition back to normal and forgets what the writer knew, before
// anything else (ncurses, a notice, the restore) draws on the terminal.
void ReleaseOutput(std::string& out, const OutputCodes& codes, OutputState& state);

// How a cell shows on the terminal's normal screen after the end: the plain screen's
// attribute (07h) in the terminal's own colours, every other one as on the program's screen.
CellLook PlainScreenLook(uint8_t attr, TerminalColours colours);
// Rows 0..rows-1 of screen as lines of text for the terminal's normal screen after the end
// (each ended by a line feed), in their colours; the blanks at the end of a row are left
// out only where they show as nothing.
std::string ScreenAsText(const OutputCodes& codes, const uint8_t* screen, int rows, bool utf8);
