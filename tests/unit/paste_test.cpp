// A bracketed paste on the scripted host: pasted characters are typed into a text field
// under its rules and are no keys anywhere else; and every key, Alt keys too, ends the
// screen saver and dismisses the error box.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "page_test_support.h"
#include "pages/pages.h"
#include "settings/format_file.h"
#include "shell/main_menu.h"
#include "temp_tree.h"
#include "tui/key_input.h"
#include "tui/windows.h"

namespace {

// Keys as PlayKeys writes them, and pastes: each step is one or the other.
struct Step {
  bool paste;
  std::string text;
};
Step Keys(std::string text) { return {false, std::move(text)}; }
Step Paste(std::string text) { return {true, std::move(text)}; }

void Play(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.paste) ScriptPaste(step.text);
    else PlayKeys(step.text);
  }
}

struct PasteCase {
  const char* name;
  void (*page)();
  std::vector<Step> steps;
  void (*expect)(Settings&, PlayerTable&);
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

const PasteCase pasteCases[] = {
    {"IntoAPathFieldUnderItsRules", StartupPage,
     {Keys("<CtrlY>"), Paste("c:\\temp\r\nx-y z\x13\t"), Keys("<Enter><Esc>")},
     [](Settings& s, PlayerTable&) { s.temp = "C:\\TEMPXYZ"; }},
    {"AtTheCursorInInsertMode", StartupPage,
     {Keys("<Ins><End>"), Paste("\\new"), Keys("<Ins><Enter><Esc>")},
     [](Settings& s, PlayerTable&) { s.temp = "OLD\\NEW"; }},
    {"AFullFieldKeepsItsWidth", StartupPage,
     {Keys("<Enter><Enter><Enter><Enter><Enter><Enter><CtrlY>"), Paste("1a2\n34"), Keys("<Enter><Esc>")},
     [](Settings& s, PlayerTable&) { s.screensaverTimeout = 124; }},
    {"EscapeAfterAPasteKeepsTheValue", StartupPage,
     {Keys("<CtrlY>"), Paste("NEW"), Keys("<Esc>")}, [](Settings&, PlayerTable&) {}},
    {"ItsLineEndsNeitherStoreNorClose", StartupPage,
     {Paste("\r\n\r"), Keys("<Esc>")}, [](Settings&, PlayerTable&) {}},
    {"InASwitchDoesNothing", StartupPage,
     {Keys("<Enter><Enter>"), Paste("t\r"), Keys("<Enter><Esc>")}, [](Settings&, PlayerTable&) {}},
    {"InTheDeviceFieldDoesNothing", RipperSetupPage,
     {Paste("sgt\r\n"), Keys("<Esc>")}, [](Settings&, PlayerTable&) {}},
    {"IntoThePortDigitsOnly", RipperSetupPage,
     {Keys("<Enter><CtrlY>"), Paste("$330h"), Keys("<LF>")},
     [](Settings& s, PlayerTable&) { s.ripperPort = 0x330; }},
    {"IntoTheSampleDirectory", RipperSetupPage,
     {Keys("<Enter><Enter><Enter><CtrlY>"), Paste("d:\\samples\r\n"), Keys("<LF>")},
     [](Settings& s, PlayerTable&) { s.ripperDir = "D:\\SAMPLES"; }},
    {"IntoAFreeTextFieldAsPasted", PlayerConfigsPage,
     {Keys("<CtrlY>"), Paste("Open\tMPT \x84"), Keys("<LF>")},
     [](Settings&, PlayerTable& t) { t.entries[1].name = "OpenMPT \x84"; }},
    {"IntoTheMaskItsLettersOnly", PlayerConfigsPage,
     {Keys("<Enter><CtrlY>"), Paste("s,x\r1"), Keys("<Enter><Esc>")},
     [](Settings&, PlayerTable& t) { t.entries[1].fileMask = SetOfText("1SX"); }},
    {"InTheListFileSwitchDoesNothing", PlayerConfigsPage,
     {Keys("<Enter><Enter><Enter>"), Paste("t"), Keys("<Enter><Esc>")}, [](Settings&, PlayerTable&) {}},
    {"InAnArchiverSwitchDoesNothing", ArchiversPage,
     {Paste("f\r"), Keys("<Enter><Esc>")}, [](Settings&, PlayerTable&) {}},
};

struct PasteKeys : ::testing::TestWithParam<PasteCase> {
  void SetUp() override {
    ResetScriptedMachine();
    formatTable.maskSet = SetOfText("1MSX");
    playerTable.entries[1].name = "ModPlay";
    playerTable.entries[1].fileMask = SetOfText("M");
    playerTable.count = 1;
    settings.temp = "OLD";
  }
};

TEST_P(PasteKeys, LeavesTheExpectedSettings) {
  Settings expectedSettings = settings;
  PlayerTable expectedTable = playerTable;
  GetParam().expect(expectedSettings, expectedTable);
  Play(GetParam().steps);
  GetParam().page();
  EXPECT_EQ(Describe(settings), Describe(expectedSettings));
  EXPECT_EQ(Describe(playerTable), Describe(expectedTable));
  EXPECT_EQ(ScriptRemaining(), 0u) << "the page closed before the script ended";
  EXPECT_EQ(BiosKeysBuffered(), 0) << "the page closed before the paste ended";
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteKeys, ::testing::ValuesIn(pasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pasted text shows in the field's cells as it is typed; the field stays open.
TEST(PasteScreen, ShowsInTheFieldWhileItIsEdited) {
  ResetScriptedMachine();
  settings.temp = "OLD";
  PlayKeys("<CtrlY>");
  ScriptPaste("c:\\zorv\r\n");
  EXPECT_THROW(StartupPage(), ScriptExhausted);
  EXPECT_EQ(ScreenText(10, 10, 10), "C:\\ZORV   ");
  EXPECT_EQ(RunAttr(10, 10, 66), 0x70);
  EXPECT_EQ(CursorColumnOnScreen(), 17);
  EXPECT_EQ(CursorRowOnScreen(), 10);
  EXPECT_EQ(settings.temp.text, "OLD");
}

// On the main menu a paste is no key: a "5" in it neither saves nor ends, a digit opens no
// page, Enter runs nothing; the bar stays where it was.
TEST(PasteMenu, DoesNothing) {
  ResetScriptedMachine();
  TempTree tree;
  configFilePath = tree.root + "/ZORV.CFG";
  menuRow = 11;
  ScriptPaste("3\r5\n1");
  EXPECT_THROW(MainMenu(), ScriptExhausted);
  EXPECT_EQ(menuRow, 11);
  EXPECT_FALSE(std::filesystem::exists(configFilePath));
  EXPECT_EQ(RunAttr(28, 11, 25), 0x70);
  EXPECT_EQ(RunAttr(28, 13, 25), 0x1F);
  EXPECT_EQ(BiosKeysBuffered(), 0);
  ScriptClear();
  PlayKeys("<Esc>");
  MainMenu();
  EXPECT_FALSE(std::filesystem::exists(configFilePath));
  CloseAllWindows();
  configFilePath.clear();
}

// Every key ends the saver and dismisses the error box: Alt-5 (extended 124), the Alt key
// without a PC code (extended 255), Alt+Up, and a paste.
TEST(EveryKey, EndsTheSaverAndDismissesTheErrorBox) {
  struct Case {
    const char* name;
    void (*script)();
  };
  const Case cases[] = {
      {"Alt-5", [] { ScriptExtended(124); }},
      {"Alt-Up", [] { ScriptExtended(152); }},
      {"Alt with no PC code", [] { ScriptExtended(255); }},
      {"a paste", [] { ScriptPaste("5\r"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScriptedMachine();
    ScriptKey(19); // Ctrl-S: the saver at once
    c.script();
    ScriptKey('A');
    GetKey(lastKey, SetOf({'A'}), CharSet{}, waitForKey, screenRows, upperCaseKeys);
    EXPECT_EQ(lastKey.code, 'A');
    EXPECT_EQ(ScriptRemaining(), 0u);

    ResetScriptedMachine();
    c.script();
    ErrorBox(2, "Error reading ZORV.CFG");
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_EQ(BiosKeysBuffered(), 0);
    EXPECT_EQ(topWindow, nullptr);
  }
}

} // namespace
