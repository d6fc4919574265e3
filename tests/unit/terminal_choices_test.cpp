// What the program uses of a terminal, chosen from what the terminal has shown and from the
// environment: each choice a table of what it goes by and what it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/capabilities.h"
#include "terminal/colours.h"
#include "terminal/found_modes.h"

namespace {

TEST(TerminalChoices, ChooseRepeat) {
  struct Case {
    const char* what;
    std::vector<PositionReport> reports;
    RepeatUse expected;
    int setsOwed = 1;
  } cases[] = {
      {"no answer (yet)", {}, repeatNone},
      {"both moved", {{2, 5}, {3, 5}}, repeatAll},
      {"only the blank moved (tmux)", {{2, 5}, {3, 2}}, repeatAscii},
      {"the blank's answer alone so far", {{2, 5}}, repeatAscii},
      {"nothing moved (mosh, rxvt-unicode, GNU screen)", {{2, 2}, {3, 2}}, repeatNone},
      {"only the line character moved", {{2, 2}, {3, 5}}, repeatNone},
      {"moved one cell too few", {{2, 4}, {3, 4}}, repeatNone},
      {"on another row (a terminal of one column)", {{3, 1}, {4, 1}}, repeatNone},
      {"both moved, every set of replies closed", {{2, 5}, {3, 5}}, repeatAll, 0},
      // Asked again after a stop before the first set was closed: these may be the reports
      // of the probe made before the stop, in another terminal.
      {"both moved, an earlier set still owed", {{2, 5}, {3, 5}}, repeatNone, 2},
      {"the blank moved, an earlier set still owed", {{2, 5}}, repeatNone, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FoundModes found;
    for (const PositionReport& report : c.reports) found.positions[found.positionCount++] = report;
    EXPECT_EQ(ChooseRepeat(found, c.setsOwed), c.expected);
  }
}

// enacs goes out where a glyph is drawn with the line-drawing set (not UTF-8, the letter in
// acsc, smacs there), so that smacs selects that set; nowhere else, enacs or not.
TEST(TerminalChoices, LineDrawingSetUp) {
  struct Case {
    const char* what;
    bool utf8;
    std::string lineDrawingOn, acsc, enacs, expected;
  } cases[] = {
      {"UTF-8: the box characters themselves", true, "\x1b(0", "qqxxllkkmmjj", "\x1b)0", ""},
      {"frames drawn with the set", false, "\x0e", "qqxxllkkmmjj", "\x1b)0", "\x1b)0"},
      {"frames drawn with the set, no enacs", false, "\x0e", "qqxxllkkmmjj", "", ""},
      {"no acsc: frames drawn in ASCII", false, "\x0e", "", "\x1b)0", ""},
      {"no smacs: frames drawn in ASCII", false, "", "qqxxllkkmmjj", "\x1b)0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputCodes codes;
    codes.lineDrawingOn = c.lineDrawingOn;
    codes.lineDrawingEnable = c.enacs;
    PrepareGlyphs(codes, c.utf8, false, c.acsc);
    EXPECT_EQ(LineDrawingSetUp(codes), c.expected);
  }
}

// The colour mode from terminfo's colours and pairs and NO_COLOR; where the pairs go no
// further than the mode's combinations, ncurses takes white on black as its default.
TEST(TerminalChoices, ChooseColours) {
  struct Case {
    int colours, pairs;
    const char* noColor;
    TerminalColours expected;
    bool assumeDefault;
  } cases[] = {
      {256, 65536, nullptr, coloursSixteen, false},
      {16, 256, nullptr, coloursSixteen, false},
      {16, 128, nullptr, coloursSixteen, true},
      {8, 64, nullptr, coloursEight, true},
      {256, 64, nullptr, coloursEight, true},
      {8, 65, nullptr, coloursEight, false},
      {-1, -1, nullptr, coloursNone, false},
      {256, 65536, "1", coloursNone, false},
      {256, 65536, "", coloursSixteen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.pairs) + " pairs, NO_COLOR " +
                 (c.noColor ? "'" + std::string(c.noColor) + "'" : "unset"));
    EXPECT_EQ(ChooseColours(c.colours, c.pairs, c.noColor), c.expected);
    EXPECT_EQ(AssumeDefaultColours(c.expected, c.pairs), c.assumeDefault);
  }
}

// The rows a terminal needs for the screen, and those of the screen it shows: a 25-row screen
// fits from 22 rows on (only the saver reaches below row 22); a 43- or 50-row mode needs all.
// Below that, or below 80 columns, the terminal shows only the notice.
TEST(TerminalChoices, RowsNeededAndShown) {
  struct Case {
    int screenRows, terminalRows, needed, shown;
    int terminalColumns = 80;
    bool tooSmall = false;
  } cases[] = {
      {25, 25, 22, 25}, {25, 40, 22, 25}, {25, 24, 22, 24},
      {25, 22, 22, 22}, {50, 50, 50, 50}, {43, 60, 43, 43},
      {25, 21, 22, 21, 80, true}, {25, 25, 22, 25, 79, true}, {25, 25, 22, 25, 132},
      {50, 49, 50, 49, 80, true}, {43, 43, 43, 43, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenRows) + " rows in " + std::to_string(c.terminalColumns) + "x" +
                 std::to_string(c.terminalRows));
    EXPECT_EQ(RowsNeeded(c.screenRows), c.needed);
    EXPECT_EQ(RowsShown(c.terminalRows, c.screenRows), c.shown);
    EXPECT_EQ(TooSmall(c.terminalColumns, c.terminalRows, c.screenRows), c.tooSmall);
  }
}

// The keyboard modes and the queries go to every terminal but the Linux console, whatever
// else TERM says.
TEST(TerminalChoices, KeyboardModesFor) {
  struct Case {
    const char* term;
    bool expected;
  } cases[] = {
      {"xterm-256color", true}, {"screen", true}, {"linux", false}, {"linux-16color", false},
      {"Linux", true},          {"", true},       {nullptr, true},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardModesFor(c.term), c.expected) << (c.term ? c.term : "unset");
}

TEST(TerminalChoices, Utf8For) {
  struct Case {
    const char* codeset;
    bool expected;
  } cases[] = {
      {"UTF-8", true}, {"ANSI_X3.4-1968", false}, {"ISO-8859-1", false}, {"utf-8", false}, {"", false}, {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8For(c.codeset), c.expected) << (c.codeset ? c.codeset : "none");
}

// The BIOS cursor shape as a cursor kind, and how each kind is shown with and without the
// terminal's cursor style (Ss).
TEST(TerminalChoices, Cursor) {
  struct Case {
    const char* what;
    uint8_t start, end;
    bool monochrome;
    int kind;
  } shapes[] = {
      {"the colour modes' underline", 6, 7, false, 1},
      {"a block of a colour mode", 0, 7, false, 2},
      {"half a colour cell", 4, 7, false, 2},
      {"three lines of eight", 5, 7, false, 1},
      {"hidden by bit 5", 0x20, 7, false, 0},
      {"hidden: it starts below its end", 8, 7, false, 0},
      {"the end's bits above 4 ignored", 6, 0xE7, false, 1},
      {"the monochrome underline", 11, 12, true, 1},
      {"half a monochrome cell", 6, 12, true, 2},
      {"four lines of fourteen", 9, 12, true, 1},
  };
  for (const auto& s : shapes) EXPECT_EQ(CursorKindOf(s.start, s.end, s.monochrome), s.kind) << s.what;
  struct Shown {
    int kind;
    bool cursorStyle;
    int writerKind, style;
  } shown[] = {
      {0, false, 0, 0}, {1, false, 1, 0}, {2, false, 2, 0},
      {0, true, 0, 0},  {1, true, 1, 3},  {2, true, 1, 1},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE("kind " + std::to_string(s.kind) + (s.cursorStyle ? " with Ss" : " without Ss"));
    CursorShown got = CursorShownFor(s.kind, s.cursorStyle);
    EXPECT_EQ(got.writerKind, s.writerKind);
    EXPECT_EQ(got.style, s.style);
  }
}

// With the terminal's own screen (rmcup) the cursor goes below the last row first; without
// one the program's screen is cleared.
TEST(TerminalChoices, LeaveScreenBytes) {
  struct Case {
    std::string rmcup, clear, expected;
  } cases[] = {
      {"\x1b[?1049l", "\x1b[H\x1b[2J", "\x1b[25;1H\r\n\x1b[?1049l"},
      {"", "\x1b[H\x1b[2J", "\x1b[H\x1b[2J"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LeaveScreenBytes(c.rmcup, c.clear, "\x1b[25;1H"), c.expected) << c.rmcup;
}

} // namespace
