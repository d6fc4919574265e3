#include "settings/config_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/config_keys.h"
#include "settings/config_writer.h"
#include "settings_test_support.h"
#include "tui/windows.h"

namespace {

// Every key of the table is the key of a line that begins with it. The order in which the keys
// are tried shows in a "[" line without "]", whose value is tried only against the keys after
// "[": before it stand exactly TEMP, PLAYER, OPTIONS and FILEMASK.
TEST(ConfigReader, KeysInTheirOrder) {
  std::vector<std::string> beforeSection;
  for (uint16_t k = 1; k <= configKeyCount; ++k) {
    const std::string key(KeyRow(ConfigKey(k)).name);
    std::string line = key == "[" ? "[v]" : key + "=v";
    EXPECT_EQ(ClassifyConfigLine(line), ConfigKey(k)) << key;
    std::string unclosed = "[=" + key + "=v";
    EXPECT_EQ(ClassifyConfigLine(unclosed), k > keySection ? ConfigKey(k) : keyNone) << unclosed;
    if (k < keySection) beforeSection.push_back(key);
  }
  EXPECT_EQ(beforeSection, (std::vector<std::string>{"TEMP", "PLAYER", "OPTIONS", "FILEMASK"}));
}

TEST(ConfigReader, ClassifiesLines) {
  const struct {
    std::string line;
    ConfigKey key;
    std::string value;
  } cases[] = {
      {"TEMP = C:\\TMP  ", keyTemp, "C:\\TMP"},
      {"TEMPDIR=C:\\Tmp", keyTemp, "C:\\Tmp"},
      {"temp=x", keyTemp, "x"},
      {"TEMP", keyTemp, "TEMP"}, // no "=": the whole line is the value
      {"temp =  C:\\TMP  ", keyTemp, "C:\\TMP"},
      {"TEMPLATE= a b ", keyTemp, "a b"},
      {"TEMP=", keyTemp, ""},
      {" TEMP=x", keyNone, " TEMP=x"},
      {"\tTEMP=x", keyNone, "\tTEMP=x"},
      {"TEMP=\tx\t", keyTemp, "\tx\t"},
      {"PLAYER=", keyPlayer, "HUX.EXE"},
      {"PLAYERS = MP.EXE", keyPlayer, "MP.EXE"},
      {"OPTIONS=-q %s", keyOptions, "-q %s"},
      {"OPTIONS=/p%P", keyOptions, "/p%P"},
      {"OPTIONS=%k", keyOptions, "%k"},
      {"OPTIONS=-q", keyOptions, "-q %S"},
      {"OPTIONS=", keyOptions, " %S"},
      {"OPTIONS=100%", keyOptions, "100% %S"},
      {"FILEMASK=", keyFilemask, "M"},
      {"filemask=mx", keyFilemask, "mx"},
      {"[HUX Player]", keySection, "HUX Player"},
      {"[ A ] trailing", keySection, " A "},
      {"[]", keySection, ""},
      {"[=]x", keySection, "="}, // the name is taken from the line, "=" and all
      {"[HUX", keyNone, "[HUX"},
      {"[=RIPPER_DMA=5", keyRipperDma, "5"},
      {"UNZIP_PATH=U", keyUnzipPath, "U"},
      {"USE_ZIPPER=TRUE", keyUseZip, "TRUE"},
      {"use_zip=true", keyUseZip, "true"},
      {"RIPPER_IRQ=7", keyRipperIrq, "7"},
      {"; ZORV Configure v1.00", keyNone, "; ZORV Configure v1.00"},
      {"-- StartUp --", keyNone, "-- StartUp --"},
      {"", keyNone, ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(ClassifyConfigLine(line), c.key) << c.line;
    EXPECT_EQ(line, c.value) << c.line;
  }
}

class ConfigReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    FreshSettingsState();
    formatTable.maskSet = SetOfText("MSX");
    startCwd = std::filesystem::current_path();
  }
  void TearDown() override { std::filesystem::current_path(startCwd); }
  void ReadText(const std::string& text) {
    ResetSettings();
    configFilePath = WriteFile(tree, "ZORV.CFG", text);
    ReadConfig(configFilePath);
    EXPECT_EQ(ScriptRemaining(), 0u) << "no error box expected";
  }
  TempTree tree;
  std::filesystem::path startCwd;
};

