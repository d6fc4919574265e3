// The Archivers page on the scripted host: its screen, and key scripts with the settings
// they leave.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page_test_support.h"
#include "pages/pages.h"

namespace {

struct ArchiversPageTest : ::testing::Test {
  void SetUp() override { ResetScriptedMachine(); }
};

std::string Enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<Enter>";
  return s;
}

TEST_F(ArchiversPageTest, DrawsWindowRowsAndValues) {
  settings.useZip = false;
  settings.useRar = false;
  settings.zipPath = "C:\\UTIL\\PKZIP.EXE";
  settings.unzipPath = "C:\\UTIL\\PKUNZIP.EXE";
  settings.pakPath = "C:\\PAK.EXE";
  settings.hpackPath = std::string(79, 'H'); // longer than its cell
  EXPECT_THROW(ArchiversPage(), ScriptExhausted); // waiting in the ARJ switch

  EXPECT_EQ(CellChar(2, 6), 0xC9);
  EXPECT_EQ(CellChar(78, 6), 0xBB);
  EXPECT_EQ(CellChar(2, 22), 0xC8);
  EXPECT_EQ(CellChar(78, 22), 0xBC);
  EXPECT_EQ(ScreenText(34, 6, 13), "[ ARCHIVERS ]");
  EXPECT_EQ(RunAttr(2, 6, 77), 0x1F);

  struct Row {
    uint8_t row;
    const char* name;
    const char* use;
    std::string path;
  };
  const Row rows[] = {
      {8, "   ARJ", "TRUE ", ""},          {9, "   ZIP", "FALSE", "C:\\UTIL\\PKZIP.EXE"},
      {10, " UNZIP", "FALSE", "C:\\UTIL\\PKUNZIP.EXE"}, {11, "   LHA", "TRUE ", ""},
      {12, "   SQZ", "TRUE ", ""},          {13, " LIMIT", "TRUE ", ""},
      {14, "    HA", "TRUE ", ""},          {15, "   ZOO", "TRUE ", ""},
      {16, " HYPER", "TRUE ", ""},          {17, "   RAR", "FALSE", ""},
      {18, "   UC2", "TRUE ", ""},          {19, " HPACK", "TRUE ", std::string(51, 'H')},
      {20, "   PAK", "TRUE ", "C:\\PAK.EXE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ScreenText(4, r.row, 6), r.name);
    EXPECT_EQ(RunAttr(3, r.row, 9), 0x1F);
    EXPECT_EQ(ScreenText(12, r.row, 5), r.use);
    EXPECT_EQ(RunAttr(12, r.row, 5), 0x70);
    EXPECT_EQ(ScreenText(19, r.row, 4), "PATH");
    EXPECT_EQ(RunAttr(17, r.row, 8), 0x1F);
    EXPECT_EQ(ScreenText(25, r.row, 51), r.path + std::string(51 - r.path.size(), ' '));
    EXPECT_EQ(RunAttr(25, r.row, 51), 0x70);
    EXPECT_EQ(RunAttr(76, r.row, 2), r.row == 19 ? 0x70 : 0x1F);
    EXPECT_EQ(CellChar(78, r.row), 0xBA);
  }
  EXPECT_EQ(ScreenText(76, 19, 2), "HH");
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(CursorColumnOnScreen(), 12);
  EXPECT_EQ(CursorRowOnScreen(), 8);
}

TEST_F(ArchiversPageTest, ZipSwitchIsRedrawnOnTheUnzipRow) {
  PlayKeys("<Enter><Enter>f<Enter>");
  EXPECT_THROW(ArchiversPage(), ScriptExhausted); // now waiting in the ZIP path
  EXPECT_EQ(ScreenText(12, 9, 5), "FALSE");
  EXPECT_EQ(ScreenText(12, 10, 5), "FALSE");
  EXPECT_EQ(CursorColumnOnScreen(), 25);
  EXPECT_EQ(CursorRowOnScreen(), 9);
  EXPECT_FALSE(settings.useZip);

  ResetScriptedMachine();
  PlayKeys("<Enter><Enter>f<Esc>");
  ArchiversPage();
  EXPECT_TRUE(settings.useZip);
  EXPECT_THROW(ArchiversPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(12, 9, 5), "TRUE ");
  EXPECT_EQ(ScreenText(12, 10, 5), "TRUE ");
}

// Each script starts from the defaults with ARJ_PATH "OLD".
struct ArchiversCase {
  const char* name;
  std::string keys;
  void (*expect)(Settings&);
};

void PrintTo(const ArchiversCase& c, std::ostream* os) { *os << c.name; }

const ArchiversCase archiversCases[] = {
    {"EnterOnTheZipPathMovesToTheUnzipPath", Enters(4) + "c:\\unzip<LF>", [](Settings& s) { s.unzipPath = "C:\\UNZIP"; }},
    {"EnterAfterUnzipPathMovesToTheLhaSwitch", Enters(5) + "f<LF>", [](Settings& s) { s.useLha = false; }},
    {"EnterOnThePakPathReturnsToTheArjSwitch", Enters(25) + "f<LF>", [](Settings& s) { s.useArj = false; }},
    {"LfInThePakSwitchStoresAndCloses", Enters(23) + "F<LF>", [](Settings& s) { s.usePak = false; }},
    {"LfInTheHaPathStoresAndCloses", Enters(12) + "c:\\ha.exe<LF>", [](Settings& s) { s.haPath = "C:\\HA.EXE"; }},
    {"EscapeInTheZipSwitchKeepsIt", Enters(2) + "f<Esc>", [](Settings&) {}},
    {"EscapeInAPathKeepsEarlierFields", "f<Enter>NEW<Esc>", [](Settings& s) { s.useArj = false; }},
    {"TabInAPathDropsTheTypedText", "<Enter>NEW<Tab>X<Enter><Esc>", [](Settings& s) { s.arjPath = "XLD"; }},
    {"CursorKeysInASwitchDoNothing", "<Tab><CtrlD><Up><Down>f<Enter><Esc>", [](Settings& s) { s.useArj = false; }},
};

struct ArchiversKeys : ::testing::TestWithParam<ArchiversCase> {
  void SetUp() override { ResetScriptedMachine(); }
};

TEST_P(ArchiversKeys, LeavesTheExpectedSettings) {
  settings.arjPath = "OLD";
  Settings expected = settings;
  GetParam().expect(expected);
  PlayKeys(GetParam().keys);
  ArchiversPage();
  EXPECT_EQ(Describe(settings), Describe(expected));
  EXPECT_EQ(ScriptRemaining(), 0u) << "the page closed before the script ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ArchiversKeys, ::testing::ValuesIn(archiversCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
