// The Start-up page on the scripted host: its screen, and key scripts with the settings
// they leave.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page_test_support.h"
#include "pages/pages.h"

namespace {

struct StartupPageTest : ::testing::Test {
  void SetUp() override { ResetScriptedMachine(); }
};

TEST_F(StartupPageTest, DrawsWindowLabelsAndValues) {
  settings.temp = "C:\\TMP";
  settings.startPath = "D:\\MODS";
  settings.alwaysReread = true;
  settings.readArchives = false;
  settings.useDescription = true;
  settings.zorvDir = false;
  settings.useLogfile = true;
  EXPECT_THROW(StartupPage(), ScriptExhausted); // leaves the page open, waiting in TEMP

  EXPECT_EQ(CellChar(2, 8), 0xC9);
  EXPECT_EQ(CellChar(78, 8), 0xBB);
  EXPECT_EQ(CellChar(2, 18), 0xC8);
  EXPECT_EQ(CellChar(78, 18), 0xBC);
  EXPECT_EQ(CellChar(2, 12), 0xBA);
  EXPECT_EQ(ScreenText(34, 8, 12), "[ START-UP ]");
  EXPECT_EQ(RunAttr(2, 8, 77), 0x1F);

  ExpectLayout({
      {10, 4, "TEMP", 10, 66, "C:\\TMP"},
      {12, 4, "START PATH", 16, 60, "D:\\MODS"},
      {14, 4, "ALWAYS REREAD", 19, 5, "TRUE "},
      {14, 26, "READ ARCHIVES", 41, 5, "FALSE"},
      {14, 48, "USE ZORV DESCRIPTIONS", 71, 5, "TRUE "},
      {16, 4, "SCAN ALL DIRECTORIES", 26, 5, "FALSE"},
      {16, 33, "SCREENSAVER TIMEOUT", 53, 3, "120"},
      {16, 58, "USE LOGFILE", 71, 5, "TRUE "},
  });
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(CursorColumnOnScreen(), 10);
  EXPECT_EQ(CursorRowOnScreen(), 10);
}

// Each script starts from the defaults with TEMP "OLD" and START_PATH "OLDPATH".
struct StartupCase {
  const char* name;
  const char* keys;
  void (*expect)(Settings&);
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

const StartupCase startupCases[] = {
    {"EnterOnLastFieldReturnsToTemp", "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>T<Enter>X<LF>",
     [](Settings& s) { s.useLogfile = true; s.temp = "XLD"; }},
    {"EscapeInStartPathKeepsTheConfirmedTemp", "c:\\tmp<Enter>D:\\NEW<Esc>",
     [](Settings& s) { s.temp = "C:\\TMP"; }},
    {"LfInTextFieldStoresAndCloses", "<Enter><CtrlY>c:\\zorv<LF>", [](Settings& s) { s.startPath = "C:\\ZORV"; }},
    {"LfInSwitchStoresAndCloses", "<Enter><Enter>t<LF>", [](Settings& s) { s.alwaysReread = true; }},
    {"PathFieldTakesOnlyPathCharacters", "<CtrlY>a -_b<Enter><Esc>", [](Settings& s) { s.temp = "AB"; }},
    {"TabInTempDropsTheTypedTextAndReopens", "NEW<Tab>X<Enter><Esc>", [](Settings& s) { s.temp = "XLD"; }},
    {"CtrlDUpDownInTempReopenWithTheStoredValue", "A<CtrlD>B<Up>C<Down>D<Enter><Esc>",
     [](Settings& s) { s.temp = "DLD"; }},
    {"EscapeInSwitchAfterFKeepsTheValue", "<Enter><Enter><Enter>F<Esc>", [](Settings&) {}},
    {"KeysOtherThanTAndFDoNothingInASwitch", "<Enter><Enter><Tab><CtrlD><Up><Down>xt<Enter><Esc>",
     [](Settings& s) { s.alwaysReread = true; }},
    {"ScanAllDirectoriesIsZorvDir", "<Enter><Enter><Enter><Enter><Enter>f<Enter><Esc>",
     [](Settings& s) { s.zorvDir = false; }},
    {"EmptyTimeoutStores65535", "<Enter><Enter><Enter><Enter><Enter><Enter><CtrlY><Enter><Esc>",
     [](Settings& s) { s.screensaverTimeout = 65535; }},
    {"TimeoutZeroIsTaken", "<Enter><Enter><Enter><Enter><Enter><Enter><CtrlY>0<LF>",
     [](Settings& s) { s.screensaverTimeout = 0; }},
    {"TimeoutTakesDigitsOnlyAndAtMostThree",
     "<Enter><Enter><Enter><Enter><Enter><Enter><CtrlY>a1b2345<Tab><Up><Enter><Esc>",
     [](Settings& s) { s.screensaverTimeout = 125; }},
    {"TimeoutEscapeKeepsTheValue", "<Enter><Enter><Enter><Enter><Enter><Enter>9<Esc>", [](Settings&) {}},
    {"TempKeepsItsFirst64Characters",
     "<CtrlY>AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEEEEEFFFFFFFFFFGGGGGG<Enter><Esc>",
     [](Settings& s) { s.temp = "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEEEEEFFFFFFFFFFGGGG"; }},
};

struct StartupKeys : ::testing::TestWithParam<StartupCase> {
  void SetUp() override { ResetScriptedMachine(); }
};

TEST_P(StartupKeys, LeavesTheExpectedSettings) {
  settings.temp = "OLD";
  settings.startPath = "OLDPATH";
  Settings expected = settings;
  GetParam().expect(expected);
  PlayKeys(GetParam().keys);
  StartupPage();
  EXPECT_EQ(Describe(settings), Describe(expected));
  EXPECT_EQ(ScriptRemaining(), 0u) << "the page closed before the script ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, StartupKeys, ::testing::ValuesIn(startupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupPageTest, EmptyTimeoutShowsAs65535OnTheNextOpening) {
  PlayKeys("<Enter><Enter><Enter><Enter><Enter><Enter><CtrlY><LF>");
  StartupPage();
  EXPECT_THROW(StartupPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(53, 16, 5), "65535");
  EXPECT_EQ(ScreenText(58, 16, 11), "USE LOGFILE");
}

} // namespace