TEST_F(ConfigReaderTest, NumberValues) {
  const struct {
    std::string text;
    std::function<int()> field;
    int expected;
  } cases[] = {
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$220", [] { return settings.ripperPort; }, 0x220},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$0220", [] { return settings.ripperPort; }, 0x220},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=544", [] { return settings.ripperPort; }, 0x220},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$2a0", [] { return settings.ripperPort; }, 0x2A0},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$22G", [] { return settings.ripperPort; }, 66},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=100000", [] { return settings.ripperPort; }, 66},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=ABC", [] { return settings.ripperPort; }, 65535},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$", [] { return settings.ripperPort; }, 0},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=", [] { return settings.ripperPort; }, 66},
      {"RIPPER_PORT=$220\r\nRIPPER_DEVICE=DAC", [] { return settings.ripperPort; }, 0x220},
      {"RIPPER_PORT=$220", [] { return settings.ripperPort; }, 66},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_PORT=$220\r\nRIPPER_DEVICE=speaker",
       [] { return settings.ripperPort; }, 66},
      {"RIPPER_DMA=3", [] { return settings.ripperDma; }, 3},
      {"RIPPER_DMA=junk", [] { return settings.ripperDma; }, 1},
      {"RIPPER_DMA=257", [] { return settings.ripperDma; }, 1},
      {"RIPPER_DMA=256", [] { return settings.ripperDma; }, 0},
      {"RIPPER_DMA=65535", [] { return settings.ripperDma; }, 1},
      {"SCREENSAVER_TIMEOUT=30", [] { return settings.screensaverTimeout; }, 30},
      {"SCREENSAVER_TIMEOUT=junk", [] { return settings.screensaverTimeout; }, 65535},
      {"SCREENSAVER_TIMEOUT=70000", [] { return settings.screensaverTimeout; }, 4464},
      {"RIPPER_DEVICE=dac", [] { return settings.ripperDevice; }, deviceDac},
      {"RIPPER_DEVICE= SoundBlaster ", [] { return settings.ripperDevice; }, deviceSoundBlaster},
      {"RIPPER_DEVICE=GUS\r\nRIPPER_DEVICE=Beeper", [] { return settings.ripperDevice; },
       deviceGus},
      {"RIPPER_DEVICE=PAS\r\nRIPPER_DEVICE=SOUNDBLASTER16", [] { return settings.ripperDevice; },
       devicePas},
      {"use_zip=FALSE\r\nUSE_ZIP=ON", [] { return settings.useZip; }, 0},
      {"USE_ZIP=FALSE\r\nUSE_ZIP=TRUE ", [] { return settings.useZip; }, 1},
      {"ALWAYS_REREAD=yes", [] { return settings.alwaysReread; }, 0},
      {"ALWAYS_REREAD=True", [] { return settings.alwaysReread; }, 1},
      {"READ_ARCHIVES=", [] { return settings.readArchives; }, 0},
  };
  for (const auto& c : cases) {
    ReadText(c.text);
    EXPECT_EQ(c.field(), c.expected) << c.text;
  }
}

TEST_F(ConfigReaderTest, TextValuesKeepCaseAndAreCut) {
  ReadText(CrLf({"TEMP = D:\\Temp ", "RIPPER_DIR=" + std::string(100, 'd'), "ZIP_PATH=z1",
                 "ZIP_PATH=z2", "PAK_PATH=p", "RAR_PATH=r", "TEMP=" + std::string(70, 't'),
                 "RIPPER_IRQ=7"}));
  EXPECT_EQ(settings.temp.text, std::string(64, 't'));
  EXPECT_EQ(settings.ripperDir.text, std::string(79, 'd'));
  EXPECT_EQ(settings.zipPath.text, "z2");
  EXPECT_EQ(settings.pakPath.text, "p");
  EXPECT_EQ(settings.rarPath.text, "r");
}

