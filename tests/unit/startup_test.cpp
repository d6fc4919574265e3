// Start-up and shut-down through the whole toolkit, on the scripted host and a scratch tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_tree.h"
#include "platform/console.h"
#include "platform/file_faults.h"
#include "platform/pc.h"
#include "platform/save.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"

namespace fs = std::filesystem;

namespace {
const char* const formats = "[MOD]\r\nFORMAT=MOD\r\nMASK=M\r\n[S3M]\r\nFORMAT=S3M\r\nMASK=S\r\n";

struct StartupTest : ::testing::Test {
  TempTree tree;
  EmptyPathVariable emptyPath;
  fs::path root{tree.root};

  void SetUp() override {
    tree.Enter();
    UseScriptedHost();
    ResetPc();
    ResetProgramState();
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  int EndCode(void (*run)()) {
    try {
      run();
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    return -1;
  }
};

TEST_F(StartupTest, StartUpReadsBothFilesAndDrawsTheTitleBar) {
  Write(root / "ZORV.FMT", formats);
  Write(root / "ZORV.CFG", "TEMP=C:\\TMP\r\nSCREENSAVER_TIMEOUT=60\r\n");
  ToolkitInit();
  StartUp();
  EXPECT_EQ(formatFilePath, (root / "ZORV.FMT").string());
  EXPECT_EQ(configFilePath, (root / "ZORV.CFG").string());
  EXPECT_EQ(startDirectory, root.string());
  EXPECT_EQ(formatTable.count, 2);
  EXPECT_EQ(settings.temp.text, "C:\\TMP");
  EXPECT_EQ(settings.screensaverTimeout, 60);
  EXPECT_EQ(screenRows, 25);
  EXPECT_TRUE(BiosCursorHidden());
  EXPECT_EQ(ScreenRowText(1), titleText);
  EXPECT_EQ(ScreenRowText(1).substr(0, 21), " ZORV Configure v1.00");
  EXPECT_EQ(CellAttr(1, 1), 0x4F);
  EXPECT_EQ(CellAttr(80, 1), 0x4F);
  EXPECT_EQ(CellAttr(40, 3), 0x07);
  EXPECT_EQ(ScriptWaits(), 0); // no error box
}

TEST_F(StartupTest, ShutDownShowsTheNoticeAndReturnsToTheStartDirectory) {
  Write(root / "ZORV.FMT", formats);
  Write(root / "mods" / "keep", "");
  Write(root / "ZORV.CFG", "START_PATH=MODS\\\r\n");
  ToolkitInit();
  StartUp();
  EXPECT_EQ(settings.startPath.text, "MODS");
  EXPECT_EQ(fs::current_path(), root / "mods");
  EXPECT_EQ(EndCode([] { ShutDown(); }), 0);
  EXPECT_EQ(fs::current_path(), root);
  EXPECT_EQ(ScreenRowText(1), titleText);
  EXPECT_EQ(ScreenRowText(2), std::string(80, ' '));
  EXPECT_NE(ScreenRowText(3), std::string(80, ' '));
  EXPECT_EQ(ScreenRowText(5), std::string(80, ' ')); // the notice's third line is empty
  EXPECT_NE(ScreenRowText(12), std::string(80, ' '));
  EXPECT_EQ(ScreenRowText(13), std::string(80, ' '));
  EXPECT_EQ(CellAttr(1, 3), 0x07);
  EXPECT_EQ(consoleLinesSinceModeSet, 10);
  EXPECT_FALSE(BiosCursorHidden());
  EXPECT_EQ(video.cursorStart, 6);
}

TEST_F(StartupTest, AVanishedStartDirectoryEndsWithThePathError) {
  Write(root / "run" / "ZORV.FMT", formats);
  fs::current_path(root / "run");
  ToolkitInit();
  ScriptKey(13); // the error box for the missing ZORV.CFG
  StartUp();
  fs::current_path(root);
  fs::remove_all(root / "run");
  try {
    ShutDown();
    FAIL() << "ShutDown returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_NE(end.message.find("Runtime error 3"), std::string::npos);
  }
}

TEST_F(StartupTest, MissingFormatsShowTheErrorBoxThenEndWithoutTitleBar) {
  ToolkitInit();
  ScriptKey(27);
  EXPECT_EQ(EndCode([] { StartUp(); }), 1);
  EXPECT_EQ(ScriptRemaining(), 0u);
  EXPECT_EQ(ScreenRowText(1).substr(0, 21), "No formats supported!");
  EXPECT_EQ(consoleLinesSinceModeSet, 1);
}

// Out of file descriptors ZORV.FMT cannot be opened: that is said, and it does not read as a
// file without formats ("No formats supported!"), nor is an error box waited for.
TEST_F(StartupTest, NoDescriptorForTheFormatsEndsWithTheRunTimeError) {
  Write(root / "ZORV.FMT", formats);
  ToolkitInit();
  fileFaults.failOpen = 1;
  fileFaults.readErrno = EMFILE;
  try {
    StartUp();
    FAIL() << "StartUp returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 4);
    EXPECT_EQ(end.message, "Runtime error 4: cannot open " + (root / "ZORV.FMT").string() +
                               ": out of file descriptors (too many open files)");
  }
  EXPECT_EQ(ScriptWaits(), 0);
  EXPECT_EQ(ScreenRowText(1).find("No formats supported!"), std::string::npos);
}

TEST_F(StartupTest, LocateFilePrefersTheCurrentDirectoryOverPath) {
  Write(root / "here" / "ZORV.CFG", "");
  Write(root / "there" / "ZORV.CFG", "");
  Write(root / "only" / "zorv.fmt", "");
  setenv("PATH", ((root / "there").string() + ":" + (root / "only").string()).c_str(), 1);
  fs::current_path(root / "here");
  EXPECT_EQ(LocateFile("ZORV.CFG"), (root / "here" / "ZORV.CFG").string());
  EXPECT_EQ(LocateFile("ZORV.FMT"), (root / "only" / "zorv.fmt").string());
  EXPECT_EQ(LocateFile("NOTHERE.CFG"), "");
}
} // namespace
