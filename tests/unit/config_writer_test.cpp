#include "settings/config_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/dos.h"
#include "platform/file_faults.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings_test_support.h"


namespace {

const char* const defaultLayout =
    "; ZORV Configure v1.00\r\n"
    "\r\n"
    "-- StartUp --\r\n"
    "TEMP=\r\n"
    "START_PATH=\r\n"
    "ALWAYS_REREAD=FALSE\r\n"
    "READ_ARCHIVES=TRUE \r\n"
    "USE_DESCRIPTION=FALSE\r\n"
    "ZORV_DIR=TRUE \r\n"
    "USE_LOGFILE=FALSE\r\n"
    "SCREENSAVER_TIMEOUT=120\r\n"
    "\r\n"
    "-- Ripper Setup --\r\n"
    "RIPPER_DEVICE=Beeper            \r\n"
    "RIPPER_PORT=$042\r\n"
    "RIPPER_DMA=1\r\n"
    "RIPPER_DIR=\r\n"
    "\r\n"
    "-- Archivers --\r\n"
    "USE_ARJ=TRUE \r\n"
    "USE_ZIP=TRUE \r\n"
    "USE_LHA=TRUE \r\n"
    "USE_SQZ=TRUE \r\n"
    "USE_LIMIT=TRUE \r\n"
    "USE_HA=TRUE \r\n"
    "USE_ZOO=TRUE \r\n"
    "USE_HYPER=TRUE \r\n"
    "USE_RAR=TRUE \r\n"
    "USE_UC2=TRUE \r\n"
    "USE_HPACK=TRUE \r\n"
    "USE_PAK=TRUE \r\n"
    "\r\n"
    "ARJ_PATH=\r\n"
    "ZIP_PATH=\r\n"
    "UNZIP_PATH=\r\n"
    "LHA_PATH=\r\n"
    "SQZ_PATH=\r\n"
    "LIMIT_PATH=\r\n"
    "HA_PATH=\r\n"
    "ZOO_PATH=\r\n"
    "HYPER_PATH=\r\n"
    "RAR_PATH=\r\n"
    "UC2_PATH=\r\n"
    "HPACK_PATH=\r\n"
    "PAK_PATH=\r\n"
    "\r\n"
    "-- Player Configs --\r\n";

// The layout as one text, so that a difference shows as a line diff.
std::string LayoutText() {
  std::string text;
  for (const std::string& line : ConfigLines()) text += line + "\n";
  return text;
}

class ConfigWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    FreshSettingsState();
    formatTable.maskSet = SetOfText("AMSX");
  }
  // Saves to path and gives the program end the save stopped with (exit code -1: none).
  ProgramEnd Save(const std::string& path) {
    configFilePath = path;
    try {
      WriteConfig();
    } catch (const ProgramEnd& end) {
      return end;
    }
    return ProgramEnd{-1, ""};
  }
  TempTree tree;
};

TEST_F(ConfigWriterTest, DefaultsGiveTheFixedLayout) {
  std::string path = tree.Path("ZORV.CFG");
  EXPECT_EQ(Save(path).exitCode, -1);
  EXPECT_EQ(ReadBytes(path), defaultLayout);
}

