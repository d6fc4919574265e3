// How screen cells show on a terminal: code page 437 characters (UTF-8 and ASCII-only) and
// attributes (sixteen colours, eight colours, monochrome).
#include <gtest/gtest.h>

#include "terminal/colours.h"
#include "terminal/cp437.h"
#include "terminal/terminal_host.h"

namespace {

TEST(TerminalScreen, Cp437AsUnicode) {
  struct { uint8_t code; char32_t ch; } rows[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x1F, U'\u25BC'},
      {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'},
      {0xE1, U'\u00DF'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto& r : rows) EXPECT_EQ(Cp437ToUnicode(r.code), r.ch) << int(r.code);
}

TEST(TerminalScreen, TypedCharactersBackToCp437) {
  // Every printable code comes back from its own character: no character appears twice.
  for (int code = 32; code < 256; ++code) {
    if (code != 127) {
      EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(code))), code) << code;
    }
  }
  EXPECT_EQ(UnicodeToCp437(U'\u263A'), -1); // the smiley glyph is not Ctrl-A
  EXPECT_EQ(UnicodeToCp437(U'\u2302'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1); // the euro sign is not in code page 437
}

TEST(TerminalScreen, Cp437WithoutUtf8) {
  struct { uint8_t code; char glyph; bool lineDrawing; } rows[] = {
      {'Z', 'Z', false},  {' ', ' ', false},  {0x00, ' ', false}, {0xFF, ' ', false},
      {0xDA, 'l', true},  {0xC9, 'l', true},  {0xBF, 'k', true},  {0xBC, 'j', true},
      {0xC4, 'q', true},  {0xCD, 'q', true},  {0xB3, 'x', true},  {0xBA, 'x', true},
      {0xC5, 'n', true},  {0xDB, '0', true},  {0xDF, '0', true},  {0xB1, 'a', true},
      {0x82, '?', false}, {0x01, '?', false}, {0x7F, '?', false},
  };
  for (auto& r : rows) {
    AsciiGlyph g = Cp437ToAscii(r.code);
    EXPECT_EQ(g.glyph, r.glyph) << int(r.code);
    EXPECT_EQ(g.lineDrawing, r.lineDrawing) << int(r.code);
  }
}

TEST(TerminalScreen, AttributesAsColours) {
  struct { uint8_t attr; TerminalColours mode; CellLook look; } rows[] = {
      // sixteen colours: bright foregrounds as colours 8-15
      {0x07, coloursSixteen, {7, 0}},
      {0x4F, coloursSixteen, {15, 1}},  // title bar: bright white on red
      {0x1E, coloursSixteen, {11, 4}},  // yellow on blue
      {0x70, coloursSixteen, {0, 7}},
      {0x10, coloursSixteen, {0, 4}},
      {0x36, coloursSixteen, {3, 6}},   // brown on cyan
      {0xCF, coloursSixteen, {15, 1}},  // the blink bit is not shown
      // eight colours: bold for the bright ones
      {0x4F, coloursEight, {7, 1, true}},
      {0x1E, coloursEight, {3, 4, true}},
      {0x07, coloursEight, {7, 0}},
      // monochrome: normal, bright, reverse, underline, nothing
      {0x07, coloursNone, {}},
      {0x0F, coloursNone, {-1, -1, true}},
      {0x4F, coloursNone, {-1, -1, true}},
      {0x1F, coloursNone, {-1, -1, true}},
      {0x70, coloursNone, {-1, -1, false, true}},
      {0x78, coloursNone, {-1, -1, true, true}},
      {0x01, coloursNone, {-1, -1, false, false, true}},
      {0x00, coloursNone, {-1, -1, false, false, false, true}},
  };
  for (auto& r : rows) EXPECT_EQ(AttributeLook(r.attr, r.mode), r.look) << int(r.attr) << " " << int(r.mode);
}

} // namespace

TEST(TooSmallNotice, TheLongestFormThatFitsTheRow) {
  struct Case {
    int columns, rows;
    std::string notice;
  } cases[] = {
      {79, 25, "ZORV Configure needs a terminal of at least 80x22; this one is 79x25."},
      {60, 20, "ZORV Configure needs at least 80x22; this is 60x20."},
      {30, 10, "Needs 80x22, not 30x10"},
      {12, 5, "80x22 needed"},
  };
  for (const Case& c : cases) {
    std::string notice = TooSmallNotice(c.columns, c.rows, 80, 22);
    EXPECT_EQ(notice, c.notice);
    EXPECT_LE(int(notice.size()), c.columns);
  }
}
