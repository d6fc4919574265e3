// The Player configs page on the scripted host: its screen, the file-mask field with more
// letters than its cell, and key scripts with the player table they leave.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "page_test_support.h"
#include "pages/pages.h"
#include "settings/format_file.h"

namespace {

void SetPlayer(int slot, const char* name, const char* mask, const char* options, bool list, const char* path) {
  PlayerConfig& p = playerTable.entries[slot];
  p.name = name;
  p.fileMask = SetOfText(mask);
  p.options = options;
  p.listFile = list;
  p.playerPath = path;
}

// Mask letters 1, M, S and X; three players.
void ThreePlayers() {
  formatTable.maskSet = SetOfText("1MSX");
  SetPlayer(1, "ModPlay", "M", "-q", false, "C:\\MP.EXE");
  SetPlayer(2, "S3M Player", "SX", "", true, "C:\\S3M.EXE");
  SetPlayer(3, "Xtra", "X", "/x", false, "C:\\X.EXE");
  playerTable.count = 3;
}

const char* const manyMasks = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

struct PlayerPageTest : ::testing::Test {
  void SetUp() override {
    ResetScriptedMachine();
    ThreePlayers();
  }
};

TEST_F(PlayerPageTest, DrawsWindowLabelsAndTheFirstRecord) {
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted); // waiting in PLAYER NAME

  EXPECT_EQ(CellChar(2, 9), 0xC9);
  EXPECT_EQ(CellChar(78, 9), 0xBB);
  EXPECT_EQ(CellChar(2, 17), 0xC8);
  EXPECT_EQ(CellChar(78, 17), 0xBC);
  EXPECT_EQ(ScreenText(31, 9, 18), "[ PLAYER CONFIGS ]");
  EXPECT_EQ(ScreenText(75, 9, 2), " 1");
  EXPECT_EQ(RunAttr(75, 9, 2), 0x70);
  EXPECT_EQ(RunAttr(49, 9, 26), 0x1F);
  EXPECT_EQ(CellChar(77, 9), 0xCD);

  ExpectLayout({
      {11, 4, "PLAYER NAME", 17, 30, "ModPlay"},
      {11, 49, "FILEMASK", 59, 17, "M"},
      {13, 4, "OPTIONS", 13, 40, "-q"},
      {13, 57, "USE LISTFILE", 71, 5, "FALSE"},
      {15, 4, "PLAYER PATH", 17, 59, "C:\\MP.EXE"},
  });
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(CursorColumnOnScreen(), 17);
  EXPECT_EQ(CursorRowOnScreen(), 11);
}

TEST_F(PlayerPageTest, RecordNumberIsRightAlignedAndAnEmptyTableShowsRecordOne) {
  playerTable.count = 12;
  PlayKeys("<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>");
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(75, 9, 2), "12");

  ResetScriptedMachine();
  playerTable.count = 0;
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted);
  EXPECT_EQ(playerTable.count, 1);
  EXPECT_EQ(ScreenText(75, 9, 2), " 1");
}

// A mask longer than its 17-cell cell is shown and edited in that cell, scrolled, with marks
// beside the cell where letters lie out of view; nothing reaches the frame.
TEST_F(PlayerPageTest, LongMaskScrollsWithinItsCell) {
  formatTable.maskSet = SetOfText(manyMasks);
  playerTable.entries[1].fileMask = SetOfText("ABCDEFGHIJKLMNOPQRST");
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(58, 11, 21), " ABCDEFGHIJKLMNOPQ\x10 \xBA");
  EXPECT_EQ(RunAttr(59, 11, 17), 0x70);
  EXPECT_EQ(RunAttr(76, 11, 2), 0x1F);

  ResetScriptedMachine();
  formatTable.maskSet = SetOfText(manyMasks);
  playerTable.entries[1].fileMask = SetOfText("ABCDEFGHIJKLMNOPQRST");
  PlayKeys("<Enter><End>");
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(58, 11, 21), "\x11" "EFGHIJKLMNOPQRST   \xBA");
  EXPECT_EQ(CursorColumnOnScreen(), 75);
  EXPECT_EQ(CellAttr(58, 11), 0x1F);

  ResetScriptedMachine();
  formatTable.maskSet = SetOfText(manyMasks);
  playerTable.entries[1].fileMask = SetOfText("ABCDEFGHIJKLMNOPQRST");
  PlayKeys("<Enter><End>ZY<Home>0<Enter>");
  EXPECT_THROW(PlayerConfigsPage(), ScriptExhausted); // now in OPTIONS
  EXPECT_EQ(MaskLetters(playerTable.entries[1].fileMask), "0BCDEFGHIJKLMNOPQRSTYZ");
  EXPECT_EQ(ScreenText(58, 11, 21), " 0BCDEFGHIJKLMNOPQ\x10 \xBA");
}

// Each script starts from ThreePlayers(); the expectation edits a copy of that table.
struct PlayerCase {
  const char* name;
  void (*arrange)();
  const char* keys;
  void (*expect)(PlayerTable&);
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name; }

void AsGiven() {}
void FortyNinePlayers() {
  for (int i = 4; i <= 49; ++i) SetPlayer(i, "P", "S", "", false, "");
  SetPlayer(50, "OLD", "X", "-o", true, "C:\\OLD.EXE");
  playerTable.count = 49;
}
void FiftyPlayers() {
  FortyNinePlayers();
  playerTable.count = 50;
}
void OnePlayer() { playerTable.count = 1; }
void EmptyTable() { playerTable.count = 0; }
void ManyMasks() { formatTable.maskSet = SetOfText(manyMasks); }
void Cleared(PlayerConfig& p, const char* name) {
  ClearPlayer(p);
  p.name = name;
}

