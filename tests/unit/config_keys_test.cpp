// The table of ZORV.CFG keys, through the writer and the reader that walk it: each key's field,
// changed alone, changes one written line, its key's own, which reads back to the same value.
// A row added to the table is covered here without a line of this test changed.
#include "settings/config_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings_test_support.h"

namespace {

// The state each key is changed from: the defaults, a device with a port of its own, and one
// player entry.
void Baseline() {
  ResetSettings();
  settings.ripperDevice = deviceGus;
  playerTable.count = 1;
  PlayerConfig& entry = playerTable.entries[1];
  entry.name = "A";
  entry.options = "%S";
  entry.playerPath = "P.EXE";
}

// Another value of the key's field, in the key's form.
void ChangeField(const ConfigKeyRow& row) {
  const ConfigField& f = row.field;
  PlayerConfig& entry = playerTable.entries[1];
  switch (row.form) {
  case formText:
  case formStartPath: settings.*f.text = "CHANGED"; break; // no such directory: not entered
  case formSwitch: settings.*f.flag = !(settings.*f.flag); break;
  case formNumber: settings.*f.number = 300; break;
  case formChannel: settings.*f.byte = 5; break;
  case formPort: settings.*f.number = 0x220; break;
  case formDevice: settings.*f.byte = deviceDac; break;
  case formSection: entry.name = "B"; break;
  case formPlayerPath: entry.playerPath = "Q.EXE"; break;
  case formOptions: entry.options = "-x %S"; break;
  case formFileMask: entry.fileMask = SetOfText("S"); break;
  case formListFile: entry.listFile = true; break;
  case formIgnored: break;
  }
}

TEST(ConfigKeys, EachFieldIsOneLineOfItsKeyThatReadsBack) {
  FreshSettingsState();
  formatTable.maskSet = SetOfText("MSX");
  TempTree tree;
  Baseline();
  const std::vector<std::string> baseline = ConfigLines();
  for (const ConfigKeyRow& row : configKeys) {
    if (row.block == blockNotWritten) continue;
    SCOPED_TRACE(std::string(row.name));
    Baseline();
    ChangeField(row);
    const std::vector<std::string> changed = ConfigLines();
    ASSERT_EQ(changed.size(), baseline.size());
    std::vector<std::string> differing;
    for (size_t i = 0; i < changed.size(); ++i)
      if (changed[i] != baseline[i]) differing.push_back(changed[i]);
    ASSERT_EQ(differing.size(), 1u);
    std::string line = differing[0];
    EXPECT_EQ(line.substr(0, row.name.size()), row.name);
    EXPECT_EQ(ClassifyConfigLine(line), ConfigKey(row.key));

    std::string text;
    for (const std::string& l : changed) text += l + "\r\n";
    std::string path = WriteFile(tree, "ZORV.CFG", text);
    ResetSettings();
    ReadConfig(path);
    EXPECT_EQ(ConfigLines(), changed);
  }
}

} // namespace
