// The main menu on the scripted host: its window and bar, the keys, saving and leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "key_script.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/config_writer.h"
#include "settings/settings_store.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "terminal/capabilities.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string earlierFile = "; written by hand\r\nTEMP=C:\\OLD\r\n";

struct MainMenuTest : ::testing::Test {
  RecordingHost recorder;
  fs::path dir;

  void SetUp() override {
    ResetScriptedMachine(attrGreyOnBlack);
    menuRow = 9;
    recorder.inner = host;
    host = &recorder;
    dir = fs::temp_directory_path() / ("zorv_menu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    configFilePath = (dir / "ZORV.CFG").string();
    std::ofstream(configFilePath, std::ios::binary) << earlierFile;
  }
  void TearDown() override {
    host = recorder.inner;
    CloseAllWindows();
    configFilePath.clear();
    fs::remove_all(dir);
  }

  std::string ConfigText() {
    std::ifstream in(configFilePath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void ExpectBarOn(uint8_t row) {
    for (uint8_t r = 9; r <= 17; r += 2)
      for (uint8_t c = 28; c <= 52; ++c)
        ASSERT_EQ(CellAttr(c, r), r == row ? attrBlackOnGrey : attrWhiteOnBlue)
            << "column " << int(c) << ", row " << int(r);
  }
};

TEST_F(MainMenuTest, DrawsItsWindowItemsAndBar) {
  PlayKeys("<Esc>");
  MainMenu();
  EXPECT_EQ(CellChar(26, 7), 0xDA);
  EXPECT_EQ(CellChar(54, 7), 0xBF);
  EXPECT_EQ(CellChar(26, 19), 0xC0);
  EXPECT_EQ(CellChar(54, 19), 0xD9);
  for (uint8_t c = 27; c <= 53; ++c) {
    EXPECT_EQ(CellChar(c, 7), 0xC4);
    EXPECT_EQ(CellChar(c, 19), 0xC4);
  }
  for (uint8_t r = 8; r <= 18; ++r) {
    EXPECT_EQ(CellChar(26, r), 0xB3);
    EXPECT_EQ(CellChar(54, r), 0xB3);
  }
  for (uint8_t r = 7; r <= 19; ++r)
    for (uint8_t c = 26; c <= 54; ++c)
      if (!(r == 9 && c >= 28 && c <= 52)) {
        ASSERT_EQ(CellAttr(c, r), attrWhiteOnBlue);
      }
  EXPECT_EQ(ScreenText(26, 9, 29), "\xB3  1. Start-up              \xB3");
  EXPECT_EQ(ScreenText(29, 11, 23), "2. Player Configuration");
  EXPECT_EQ(ScreenText(29, 13, 15), "3. Ripper Setup");
  EXPECT_EQ(ScreenText(29, 15, 12), "4. Archivers");
  EXPECT_EQ(ScreenText(29, 17, 14), "5. Exit & Save");
  EXPECT_EQ(ScreenText(27, 10, 27), std::string(27, ' '));
  EXPECT_EQ(CellChar(25, 9), ' ');
  EXPECT_EQ(CellAttr(25, 9), attrGreyOnBlack);
  ExpectBarOn(9);
  EXPECT_FALSE(cursorVisible);
  EXPECT_EQ(openWindowCount, 1);  // the menu's window stays open
}

TEST_F(MainMenuTest, ArrowsMoveTheBarWithoutWrapping) {
  struct Case {
    const char* keys;
    uint8_t row;
    bool saved;
  };
  const Case cases[] = {
      {"<Esc>", 9, false},
      {"<Up><Esc>", 9, false},
      {"<Down><Down><Esc>", 13, false},
      {"<Down><Down><Down><Down><Down><Down><Esc>", 17, false},
      {"<Down><Up><Up><Esc>", 9, false},
      {"<Down>HPhp<Esc>", 11, false},
      {"x<Tab><Left><Right><CtrlS>y<Esc>", 9, false},
      {"5", 17, true},
      {"<Down><Down>5", 17, true},
      {"<Down><Down><Down><Down>\r", 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    CloseAllWindows();
    std::ofstream(configFilePath, std::ios::binary | std::ios::trunc) << earlierFile;
    menuRow = 9;
    ScriptClear();
    PlayKeys(c.keys);
    MainMenu();
    EXPECT_EQ(menuRow, c.row);
    ExpectBarOn(c.row);
    EXPECT_EQ(ScriptRemaining(), 0u);
    std::string layout;
    for (const std::string& line : ConfigLines()) layout += line + "\r\n";
    EXPECT_EQ(ConfigText(), c.saved ? layout : earlierFile);
  }
}

// A digit runs its item at once: its page waits with its window open, closes on Escape,
// and the bar stays on the item.
// Each page opens at once; the menu and every page lie within the rows that a terminal of
// windowRows shows (the terminal host needs no more).
TEST_F(MainMenuTest, DigitsOpenTheirPageAtOnce) {
  struct Case {
    const char* keys;
    uint8_t row;
    const char* title;
  };
  const Case cases[] = {{"1", 9, "[ START-UP ]"},
                        {"2", 11, "[ PLAYER CONFIGS ]"},
                        {"3", 13, "[ RIPPER SETUP ]"},
                        {"4", 15, "[ ARCHIVERS ]"},
                        {"<Down><Down>\r", 13, "[ RIPPER SETUP ]"},
                        {"4<Esc>\r", 15, "[ ARCHIVERS ]"}};  // Enter opens it again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    CloseAllWindows();
    for (uint8_t r = 1; r <= 25; ++r) WriteAt(1, r, std::string(80, '.'));
    menuRow = 9;
    ScriptClear();
    PlayKeys(c.keys);
    PlayKeys("<Esc><Esc>");
    bool pageWaited = false, titleSeen = false, belowTheWindows = false;
    recorder.onWait = [&] {
      for (int r = windowRows + 1; r <= 25; ++r)
        if (ScreenRowText(uint8_t(r)) != std::string(80, '.')) belowTheWindows = true;
      if (openWindowCount < 2) return;
      pageWaited = true;
      for (uint8_t r = 1; r <= 25; ++r)
        if (ScreenRowText(r).find(c.title) != std::string::npos) titleSeen = true;
    };
    MainMenu();
    recorder.onWait = nullptr;
    EXPECT_EQ(menuRow, c.row);
    ExpectBarOn(c.row);
    EXPECT_EQ(ScreenText(1, 12, 25), std::string(25, '.'));  // the page's window is gone
    EXPECT_EQ(ConfigText(), earlierFile);
    EXPECT_TRUE(pageWaited);
    EXPECT_TRUE(titleSeen);
    EXPECT_FALSE(belowTheWindows);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

}  // namespace
