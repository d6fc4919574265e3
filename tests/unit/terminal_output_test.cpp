// The terminal writer: the bytes sent for a change, on xterm-like control strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pc.h"
#include "terminal/capabilities.h"
#include "terminal/output.h"
#include "tests/unit/terminal_grid.h"

namespace {

OutputCodes XtermLikeCodes(bool utf8 = true, TerminalColours colours = coloursSixteen) {
  OutputCodes c;
  c.colours = colours;
  c.clearScreen = "\x1b[H\x1b[2J";
  c.attributesOff = "\x1b(B\x1b[m";
  c.bold = "\x1b[1m";
  c.reverse = "\x1b[7m";
  c.underline = "\x1b[4m";
  for (int i = 0; i < 8; ++i) {
    c.foreground[i] = "\x1b[3" + std::to_string(i) + "m";
    c.foreground[i + 8] = "\x1b[9" + std::to_string(i) + "m";
    c.background[i] = "\x1b[4" + std::to_string(i) + "m";
  }
  c.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  c.columnAddress = "\x1b[%i%p1%dG";
  c.eraseChars = "\x1b[%p1%dX";
  c.lineDrawingOn = "\x1b(0";
  c.lineDrawingOff = "\x1b(B";
  c.cursorHidden = "\x1b[?25l";
  c.cursorNormal = "\x1b[?12l\x1b[?25h";
  c.cursorBlock = "\x1b[?12;25h";
  PrepareGlyphs(c, utf8, false, "qqxxllkkmmjj");
  return c;
}

struct WriterTest : ::testing::Test {
  OutputCodes codes = XtermLikeCodes();
  OutputState state;
  uint8_t shown[screenMemoryBytes] = {};
  uint8_t screen[screenMemoryBytes] = {};
  int cursorKind = 0, cursorRow = 0, cursorColumn = 0;

  void SetUp() override { Fill(0, 0, 2000, ' ', 0x07); }
  // Cells from (row, column), 0-based, running on to the next row.
  void Fill(int row, int column, int count, uint8_t ch, uint8_t attr) {
    for (int i = 0; i < count; ++i) {
      uint32_t offset = uint32_t(row * 80 + column + i) * 2;
      screen[offset] = ch;
      screen[offset + 1] = attr;
    }
  }
  void Put(int row, int column, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) Fill(row, column + int(i), 1, uint8_t(text[i]), attr);
  }
  std::string Render(bool full = false) {
    std::string out;
    RenderScreen(out, codes, state, shown, screen, 25, full, cursorKind, cursorRow, cursorColumn);
    return out;
  }
};

// A screen like the main menu's: the red title bar, a blue window with a single frame and
// the grey bar on its first item, over blanks in grey on black.
void DrawMenuLike(WriterTest& t) {
  t.Put(0, 0, " ZORV Configure v1.00" + std::string(59, ' '), 0x4F);
  t.Fill(6, 25, 1, 0xDA, 0x1F);
  t.Fill(6, 26, 27, 0xC4, 0x1F);
  t.Fill(6, 53, 1, 0xBF, 0x1F);
  for (int row = 7; row < 18; ++row) {
    t.Fill(row, 25, 1, 0xB3, 0x1F);
    t.Fill(row, 26, 27, ' ', 0x1F);
    t.Fill(row, 53, 1, 0xB3, 0x1F);
  }
  t.Fill(18, 25, 1, 0xC0, 0x1F);
  t.Fill(18, 26, 27, 0xC4, 0x1F);
  t.Fill(18, 53, 1, 0xD9, 0x1F);
  t.Put(8, 27, " 1. Start-up" + std::string(13, ' '), 0x70);
  t.Put(10, 28, "2. Player Configuration", 0x1F);
}

