// Screen memory, the console layer and pop-up windows on the scripted host.
#include <gtest/gtest.h>

#include <vector>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {
// The tests share global screen, cursor and window state, so each starts from a reset machine.
// Several rely on the 0x07 set here to recognise untouched cells.
struct ScreenTest : ::testing::Test {
  void SetUp() override {
    UseScriptedHost();
    ResetPc();
    ConsoleInit();
    CloseAllWindows();
    screenRows = 25;
    currentAttr = 0x07;
  }
  std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(screenMemory, screenMemory + 4000); }
};

TEST_F(ScreenTest, WriteAtUsesCurrentAttrAndRunsOnToTheNextRow) {
  currentAttr = 0x1F;
  // Columns count from 1: 75 to 80 take A to F, and G to J go on at column 1 of row 6, which
  // leaves column 5 there untouched.
  WriteAt(75, 5, "ABCDEFGHIJ");
  EXPECT_EQ(ScreenText(75, 5, 6), "ABCDEF");
  EXPECT_EQ(ScreenText(1, 6, 4), "GHIJ");
  EXPECT_EQ(CellAttr(80, 5), 0x1F);
  EXPECT_EQ(CellAttr(4, 6), 0x1F);
  EXPECT_EQ(CellAttr(5, 6), 0x07);
  auto before = Snapshot();
  WriteAt(10, 10, "");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ScreenTest, RunsPastScreenMemoryAreClipped) {
  // Row 50 lies below the 25 visible rows, yet its last cell must still store X.
  WriteAt(80, 50, "XYZ");
  WriteAt(255, 255, std::string(255, 'Q'));
  FillAttr(1, 255, 255, 0x70);
  EXPECT_EQ(CellChar(80, 50), 'X');
  EXPECT_GT(screenStoresClipped, 0u);
}

TEST_F(ScreenTest, FillAttrKeepsCharacters) {
  WriteAt(28, 9, "menu");
  // The 25 cells end at column 28 + 25 - 1 = 52, so 53 keeps its old attribute.
  FillAttr(28, 9, 25, 0x70);
  EXPECT_EQ(ScreenText(28, 9, 4), "menu");
  for (int c = 28; c <= 52; ++c) EXPECT_EQ(CellAttr(uint8_t(c), 9), 0x70);
  EXPECT_EQ(CellAttr(53, 9), 0x07);
}

TEST_F(ScreenTest, ClearBelowTitleKeepsRowsOneAndTwoAndTheAttribute) {
  currentAttr = 0x4F;
  for (uint8_t r = 1; r <= 25; ++r) WriteAt(1, r, std::string(80, '#'));
  currentAttr = 0x1E;
  // Cleared rows take 0x07, not the 0x1E that is current during the call.
  ClearBelowTitle();
  EXPECT_EQ(currentAttr, 0x1E);
  EXPECT_EQ(ScreenRowText(2), std::string(80, '#'));
  EXPECT_EQ(CellAttr(1, 2), 0x4F);
  for (uint8_t r = 3; r <= 25; ++r) {
    EXPECT_EQ(ScreenRowText(r), std::string(80, ' '));
    EXPECT_EQ(CellAttr(40, r), 0x07);
  }
}

TEST_F(ScreenTest, CursorShapesForColourAndMonochrome) {
  HideCursor();
  EXPECT_TRUE(BiosCursorHidden());
  EXPECT_FALSE(cursorVisible);
  ShowCursor(false);
  EXPECT_EQ(video.cursorStart, 6);
  EXPECT_EQ(video.cursorEnd, 7);
  ShowCursor(true);
  EXPECT_EQ(video.cursorStart, 0);
  SetTextMode(7);
  ShowCursor(false);
  EXPECT_EQ(video.cursorStart, 11);
  EXPECT_EQ(video.cursorEnd, 12);
  EXPECT_TRUE(cursorVisible);
}

TEST_F(ScreenTest, MonochromeStartKeepsItsSegment) {
  SetTextMode(7);
  InitScreenSegment();
  // The segment follows the mode in force at this call; the later mode change must not move it.
  SetTextMode(3);
  EXPECT_EQ(screenSegment, 0xB000);
}

TEST_F(ScreenTest, ConsoleWriteLineWrapsAndScrollsInTheWindow) {
  SetConsoleWindow(1, 1, 80, 25);
  MoveCursor(1, 25);
  ConsoleWriteLine("last");
  EXPECT_EQ(ScreenText(1, 24, 4), "last");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
  MoveCursor(1, 3);
  // 80 characters fill row 3, five wrap to row 4 and the line end moves to row 5. The counter
  // still reads 2, one for each call, because the wrap is not counted.
  ConsoleWriteLine(std::string(85, 'w'));
  EXPECT_EQ(ScreenText(1, 4, 5), "wwwww");
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(consoleLinesSinceModeSet, 2);
}