TEST_F(ConfigWriterTest, EveryPlayerEntryAddsSixLines) {
  std::string expected = defaultLayout;
  for (int k = 1; k <= playerSlots; ++k) {
    PlayerConfig& entry = playerTable.entries[k];
    entry.name = "P" + std::to_string(k);
    entry.options = "-o %S";
    entry.listFile = k % 2 == 0;
    entry.fileMask = SetOfText(k % 2 ? "XMA" : "");
    entry.playerPath = k == 50 ? "" : "C:\\P.EXE";
    expected += "[P" + std::to_string(k) + "]\r\nOPTIONS=-o %S\r\nLISTFILE=" +
                (k % 2 == 0 ? "TRUE " : "FALSE") + "\r\nFILEMASK=" + (k % 2 ? "AMX" : "") +
                "\r\nPLAYER=" + (k == 50 ? "" : "C:\\P.EXE") + "\r\n\r\n";
  }
  playerTable.count = playerSlots;
  std::string path = tree.Path("ZORV.CFG");
  EXPECT_EQ(Save(path).exitCode, -1);
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ConfigWriterTest, ValueForms) {
  std::string firstSeventy; // a mask is written with 70 letters at most
  for (int code = 1; code <= 70; ++code) firstSeventy += char(code);
  const struct {
    std::function<void()> change;
    std::string line;
  } cases[] = {
      {[] { settings.ripperPort = 0x220; }, "RIPPER_PORT=$220"},
      {[] { settings.ripperPort = 0x1234; }, "RIPPER_PORT=$234"},
      {[] { settings.ripperPort = 0xFFFF; }, "RIPPER_PORT=$FFF"},
      {[] { settings.ripperDevice = deviceSoundBlaster; }, "RIPPER_DEVICE=SoundBlaster      "},
      {[] { settings.ripperDma = 255; }, "RIPPER_DMA=255"},
      {[] { settings.screensaverTimeout = 65535; }, "SCREENSAVER_TIMEOUT=65535"},
      {[] { settings.useLogfile = true; }, "USE_LOGFILE=TRUE "},
      {[] { settings.temp = " C:\\T "; }, "TEMP= C:\\T "},
      {[] { playerTable.entries[1].fileMask = SetOf({0, 'a', 'M', 255}); },
       "FILEMASK=Ma\xff"},
      {[] { playerTable.entries[1].fileMask = AllCodes(); }, "FILEMASK=" + firstSeventy},
  };
  for (const auto& c : cases) {
    ResetSettings();
    playerTable.count = 1;
    c.change();
    std::vector<std::string> lines = ConfigLines();
    std::string key = c.line.substr(0, c.line.find('=') + 1);
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    ASSERT_NE(line, lines.end()) << key;
    EXPECT_EQ(*line, c.line);
  }
}

TEST_F(ConfigWriterTest, SavedFileReadsBackToTheSameValues) {
  settings.temp = "C:\\TEMP";
  settings.startPath = "/nowhere-zorv";
  settings.alwaysReread = true;
  settings.readArchives = false;
  settings.useLogfile = true;
  settings.screensaverTimeout = 0;
  settings.ripperDevice = deviceGus;
  settings.ripperPort = 0x240;
  settings.ripperDma = 5;
  settings.ripperDir = "C:\\SAMPLES";
  settings.useZip = false;
  settings.usePak = false;
  settings.unzipPath = "C:\\PK\\UNZIP.EXE";
  settings.hpackPath = "HPACK";
  playerTable.count = 3;
  playerTable.entries[1] = {BoundedString(30, "HUX"), BoundedString(40, "-q %s"),
                            BoundedString(60, "C:\\HUX.EXE"), true, SetOfText("MS")};
  playerTable.entries[2] = {BoundedString(30, "Two words"), BoundedString(40, "%P"),
                            BoundedString(60, "P2"), false, SetOfText("X")};
  playerTable.entries[3] = {BoundedString(30, "Third"), BoundedString(40, "/k%K"),
                            BoundedString(60, "P3"), false, SetOfText("AMSX")};
  const std::string saved = LayoutText();
  std::string path = tree.Path("ZORV.CFG");
  ASSERT_EQ(Save(path).exitCode, -1);
  ResetSettings();
  ReadConfig(path);
  EXPECT_EQ(LayoutText(), saved);
}