struct Player {
  std::string name, options, playerPath;
  bool listFile;
  std::string mask;
};

std::string MaskLetters(const CharSet& mask) {
  std::string letters;
  for (int c = 0; c < 256; ++c)
    if (InSet(mask, uint8_t(c))) letters += char(c);
  return letters;
}

TEST_F(ConfigReaderTest, PlayerSections) {
  const std::string long70(70, 'p');
  const struct {
    const char* what;
    std::string text;
    std::vector<Player> players;
    std::string maskSet = "MSX";
  } cases[] = {
      {"a full section",
       CrLf({"[HUX Player]", "OPTIONS=-q %s", "LISTFILE=TRUE ", "FILEMASK=SM", "PLAYER=C:\\HUX.EXE"}),
       {{"HUX Player", "-q %s", "C:\\HUX.EXE", true, "MS"}}},
      {"section defaults", CrLf({"[A]"}), {{"A", "%S", "HUX.EXE", false, "M"}}},
      {"empty values", CrLf({"[A]", "PLAYER=", "OPTIONS=", "FILEMASK="}),
       {{"A", " %S", "HUX.EXE", false, "M"}}},
      {"mask letters filtered and upper-cased", CrLf({"[A]", "FILEMASK=mxz"}),
       {{"A", "%S", "HUX.EXE", false, "MX"}}},
      {"default mask not in the mask set", CrLf({"[A]"}), {{"A", "%S", "HUX.EXE", false, ""}},
       "SX"},
      {"[] stores the open section and drops its own lines",
       CrLf({"[A]", "PLAYER=a", "[]", "PLAYER=b", "[B]"}),
       {{"A", "%S", "a", false, "M"}, {"B", "%S", "HUX.EXE", false, "M"}}},
      {"an unclosed bracket is no section line", CrLf({"[A]", "[HUX", "PLAYER=x"}),
       {{"A", "%S", "x", false, "M"}}},
      {"two sections of the same name", CrLf({"[A]", "PLAYER=1", "[A]", "PLAYER=2"}),
       {{"A", "%S", "1", false, "M"}, {"A", "%S", "2", false, "M"}}},
      {"player keys outside a section never reach the table",
       CrLf({"PLAYER=x", "OPTIONS=y", "LISTFILE=TRUE", "FILEMASK=S", "[A]"}),
       {{"A", "%S", "HUX.EXE", false, "M"}}},
      {"cut to capacity",
       CrLf({"[" + std::string(35, 'n') + "]", "OPTIONS=%S" + std::string(40, 'o'),
             "PLAYER=" + long70}),
       {{std::string(30, 'n'), "%S" + std::string(38, 'o'), long70.substr(0, 60), false, "M"}}},
      {"no sections", CrLf({"TEMP=x"}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    formatTable.maskSet = SetOfText(c.maskSet);
    ReadText(c.text);
    ASSERT_EQ(playerTable.count, c.players.size());
    for (size_t i = 0; i < c.players.size(); ++i) {
      const PlayerConfig& got = playerTable.entries[i + 1];
      EXPECT_EQ(got.name.text, c.players[i].name);
      EXPECT_EQ(got.options.text, c.players[i].options);
      EXPECT_EQ(got.playerPath.text, c.players[i].playerPath);
      EXPECT_EQ(got.listFile, c.players[i].listFile);
      EXPECT_EQ(MaskLetters(got.fileMask), c.players[i].mask);
    }
  }
}

TEST_F(ConfigReaderTest, OtherKeysActInsideSections) {
  ReadText(CrLf({"[A]", "TEMP=t", "USE_ZIP=FALSE", "PLAYER=p"}));
  EXPECT_EQ(settings.temp.text, "t");
  EXPECT_FALSE(settings.useZip);
  ASSERT_EQ(playerTable.count, 1);
  EXPECT_EQ(playerTable.entries[1].playerPath.text, "p");
}

TEST_F(ConfigReaderTest, FiftyEntriesAtMost) {
  for (int sections : {50, 51, 53}) {
    std::string text;
    for (int i = 1; i <= sections; ++i) text += "[P" + std::to_string(i) + "]\r\n";
    ReadText(text + "TEMP=late\r\n");
    ASSERT_EQ(playerTable.count, 50) << sections;
    EXPECT_EQ(playerTable.entries[50].name.text, "P50");
    // Reading stops at the section line that would open a 51st entry.
    EXPECT_EQ(settings.temp.text, sections == 50 ? "late" : "") << sections;
  }
}

TEST_F(ConfigReaderTest, StartPath) {
  std::filesystem::create_directories(std::filesystem::path(tree.Path("mods")));
  std::filesystem::create_directories(std::filesystem::path(tree.Path("other")));
  const std::string root = tree.root;
  const struct {
    std::string text;
    std::string startPath;
    std::filesystem::path cwd; // empty: unchanged
  } cases[] = {
      {CrLf({"START_PATH=" + root + "/MODS\\\\", "START_PATH=" + root + "/other"}),
       root + "/MODS", std::filesystem::path(tree.Path("mods"))},
      {CrLf({"START_PATH=", "START_PATH=" + root + "/other"}), root + "/other",
       std::filesystem::path(tree.Path("other"))},
      {CrLf({"START_PATH=" + root + "/none\\"}), root + "/none", {}},
      {CrLf({"START_PATH=C:\\MODS\\"}), "C:\\MODS", {}},
      {CrLf({"START_PATH=C:\\"}), "C:", {}},
  };
  for (const auto& c : cases) {
    std::filesystem::current_path(startCwd);
    ReadText(c.text);
    EXPECT_EQ(settings.startPath.text, c.startPath) << c.text;
    EXPECT_EQ(std::filesystem::current_path(), c.cwd.empty() ? startCwd : c.cwd) << c.text;
  }
}

TEST_F(ConfigReaderTest, LinesAsTheFileHoldsThem) {
  const std::string body[] = {"TEMP=a", "USE_ZIP=FALSE", "[A]", "PLAYER=p"};
  for (std::string end : {"\r\n", "\n", "\r"}) {
    ReadText(body[0] + end + body[1] + end + body[2] + end + body[3]);
    EXPECT_EQ(settings.temp.text, "a");
    EXPECT_FALSE(settings.useZip);
    ASSERT_EQ(playerTable.count, 1);
    EXPECT_EQ(playerTable.entries[1].playerPath.text, "p");
  }
  // The rest of a line past 255 characters is skipped, not read as a line of its own.
  ReadText(std::string(255, 'x') + "USE_ZIP=FALSE\r\nRIPPER_DIR=" + std::string(300, 'd'));
  EXPECT_TRUE(settings.useZip);
  EXPECT_EQ(settings.ripperDir.text, std::string(79, 'd'));
  // Ctrl-Z ends the file; a NUL byte is an ordinary character.
  const char withNul[] = "TEMP=a\0b\r\n\x1aUSE_ZIP=FALSE\r\n";
  ReadText(std::string(withNul, sizeof withNul - 1));
  EXPECT_EQ(settings.temp.text, std::string("a\0b", 3));
  EXPECT_TRUE(settings.useZip);
}

TEST_F(ConfigReaderTest, UnreadableFileKeepsTheDefaults) {
  ResetSettings();
  const std::vector<std::string> defaults = ConfigLines();
  std::filesystem::create_directories(std::filesystem::path(tree.Path("ZORV.CFG")));
  for (std::string path : {std::string(), tree.Path("NONE.CFG"), tree.Path("ZORV.CFG")}) {
    ResetSettings();
    ScriptKey(13);
    ReadConfig(path);
    EXPECT_EQ(ScriptRemaining(), 0u) << "the error box waits for a key: " << path;
    EXPECT_EQ(topWindow, nullptr);
    EXPECT_EQ(ConfigLines(), defaults) << path;
  }
}

} // namespace