TEST_F(ScreenTest, SetConsoleWindowRejectsBadRectangles) {
  // Left past right, a right edge of 81 and a column 0 are each refused, and the full-width window
  // stays.
  SetConsoleWindow(10, 5, 9, 6);
  SetConsoleWindow(1, 1, 81, 25);
  SetConsoleWindow(0, 1, 10, 10);
  EXPECT_EQ(consoleWindow.left, 1);
  EXPECT_EQ(consoleWindow.right, 80);
  SetConsoleWindow(5, 6, 10, 12);
  // A new window homes the cursor. CursorColumn counts from 1 inside the window, while video holds
  // zero-based screen positions: 5 - 1 = 4 and 6 - 1 = 5.
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(video.cursorColumn, 4);
  EXPECT_EQ(video.cursorRow, 5);
}

TEST_F(ScreenTest, WindowsRestoreEveryCellInReverseOrder) {
  for (uint8_t r = 1; r <= 25; ++r) {
    // Each row gets its own attribute and letter, so a row restored to the wrong place shows up in
    // the snapshot.
    currentAttr = uint8_t(r);
    WriteAt(1, r, std::string(80, char('a' + r % 26)));
  }
  currentAttr = 0x07;
  auto base = Snapshot();
  OpenWindow(26, 7, 54, 19, "", FrameSingle, 0x1F, 0x1F);
  EXPECT_EQ(CellChar(26, 7), 0xDA);
  EXPECT_EQ(CellChar(54, 19), 0xD9);
  EXPECT_EQ(CellChar(40, 7), 0xC4); // an empty title leaves the edge unbroken
  EXPECT_EQ(CellChar(30, 10), ' ');
  EXPECT_EQ(CellAttr(30, 10), 0x1F);
  EXPECT_EQ(currentAttr, 0x07);
  auto menu = Snapshot();
  currentAttr = 0x70;
  OpenWindow(2, 8, 78, 18, "[ START-UP ]", FrameDouble, 0x1F, 0x1E);
  // The title is centred: the window is 77 columns wide, (77 - 12) / 2 = 32, and 2 + 32 = 34.
  EXPECT_EQ(ScreenText(34, 8, 12), "[ START-UP ]");
  EXPECT_EQ(CellAttr(34, 8), 0x1F);
  EXPECT_EQ(CellAttr(33, 8), 0x1E);
  EXPECT_EQ(openWindowCount, 2);
  currentAttr = 0x4F;
  WriteAt(5, 10, "scribble");
  // Closing brings back the attribute that was current when this window opened, 0x70, not the 0x4F
  // set since.
  CloseWindow();
  EXPECT_EQ(Snapshot(), menu);
  EXPECT_EQ(currentAttr, 0x70);
  CloseWindow();
  EXPECT_EQ(Snapshot(), base);
  EXPECT_EQ(currentAttr, 0x07);
  EXPECT_EQ(consoleWindow.right, 80);
  EXPECT_EQ(video.cursorColumn, 0);
  EXPECT_EQ(video.cursorRow, 0);
  EXPECT_EQ(topWindow, nullptr);
  CloseWindow(); // nothing open: only resets the console window
  EXPECT_EQ(openWindowCount, 0);
}

TEST_F(ScreenTest, LongTitlesAreCutBeforeTheCorners) {
  OpenWindow(10, 5, 19, 8, std::string(70, 'T'), FrameDouble, 0x1F, 0x1F);
  EXPECT_EQ(CellChar(10, 5), 0xC9);
  EXPECT_EQ(ScreenText(11, 5, 8), std::string(8, 'T'));
  EXPECT_EQ(CellChar(19, 5), 0xBB);
  CloseWindow();
}
} // namespace

namespace {
TEST(Keyboard, ABurstOfKeysIsKeptWhole) {
  UseScriptedHost();
  ResetPc();
  std::string burst = "C:\\BIN\\UNZIP.EXE and more keys";
  // These 30 keys are twice the 15 that a PC BIOS keyboard buffer holds.
  for (char c : burst) BiosPushKey(uint8_t(c), 0);
  std::string got;
  while (BiosKeyWaiting()) got += char(BiosReadKey() & 0xFF);
  EXPECT_EQ(got, burst);
}
} // namespace