TEST_F(ConfigWriterTest, DocumentedChangesOnReadingBack) {
  const struct {
    std::function<void()> change;
    std::string line; // as it reads back
  } cases[] = {
      {[] { playerTable.entries[1].options = "-q"; }, "OPTIONS=-q %S"},
      {[] { playerTable.entries[1].playerPath = ""; }, "PLAYER=HUX.EXE"},
      {[] { playerTable.entries[1].name = " A "; }, "[ A ]"},
      {[] { settings.temp = "  t  "; }, "TEMP=t"},
      {[] { settings.ripperDevice = deviceDac, settings.ripperPort = 0x1220; },
       "RIPPER_PORT=$220"},
      {[] { settings.ripperPort = 0x220; }, "RIPPER_PORT=$042"}, // the speaker's port
      {[] { settings.startPath = "/nowhere-zorv\\"; }, "START_PATH=/nowhere-zorv"},
      {[] { playerTable.entries[1].fileMask = SetOfText("MQ"); }, "FILEMASK=M"},
      {[] { playerTable.entries[1].fileMask = CharSet{}; }, "FILEMASK=M"},
  };
  std::string path = tree.Path("ZORV.CFG");
  for (const auto& c : cases) {
    ResetSettings();
    playerTable.count = 1;
    playerTable.entries[1].name = "A";
    playerTable.entries[1].options = "%S";
    playerTable.entries[1].playerPath = "P";
    c.change();
    ASSERT_EQ(Save(path).exitCode, -1);
    ResetSettings();
    ReadConfig(path);
    std::vector<std::string> lines = ConfigLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
}

TEST_F(ConfigWriterTest, SaveGoesBackToTheFileThatWasRead) {
  // Found along PATH in lower case, and START_PATH moves the current directory elsewhere:
  // the save still goes to the file that was read, and the old file is kept beside it.
  const std::filesystem::path cwd = std::filesystem::current_path();
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  std::filesystem::create_directories(std::filesystem::path(tree.Path("mods")));
  std::filesystem::create_directories(std::filesystem::path(tree.Path("work")));
  const std::string old = "; mine\r\nSTART_PATH=" + tree.Path("mods") + "\r\n";
  std::string found = WriteFile(tree, "cfg/zorv.cfg", old);
  std::filesystem::current_path(std::filesystem::path(tree.Path("work")));
  setenv("PATH", tree.Path("cfg").c_str(), 1);
  configFilePath = LocateFile("ZORV.CFG");
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(configFilePath, found);
  ReadConfig(configFilePath);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("mods")));
  EXPECT_EQ(ConfigSavePath(), found);
  std::string expected;
  for (const std::string& line : ConfigLines()) expected += line + "\r\n";
  try {
    WriteConfig();
  } catch (const ProgramEnd& end) {
    ADD_FAILURE() << end.message;
  }
  std::filesystem::current_path(cwd);
  EXPECT_NE(expected.find("START_PATH=" + tree.Path("mods") + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(found), expected);
  EXPECT_EQ(ReadBytes(tree.Path("cfg/zorv.bak")), old);
  EXPECT_EQ(Entries(tree.Path("mods")), std::set<std::string>{});
  EXPECT_EQ(Entries(tree.Path("work")), std::set<std::string>{});

  // None found: a new ZORV.CFG in the start directory.
  ResetSettings();
  startDirectory = tree.root;
  configFilePath.clear();
  EXPECT_EQ(ConfigSavePath(), tree.Path("ZORV.CFG"));
  ASSERT_EQ(Save("").exitCode, -1);
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.CFG")), defaultLayout);
}

TEST(ConfigWriter, BackupPath) {
  const struct {
    std::string save, backup;
  } cases[] = {
      {"/a/ZORV.CFG", "/a/ZORV.BAK"},   {"/a/zorv.cfg", "/a/zorv.bak"},
      {"/a/Zorv.Cfg", "/a/Zorv.Bak"},   {"/a/ZORV.cFG", "/a/ZORV.bAK"},
      {"/a.b/ZORV", "/a.b/ZORV.BAK"},   {"/a.b/zorv", "/a.b/zorv.bak"},
      {"ZORV.CFG", "ZORV.BAK"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigBackupPath(c.save), c.backup) << c.save;
}

TEST_F(ConfigWriterTest, ReadOnlyTargetStopsWithAccessDenied) {
  const std::string old = "TEMP=old\r\n";
  std::string path = WriteFile(tree, "ZORV.CFG", old);
  chmod(path.c_str(), 0444);
  ProgramEnd end = Save(path);
  EXPECT_EQ(end.exitCode, 5);
  EXPECT_NE(end.message.find("cannot write " + path), std::string::npos) << end.message;
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Entries(tree.root), std::set<std::string>{"ZORV.CFG"});
}

TEST_F(ConfigWriterTest, FailedSaveLeavesTheEarlierFile) {
  const std::string old = "; by hand\r\nTEMP=old\r\n";
  const struct {
    const char* what;
    FileFaults faults;
  } cases[] = {
      {"create", {.failCreate = 1}},  {"first write", {.failWrite = 1}},
      {"flush", {.failFlush = 1}},
      {"rename", {.failRename = 1}},  {"disk full", {.diskFull = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = WriteFile(tree, "ZORV.CFG", old);
    std::filesystem::remove(tree.Path("ZORV.BAK"));
    fileFaults = c.faults;
    ProgramEnd end = Save(path);
    fileFaults = FileFaults{};
    EXPECT_GT(end.exitCode, 0);
    EXPECT_NE(end.message.find(path), std::string::npos) << end.message;
    EXPECT_EQ(ReadBytes(path), old);
    for (const std::string& name : Entries(tree.root))
      EXPECT_TRUE(name == "ZORV.CFG" || name == "ZORV.BAK") << name;
  }
}

} // namespace