const PlayerCase playerCases[] = {
    {"EmptyTableGetsOneRecord", EmptyTable, "<Esc>", [](PlayerTable& t) { t.count = 1; }},
    {"UpOnRecordOneDropsTheEdit", AsGiven, "Q<Up>Z<LF>", [](PlayerTable& t) { t.entries[1].name = "ZodPlay"; }},
    {"DownShowsTheNextRecord", AsGiven, "Q<Down>Z<LF>", [](PlayerTable& t) { t.entries[2].name = "Z3M Player"; }},
    {"DownOnTheLastRecordStays", AsGiven, "<Down><Down><Down>Z<LF>", [](PlayerTable& t) { t.entries[3].name = "Ztra"; }},
    {"UpGoesBack", AsGiven, "<Down><Down><Up>Z<LF>", [](PlayerTable& t) { t.entries[2].name = "Z3M Player"; }},
    {"TabAppendsAClearedRecord", FortyNinePlayers, "<Tab>Z<LF>",
     [](PlayerTable& t) { t.count = 50; Cleared(t.entries[50], "Z"); }},
    {"TabAtFiftyDoesNothingMore", FortyNinePlayers, "<Tab><Tab>Z<LF>",
     [](PlayerTable& t) { t.count = 50; Cleared(t.entries[50], "Z"); }},
    {"TabWithFiftyRecordsKeepsTheRecordShown", FiftyPlayers, "<Tab>Z<LF>",
     [](PlayerTable& t) { t.entries[1].name = "ZodPlay"; }},
    {"CtrlDOnRecordTwoOfThree", AsGiven, "<Down><CtrlD>Z<LF>", [](PlayerTable& t) {
       t.entries[2] = t.entries[3];
       t.entries[2].name = "Ztra";
       ClearPlayer(t.entries[3]);
       t.count = 2;
     }},
    {"CtrlDOnTheLastOfThree", AsGiven, "<Down><Down><CtrlD>Z<LF>", [](PlayerTable& t) {
       t.entries[2].name = "Z3M Player";
       ClearPlayer(t.entries[3]);
       t.count = 2;
     }},
    {"CtrlDWithOneRecordDropsTheEdit", OnePlayer, "Q<CtrlD>Z<LF>", [](PlayerTable& t) { t.entries[1].name = "ZodPlay"; }},
    {"CtrlDInThePlayerPathReopensThePath", AsGiven, "<Enter><Enter><Enter><Enter><CtrlD>y<LF>", [](PlayerTable& t) {
       t.entries[1] = t.entries[2];
       t.entries[1].playerPath = "Y:\\S3M.EXE";
       t.entries[2] = t.entries[3];
       ClearPlayer(t.entries[3]);
       t.count = 2;
     }},
    {"MaskTakesOnlyMaskLettersUpperCased", AsGiven, "<Enter><CtrlY>qxm1<Enter><Esc>",
     [](PlayerTable& t) { t.entries[1].fileMask = SetOfText("1MX"); }},
    {"MaskEnterRemovesADeletedLetter", AsGiven, "<Down><Enter><Del><Enter><Esc>",
     [](PlayerTable& t) { t.entries[2].fileMask = SetOfText("X"); }},
    {"MaskLfDoesNotStore", AsGiven, "<Enter><CtrlY>s<LF>", [](PlayerTable&) {}},
    {"MaskEscapeDoesNotStore", AsGiven, "<Enter>s<Esc>", [](PlayerTable&) {}},
    {"MaskCanHoldEveryMaskLetter", ManyMasks, "<Enter><CtrlY>ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567899<Enter><Esc>",
     [](PlayerTable& t) { t.entries[1].fileMask = SetOfText(manyMasks); }},
    {"BrowsingKeysDoNothingInMaskAndListFile", AsGiven,
     "<Enter><Tab><CtrlD><Up><Down><Enter><Enter><Tab><CtrlD><Up><Down>t<Enter><Esc>",
     [](PlayerTable& t) { t.entries[1].listFile = true; }},
    {"EnterOnThePlayerPathReturnsToTheName", AsGiven, "<Enter><Enter><Enter><Enter><Enter>Z<LF>",
     [](PlayerTable& t) { t.entries[1].name = "ZodPlay"; }},
    {"NameAndOptionsKeepTheirCase", AsGiven, "<CtrlY>my player<Enter><Enter><CtrlY>-v /q<LF>", [](PlayerTable& t) {
       t.entries[1].name = "my player";
       t.entries[1].options = "-v /q";
     }},
    {"PlayerPathIsUpperCased", AsGiven, "<Enter><Enter><Enter><Enter><CtrlY>c:\\play\\mp.exe<LF>",
     [](PlayerTable& t) { t.entries[1].playerPath = "C:\\PLAY\\MP.EXE"; }},
    {"ListFileEscapeKeepsTheValue", AsGiven, "<Enter><Enter><Enter>t<Esc>", [](PlayerTable&) {}},
};

struct PlayerKeys : ::testing::TestWithParam<PlayerCase> {
  void SetUp() override {
    ResetScriptedMachine();
    ThreePlayers();
  }
};

TEST_P(PlayerKeys, LeavesTheExpectedTable) {
  GetParam().arrange();
  PlayerTable expected = playerTable;
  GetParam().expect(expected);
  PlayKeys(GetParam().keys);
  PlayerConfigsPage();
  EXPECT_EQ(Describe(playerTable), Describe(expected));
  EXPECT_EQ(ScriptRemaining(), 0u) << "the page closed before the script ended";
}

INSTANTIATE_TEST_SUITE_P(Scripts, PlayerKeys, ::testing::ValuesIn(playerCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
