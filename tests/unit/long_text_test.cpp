// A text longer than its field, edited inside a page window, never draws over the window's
// frame or outside the window, where closing the window would leave stray characters.
#include <gtest/gtest.h>

#include <vector>

#include "page_test_support.h"
#include "pages/pages.h"
#include "tui/windows.h"

namespace {
std::vector<uint8_t> Screen() { return std::vector<uint8_t>(screenMemory, screenMemory + 4000); }

struct LongText : ::testing::Test {
  std::string path = "C:\\" + std::string(76, 'P'); // 79 characters, the capacity
  void SetUp() override {
    ResetScriptedMachine();
    settings.startPath = path;
    OpenWindow(26, 7, 54, 19, "", FrameSingle, 0x1F, 0x1F); // the menu's window
  }
  void TearDown() override { CloseAllWindows(); }
};

TEST_F(LongText, TheFrameStaysWhileTheFieldIsEdited) {
  std::vector<uint8_t> outside = Screen();
  PlayKeys("<Enter><End>X<Right><Right>");
  EXPECT_THROW(StartupPage(), ScriptExhausted); // stops with the page open, in START PATH
  for (uint8_t row = 9; row <= 17; ++row) {
    EXPECT_EQ(CellChar(78, row), 0xBA) << "row " << int(row);
  }
  std::string edited = path;
  edited[59] = 'X'; // End stops on the field's last cell
  EXPECT_EQ(ScreenText(16, 12, 62), edited.substr(0, 62));
  for (uint8_t column = 1; column <= 80; ++column) { // nothing wraps onto the next screen row
    if (column < 2 || column > 78) {
      EXPECT_EQ(CellChar(column, 13), outside[(12 * 80 + column - 1) * 2]);
    }
  }
  EXPECT_LE(video.cursorColumn + 1, 77);
}

TEST_F(LongText, EmptyingALongTextBlanksEveryCellItHadDrawn) {
  PlayKeys("<Enter><CtrlY>");
  EXPECT_THROW(StartupPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(16, 12, 62), std::string(62, ' '));
  EXPECT_EQ(CellChar(78, 12), 0xBA);
}

TEST_F(LongText, ClosingThePageLeavesNoStrayCells) {
  std::vector<uint8_t> before = Screen();
  PlayKeys("<Enter><End>XY<Esc>");
  StartupPage();
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(settings.startPath.text, path);
}
} // namespace
