// Text printed for a person: no byte of a file or a name reaches the terminal as a control.
#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VisibleCase {
  const char* what;
  std::string in;
  std::string utf8Out;
  std::string eightBitOut;
};

TEST(VisibleText, EscapesEveryControlAndKeepsTheRest) {
  const VisibleCase cases[] = {
      {"plain DOS path", "C:\\UTIL\\ARJ.EXE", "C:\\UTIL\\ARJ.EXE", "C:\\UTIL\\ARJ.EXE"},
      {"OSC 52", "\x1b]52;c;cm0gLXJmIH4=\x07", "\\e]52;c;cm0gLXJmIH4=\\a", "\\e]52;c;cm0gLXJmIH4=\\a"},
      {"line ends", "a\r\nb", "a\\r\\nb", "a\\r\\nb"},
      {"tab, NUL, DEL", std::string("\t\0\x7f", 3), "\\t\\x00\\x7F", "\\t\\x00\\x7F"},
      {"C1 CSI as UTF-8", "\xc2\x9b" "2J", "\\xC2\\x9B2J", "\\xC2\\x9B2J"},
      {"C1 CSI as one byte", "\x9b" "2J", "\\x9B2J", "\\x9B2J"},
      {"valid UTF-8", "\xc3\xa9\xe2\x95\x90", "\xc3\xa9\xe2\x95\x90", "\\xC3\\xA9\\xE2\\x95\\x90"},
      {"NBSP is not C1", "\xc2\xa0", "\xc2\xa0", "\\xC2\\xA0"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"cut sequence at the end", "x\xe2\x95", "x\\xE2\\x95", "x\\xE2\\x95"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const VisibleCase& c : cases) {
    EXPECT_EQ(VisibleText(c.in, true), c.utf8Out) << c.what;
    EXPECT_EQ(VisibleText(c.in, false), c.eightBitOut) << c.what;
  }
}

TEST(VisibleText, NoControlByteSurvivesAnyInput) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (bool utf8 : {true, false}) {
    std::string out = VisibleText(all + all, utf8);
    for (unsigned char byte : out) {
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << int(byte);
      if (!utf8) {
        EXPECT_LT(byte, 0x80) << int(byte);
      }
    }
  }
}

} // namespace