// The clear paints the terminal's own background (an erase in the current colours is not
// relied on): every cell in a colour is drawn, those of the most common look first, so
// that each look is set once and the frame ends in the windows' colours.
TEST_F(WriterTest, FullFrameDrawsEveryColouredCellTheCommonLookFirst) {
  DrawMenuLike(*this);
  cursorRow = 8;
  cursorColumn = 27;
  std::string out = Render(true);
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b(B\x1b[m\x1b[H\x1b[2J", 0), 0u) << out;
  TerminalGrid grid;
  grid.repeats = gridRepeatsNone;
  grid.Feed(out);
  EXPECT_EQ(grid.Differs(codes, screen, 25), "");
  for (const char* look : {"37;40m", "97;41m"})
    EXPECT_EQ(out.find(look), out.rfind(look)) << look << " set more than once";
  EXPECT_EQ(state.look, AttributeLook(0x1F, coloursSixteen));
  EXPECT_EQ(std::memcmp(shown, screen, 4000), 0);
  EXPECT_EQ(Render(), ""); // nothing changed, nothing sent
}

TEST_F(WriterTest, TypingIntoAFieldSendsOnlyTheCharacter) {
  Put(4, 10, "C:\\TEMP   ", 0x70);
  cursorKind = 1;
  cursorRow = 4;
  cursorColumn = 10;
  Render(true);
  const char* typed = "ABC";
  for (int i = 0; i < 3; ++i) {
    Put(4, 10 + i, std::string(1, typed[i]), 0x70);
    cursorColumn = 11 + i;
    EXPECT_EQ(Render(), std::string(1, typed[i])) << "character " << i;
  }
  cursorColumn = 10; // Home
  EXPECT_EQ(Render(), "\x1b[11G");
  // Inserting at the start: the text moves right and the cursor comes back once.
  Put(4, 10, "XABCTEMP", 0x70);
  cursorColumn = 11;
  EXPECT_EQ(Render(), "XABCTEMP\x1b[12G");
}

TEST_F(WriterTest, RenditionIsSetOnceAndKeptBetweenUpdates) {
  Render(true);
  Put(8, 27, " 1. Start-up", 0x1F);
  cursorRow = 8; // the hidden cursor on the bar's first cell, as the menu keeps it
  cursorColumn = 27;
  EXPECT_EQ(Render(), "\x1b[9;28H\x1b[97;44m 1. Start-up\x1b[28G");
  Put(8, 27, " 1. Start-up", 0x70); // the bar: same characters, new colours
  EXPECT_EQ(Render(), "\x1b[30;47m 1. Start-up\x1b[28G"); // and back to its first cell
  Put(10, 27, " 2.", 0x70);
  EXPECT_EQ(Render(), "\x1b[11;28H 2.\x1b[9;28H");
}

TEST_F(WriterTest, ShortGapsAreWrittenThroughAndLongBlankRunsErased) {
  Render(true);
  Put(2, 0, "ab", 0x1F);
  Put(2, 4, "cd", 0x1F);
  cursorRow = 2; // the hidden cursor after the last change: no move back
  cursorColumn = 6;
  EXPECT_EQ(Render(), "\x1b[3;1H\x1b[97;44mab\x1b[5Gcd"); // the gap holds 07h cells
  Put(2, 2, "  ", 0x1F);
  Put(2, 6, "x", 0x1F);
  Put(2, 8, "y", 0x1F);
  cursorColumn = 9;
  // Unchanged cells in the current colours are sent again rather than jumped over.
  EXPECT_EQ(Render(), "\x1b[3G  cdx\x1b[9Gy");
  // Blanks in a colour are written: an erase would leave the terminal's own background.
  Fill(3, 0, 30, ' ', 0x1F);
  Put(3, 30, "z", 0x1F);
  cursorRow = 3;
  cursorColumn = 31;
  EXPECT_EQ(Render(), "\x1b[4;1H" + std::string(30, ' ') + "z");
  codes.repeat = repeatAscii; // or one blank and the repeat
  Fill(4, 0, 30, ' ', 0x1F);
  Put(4, 30, "z", 0x1F);
  cursorRow = 4;
  EXPECT_EQ(Render(), "\x1b[5;1H \x1b[29bz");
}

// On a monochrome terminal the plain screen is the terminal's own colours: long runs of its
// blanks are erased.
TEST_F(WriterTest, BlanksInTheTerminalsOwnColoursAreErased) {
  codes = XtermLikeCodes(true, coloursNone);
  Fill(0, 0, 2000, 'x', 0x07);
  Render(true);
  Fill(1, 0, 30, ' ', 0x07);
  EXPECT_EQ(Render(), "\x1b[2;1H\x1b[30X\x1b[1;1H");
}

TEST_F(WriterTest, CursorVisibilityIsSentOnlyWhenItChanges) {
  Render(true);
  cursorKind = 1;
  cursorRow = 5;
  cursorColumn = 7;
  EXPECT_EQ(Render(), "\x1b[6;8H\x1b[?12l\x1b[?25h");
  EXPECT_EQ(Render(), "");
  cursorColumn = 9;
  EXPECT_EQ(Render(), "  "); // over two blanks already in the current colours
  cursorColumn = 30;
  EXPECT_EQ(Render(), "\x1b[31G");
  cursorKind = 2;
  EXPECT_EQ(Render(), "\x1b[?12;25h");
  cursorKind = 0;
  EXPECT_EQ(Render(), "\x1b[?25l");
}

// A hidden cursor stays on the focused cell (screen readers and magnifiers follow it); where
// the terminal cannot hide it, it is parked in the bottom-right cell instead.
TEST_F(WriterTest, HiddenCursorStaysOnTheFocusOrIsParked) {
  Render(true);
  cursorRow = 8;
  cursorColumn = 27;
  Put(10, 27, " 2.", 0x70);
  EXPECT_EQ(Render(), "\x1b[11;28H\x1b[30;47m 2.\x1b[9;28H");
  EXPECT_EQ(Render(), "");
  cursorRow = 10; // the focus moved: the cursor follows, still hidden
  EXPECT_EQ(Render(), "\x1b[11;28H");
  codes.cursorHidden.clear();
  Put(12, 27, " 3.", 0x70);
  EXPECT_EQ(Render(), "\x1b[13;28H 3.\x1b[25;80H");
}

TEST_F(WriterTest, ReleaseResetsTheRenditionAndForgetsIt) {
  Render(true);
  Put(0, 0, "T", 0x4F);
  Render();
  std::string out;
  ReleaseOutput(out, codes, state);
  EXPECT_EQ(out, "\x1b(B\x1b[m");
  Put(0, 1, "U", 0x4F);
  EXPECT_EQ(Render(), "\x1b[?25l\x1b[1;2H\x1b(B\x1b[0;97;41mU\x1b[1G"); // cursor back home
}

TEST_F(WriterTest, BottomRightCellIsLeftOutWhereItWouldScroll) {
  Render(true);
  codes.lastCellScrolls = true;
  Put(24, 78, "ab", 0x1F);
  cursorRow = 24;
  cursorColumn = 79;
  EXPECT_EQ(Render(), "\x1b[25;79H\x1b[97;44ma");
  codes.lastCellScrolls = false;
  Put(24, 79, "c", 0x1F);
  Put(0, 0, "d", 0x1F);
  // After the last column the cursor's place is not known: the next move is absolute.
  EXPECT_EQ(Render(), "\x1b[1;1Hd\x1b[25;80Hc\x1b[25;80H");
}

TEST_F(WriterTest, MonochromeAndLineDrawingRenditions) {
  codes = XtermLikeCodes(false, coloursNone);
  EXPECT_EQ(Render(true), "\x1b[?25l\x1b(B\x1b[m\x1b[H\x1b[2J"); // no colours: the terminal's own
  const uint8_t cells[] = {0xC4, 0x0F, 'a', 0x07, 'b', 0x70, 0xB3, 0x70};
  std::memcpy(screen, cells, sizeof cells);
  // Bright as bold, back to normal through the reset, black on grey as reverse video,
  // and the frame characters through the line-drawing set, switched off at the end.
  EXPECT_EQ(Render(), "\x1b[1m\x1b(0q\x1b(B\x1b[ma\x1b[7mb\x1b(0x\x1b(B\x1b[1G");
}

// The screen as printed on the terminal's normal screen after the end.
TEST(TerminalWriter, ScreenAfterTheEnd) {
  static uint8_t screen[screenMemoryBytes];
  auto fill = [&](int row, int column, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      screen[(row * 80 + column + int(i)) * 2] = uint8_t(text[i]);
      screen[(row * 80 + column + int(i)) * 2 + 1] = attr;
    }
  };
  const std::string title = " ZORV Configure v1.00" + std::string(59, ' ');
  struct Case {
    const char* what;
    TerminalColours colours;
    uint8_t attr;        // of the row's text, which is followed by blanks in blankAttr
    uint8_t blankAttr;
    std::string text;
    std::string expected;
  } cases[] = {
      // The title bar is 80 red cells: its blanks are sent.
      {"title bar", coloursSixteen, 0x4F, 0x4F, title,
       "\x1b(B\x1b[m\x1b[97m\x1b[41m" + title + "\x1b(B\x1b[m\n"},
      // The plain screen's 07h is the terminal's own colours: no colour at all, and its
      // blanks at the end left out.
      {"plain notice", coloursSixteen, 0x07, 0x07, "Have a good time.", "Have a good time.\n"},
      {"plain notice, blink bit", coloursSixteen, 0x87, 0x87, "Bye", "Bye\n"},
      {"plain text, blanks on blue", coloursSixteen, 0x07, 0x1F, "ab",
       "ab\x1b(B\x1b[m\x1b[97m\x1b[44m" + std::string(78, ' ') + "\x1b(B\x1b[m\n"},
      // Black set explicitly is not the terminal's background (which may be white).
      {"black blanks", coloursSixteen, 0x0F, 0x0F, "x",
       "\x1b(B\x1b[m\x1b[97m\x1b[40mx" + std::string(79, ' ') + "\x1b(B\x1b[m\n"},
      {"eight colours", coloursEight, 0x4F, 0x07, "T", "\x1b(B\x1b[m\x1b[1m\x1b[37m\x1b[41mT\x1b(B\x1b[m\n"},
      // Monochrome: reverse-video blanks show, bright ones do not.
      {"monochrome reverse", coloursNone, 0x0F, 0x70, "b",
       "\x1b(B\x1b[m\x1b[1mb\x1b(B\x1b[m\x1b[7m" + std::string(79, ' ') + "\x1b(B\x1b[m\n"},
      {"monochrome bright blanks", coloursNone, 0x0F, 0x0F, "b", "\x1b(B\x1b[m\x1b[1mb\x1b(B\x1b[m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputCodes codes = XtermLikeCodes(true, c.colours);
    fill(0, 0, std::string(80, ' '), c.blankAttr);
    fill(0, 0, c.text, c.attr);
    EXPECT_EQ(ScreenAsText(codes, screen, 1, true), c.expected);
  }
  // A row of nothing but plain blanks is an empty line.
  fill(0, 0, std::string(160, ' '), 0x07);
  EXPECT_EQ(ScreenAsText(XtermLikeCodes(), screen, 2, true), "\n\n");
}

} // namespace

namespace {

// The repeats (ESC [ digits b) in what the writer sent.
int RepeatsIn(const std::string& out) {
  int count = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    size_t end = out.find_first_not_of("0123456789", at + 2);
    if (end != std::string::npos && end > at + 2 && out[end] == 'b') ++count;
  }
  return count;
}

// The repeat follows a glyph only where the terminal has shown it repeats that kind of
// glyph, and only where it is shorter than the glyphs themselves.
TEST(TerminalWriter, RepeatTail) {
  struct Case {
    const char* what;
    RepeatUse use;
    std::string glyph;
    bool lineDrawing;
    int more;
    std::string expected;
  } cases[] = {
      {"not shown", repeatNone, " ", false, 20, ""},
      {"a blank", repeatAscii, " ", false, 20, "\x1b[20b"},
      {"shorter than the blanks only from five on", repeatAscii, " ", false, 4, ""},
      {"five more blanks", repeatAscii, " ", false, 5, "\x1b[5b"},
      {"a line character after ASCII only", repeatAscii, "\xe2\x94\x80", false, 20, ""},
      {"a line character", repeatAll, "\xe2\x94\x80", false, 20, "\x1b[20b"},
      {"two more line characters", repeatAll, "\xe2\x94\x80", false, 2, "\x1b[2b"},
      {"a letter of the line-drawing set after ASCII only", repeatAscii, "q", true, 20, ""},
      {"a letter of the line-drawing set", repeatAll, "q", true, 20, "\x1b[20b"},
      {"nothing more", repeatAll, " ", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputCodes codes = XtermLikeCodes();
    codes.repeat = c.use;
    EXPECT_EQ(RepeatTail(codes, c.glyph, c.lineDrawing, c.more), c.expected);
  }
}

TEST(TerminalWriter, RepeatProbe) {
  OutputCodes codes = XtermLikeCodes();
  EXPECT_EQ(RepeatProbeBytes(codes),
            "\x1b[2;1H \x1b[3b\x1b[6n\x1b[3;1H\xe2\x94\x80\x1b[3b\x1b[6n");
  codes = XtermLikeCodes(false); // the line character as a letter of the line-drawing set
  EXPECT_EQ(RepeatProbeBytes(codes), "\x1b[2;1H \x1b[3b\x1b[6n\x1b[3;1H\x1b(0q\x1b[3b\x1b(B\x1b[6n");
}

// A run of one cell goes out as its glyph and the repeat where the terminal has shown that it
// repeats that glyph and the repeat is shorter, in UTF-8 and in the line-drawing set alike;
// the line-drawing set is switched on once for the run and off at the frame's end. After a
// run that reaches the last column the cursor's place is not known; a run on the bottom row
// stops short of the cell that would scroll.
TEST_F(WriterTest, RunsOfACellAsTheGlyphAndTheRepeat) {
  const std::string corner = "\xe2\x94\x8c", line = "\xe2\x94\x80", end = "\xe2\x94\x90"; // UTF-8
  struct Cells {
    int column, count;
    uint8_t code, attr;
  };
  struct Case {
    const char* what;
    bool utf8;
    TerminalColours colours;
    RepeatUse use;
    int row;
    std::vector<Cells> cells;
    int cursorRow, cursorColumn; // where the hidden cursor is asked for
    std::string expected;
    std::vector<Cells> before = {}; // what the terminal shows there first
    bool lastCellScrolls = false;
  } cases[] = {
      {"a frame's edge in UTF-8", true, coloursSixteen, repeatAll, 6,
       {{25, 1, 0xDA, 0x1F}, {26, 27, 0xC4, 0x1F}, {53, 1, 0xBF, 0x1F}}, 6, 54,
       "\x1b[7;26H\x1b[97;44m" + corner + line + "\x1b[26b" + end},
      {"a frame's edge in UTF-8, ASCII repeated only", true, coloursSixteen, repeatAscii, 6,
       {{25, 1, 0xDA, 0x1F}, {26, 27, 0xC4, 0x1F}, {53, 1, 0xBF, 0x1F}}, 6, 54,
       "\x1b[7;26H\x1b[97;44m" + corner + [&] { std::string s; for (int i = 0; i < 27; ++i) s += line; return s; }() + end},
      {"a frame's edge in the line-drawing set", false, coloursSixteen, repeatAll, 6,
       {{25, 1, 0xDA, 0x1F}, {26, 27, 0xC4, 0x1F}, {53, 1, 0xBF, 0x1F}}, 6, 54,
       "\x1b[7;26H\x1b[97;44m\x1b(0lq\x1b[26bk\x1b(B"},
      {"a frame's edge in the line-drawing set, ASCII repeated only", false, coloursSixteen, repeatAscii, 6,
       {{25, 1, 0xDA, 0x1F}, {26, 27, 0xC4, 0x1F}, {53, 1, 0xBF, 0x1F}}, 6, 54,
       "\x1b[7;26H\x1b[97;44m\x1b(0l" + std::string(27, 'q') + "k\x1b(B"},
      {"ten letters", true, coloursSixteen, repeatAscii, 6, {{25, 10, 'x', 0x1F}}, 6, 35,
       "\x1b[7;26H\x1b[97;44mx\x1b[9b"},
      {"five letters: the repeat is no shorter", true, coloursSixteen, repeatAscii, 6, {{25, 5, 'x', 0x1F}}, 6, 30,
       "\x1b[7;26H\x1b[97;44mxxxxx"},
      {"six letters", true, coloursSixteen, repeatAscii, 6, {{25, 6, 'x', 0x1F}}, 6, 31,
       "\x1b[7;26H\x1b[97;44mx\x1b[5b"},
      {"ten letters, no repeat shown", true, coloursSixteen, repeatNone, 6, {{25, 10, 'x', 0x1F}}, 6, 35,
       "\x1b[7;26H\x1b[97;44mxxxxxxxxxx"},
      {"hidden cells of a monochrome screen: a blank and the repeat", true, coloursNone, repeatAscii, 6,
       {{25, 7, 'x', 0x00}}, 6, 32, "\x1b[7;26H \x1b[6b"},
      {"a run to the last column: the next move is absolute", true, coloursSixteen, repeatAscii, 6,
       {{70, 10, 'x', 0x1F}}, 0, 0, "\x1b[7;71H\x1b[97;44mx\x1b[9b\x1b[1;1H"},
      {"a run on the bottom row stops before the cell that scrolls", true, coloursSixteen, repeatAscii, 24,
       {{70, 10, 'x', 0x1F}}, 24, 79, "\x1b[25;71H\x1b[97;44mx\x1b[8b", {}, true},
      // An erase leaves the cursor at the run's start: a blank and the repeat leave it at
      // the change after it, for fewer bytes.
      {"blanks in the terminal's own colours before a change", true, coloursNone, repeatAscii, 1,
       {{0, 30, ' ', 0x07}, {30, 1, 'z', 0x07}}, 1, 31, "\x1b[2;1H \x1b[29bz", {{0, 30, 'x', 0x07}}},
      {"the same without the repeat: erased", true, coloursNone, repeatNone, 1,
       {{0, 30, ' ', 0x07}, {30, 1, 'z', 0x07}}, 1, 31, "\x1b[2;1H\x1b[30X\x1b[31Gz", {{0, 30, 'x', 0x07}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes = XtermLikeCodes(c.utf8, c.colours);
    codes.lastCellScrolls = c.lastCellScrolls;
    codes.repeat = c.use;
    state = OutputState{};
    SetUp();
    cursorRow = cursorColumn = 0;
    for (const Cells& cells : c.before) Fill(c.row, cells.column, cells.count, cells.code, cells.attr);
    Render(true);
    for (const Cells& cells : c.cells) Fill(c.row, cells.column, cells.count, cells.code, cells.attr);
    cursorRow = c.cursorRow;
    cursorColumn = c.cursorColumn;
    EXPECT_EQ(Render(), c.expected);
    EXPECT_EQ(std::memcmp(shown, screen, sizeof screen), 0) << "what the writer knows the terminal shows";
  }
}

// The screen as printed after the end takes the repeat as the program's screen does.
TEST(TerminalWriter, ScreenAfterTheEndWithTheRepeat) {
  static uint8_t screen[screenMemoryBytes];
  const std::string title = " ZORV Configure v1.00";
  for (int column = 0; column < 80; ++column) {
    screen[column * 2] = uint8_t(column < int(title.size()) ? title[size_t(column)] : ' ');
    screen[column * 2 + 1] = 0x4F;
  }
  OutputCodes codes = XtermLikeCodes();
  codes.repeat = repeatAscii;
  EXPECT_EQ(ScreenAsText(codes, screen, 1, true), "\x1b(B\x1b[m\x1b[97m\x1b[41m" + title + " \x1b[58b\x1b(B\x1b[m\n");
  codes.repeat = repeatNone;
  EXPECT_EQ(ScreenAsText(codes, screen, 1, true),
            "\x1b(B\x1b[m\x1b[97m\x1b[41m" + title + std::string(59, ' ') + "\x1b(B\x1b[m\n");
}

// The probe on each kind of terminal gives the use of the repeat that terminal draws right:
// the main menu and then a page's double-framed window come out as screen memory holds them,
// with the repeat where the terminal showed it. Drawn with the repeat that TERM claims, the
// terminals that do not repeat show the frames cut short.
TEST_F(WriterTest, WhatTheProbeShowsIsWhatTheTerminalDraws) {
  struct Case {
    const char* what;
    GridRepeats terminal;
    bool utf8;
    RepeatUse expected;
  } cases[] = {
      {"xterm", gridRepeatsAll, true, repeatAll},
      {"xterm, not UTF-8", gridRepeatsAll, false, repeatAll},
      {"tmux", gridRepeatsAscii, true, repeatAscii},
      {"tmux, not UTF-8", gridRepeatsAscii, false, repeatAscii},
      {"mosh", gridRepeatsNone, true, repeatNone},
      {"rxvt-unicode, not UTF-8", gridRepeatsNone, false, repeatNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes = XtermLikeCodes(c.utf8);
    state = OutputState{};
    SetUp();
    TerminalGrid grid;
    grid.repeats = c.terminal;
    grid.Feed(RepeatProbeBytes(codes));
    FoundModes found;
    for (const PositionReport& report : grid.reports) found.positions[found.positionCount++] = report;
    RepeatUse use = ChooseRepeat(found, 1);
    EXPECT_EQ(use, c.expected);
    codes.repeat = use;
    DrawMenuLike(*this);
    grid.Feed(Render(true));
    EXPECT_EQ(grid.Differs(codes, screen, 25), "");
    Fill(5, 1, 1, 0xC9, 0x1F);
    Fill(5, 2, 75, 0xCD, 0x1F);
    Fill(5, 77, 1, 0xBB, 0x1F);
    for (int row = 6; row < 21; ++row) {
      Fill(row, 1, 1, 0xBA, 0x1F);
      Fill(row, 2, 75, ' ', 0x1F);
      Fill(row, 77, 1, 0xBA, 0x1F);
    }
    Put(7, 4, "TEMP", 0x1E);
    std::string page = Render();
    grid.Feed(page);
    EXPECT_EQ(grid.Differs(codes, screen, 25), "");
    EXPECT_EQ(RepeatsIn(page) > 0, use != repeatNone);
    // The same frames with the repeat that TERM claims, on this terminal.
    codes.repeat = repeatAll;
    TerminalGrid fooled;
    fooled.repeats = c.terminal;
    fooled.Feed(Render(true));
    EXPECT_EQ(fooled.Differs(codes, screen, 25).empty(), c.terminal == gridRepeatsAll);
  }
}

} // namespace
