// Faults the fuzz targets found, kept as plain tests beside the inputs kept in fuzz/corpus/.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "settings_test_support.h"

namespace {

std::string Layout() {
  std::string text;
  for (const std::string& line : ConfigLines()) text += line + "\r\n";
  return text;
}

// A player name holding "=" once read back as the text after the "=" (from its second
// letter on), so that "A=B" was lost and "Mod=Fast" came back as "ast".
TEST(FuzzFindings, PlayerNamesWithAnEqualsSignReadBackWhole) {
  TempTree tree;
  for (const char* name : {"Mod=Fast", "a=b", "=", "=lead", "trail=", "x = y = z", " =[ "}) {
    SCOPED_TRACE(name);
    FreshSettingsState();
    formatTable.maskSet = SetOfText("MS");
    playerTable.count = 2;
    for (int k = 1; k <= 2; ++k) {
      playerTable.entries[k].name = k == 1 ? name : "Next";
      playerTable.entries[k].options = "-x %S";
      playerTable.entries[k].playerPath = "P.EXE";
    }
    const std::string saved = Layout();
    std::string path = WriteFile(tree, "ZORV.CFG", saved);
    ResetSettings();
    ReadConfig(path);
    EXPECT_EQ(IOResult(), 0);
    EXPECT_EQ(playerTable.count, 2);
    EXPECT_EQ(playerTable.entries[1].name.text, name);
    EXPECT_EQ(Layout(), saved);
  }
  // Whatever follows the first "]" is still ignored.
  std::string line = "[x]=[y=z]";
  EXPECT_EQ(ClassifyConfigLine(line), keySection);
  EXPECT_EQ(line, "x");
}

// A start path ending in blanks and backslashes lost one more pair of them at every save
// and read ("NOWHERE \ \\" gave "NOWHERE \ ", then "NOWHERE ", then "NOWHERE").
TEST(FuzzFindings, StartPathReadsBackAsItWasSaved) {
  TempTree tree;
  const struct {
    const char* value;
    const char* stored;
  } cases[] = {
      {"NOWHERE \\ \\\\", "NOWHERE"},
      {"NOWHERE\\  \\ ", "NOWHERE"},
      {"C:\\MODS \\", "C:\\MODS"},
      {"C:\\ ", "C:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FreshSettingsState();
    std::string path = WriteFile(tree, "ZORV.CFG", CrLf({std::string("START_PATH=") + c.value}));
    ReadConfig(path);
    EXPECT_EQ(settings.startPath.text, c.stored);
    const std::string saved = Layout();
    WriteFile(tree, "ZORV.CFG", saved);
    ResetSettings();
    ReadConfig(path);
    EXPECT_EQ(Layout(), saved);
  }
}

} // namespace
