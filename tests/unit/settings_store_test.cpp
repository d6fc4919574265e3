/*
 * Tests the settings store in memory: the reset of the globals settings and playerTable, the
 * cutting of long texts on assignment, and the padded display texts. The reset test reaches the
 * fields through the member pointers of configKeys, so a new row is covered without a new line
 * here. Tests that touch the globals call ResetSettings first, because both outlive a test within
 * the process.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/config_keys.h"

namespace {

// The switches that are on by default: those of the archivers, and these two.
bool OnByDefault(const ConfigKeyRow& row) {
  // Another switch that starts as TRUE outside blockArchivers has to be named here, or the reset
  // test fails on it.
  return row.block == blockArchivers || row.name == "READ_ARCHIVES" || row.name == "ZORV_DIR";
}

} // namespace

TEST(SettingsStore, ResetGivesTheDefaultsAndFreshSlots) {
  ResetSettings();
  for (const ConfigKeyRow& row : configKeys) { // every setting of the table away from its default
    const ConfigField& f = row.field;
    if (f.text) settings.*f.text = "X";
    if (f.flag) settings.*f.flag = !(settings.*f.flag);
    // One more than the default differs from it whatever it is, even where 65535 wraps to 0.
    if (f.number) settings.*f.number = uint16_t(settings.*f.number + 1);
    if (f.byte) settings.*f.byte = uint8_t(settings.*f.byte + 1);
  }
  playerTable.count = 3;
  // Slot 50 lies beyond the count of 3, so a reset that cleared just the counted slots would fail
  // below.
  playerTable.entries[50].name = "old";
  playerTable.entries[50].listFile = true;
  playerTable.entries[50].fileMask = SetOf({'X'});
  ResetSettings();

  // Literals, because the comparison with a fresh Settings below would follow a changed initial
  // value unnoticed; 66 is port $42.
  EXPECT_EQ(settings.ripperPort, 66);
  EXPECT_EQ(settings.ripperDma, 1);
  EXPECT_EQ(settings.ripperDevice, deviceSpeaker);
  EXPECT_EQ(settings.screensaverTimeout, 120);
  const Settings declared; // each field's initial value
  for (const ConfigKeyRow& row : configKeys) {
    SCOPED_TRACE(std::string(row.name));
    const ConfigField& f = row.field;
    if (f.text) {
      EXPECT_TRUE((settings.*f.text).Empty());
      EXPECT_EQ((settings.*f.text).capacity, (declared.*f.text).capacity);
    }
    if (f.flag) {
      EXPECT_EQ(settings.*f.flag, OnByDefault(row));
    }
    if (f.number) {
      EXPECT_EQ(settings.*f.number, declared.*f.number);
    }
    if (f.byte) {
      EXPECT_EQ(settings.*f.byte, declared.*f.byte);
    }
  }
  EXPECT_EQ(playerTable.count, 0);
  for (int k = 1; k <= playerSlots; ++k) {
    const PlayerConfig& entry = playerTable.entries[k];
    EXPECT_TRUE(entry.name.Empty() && entry.options.Empty() && entry.playerPath.Empty()) << k;
    EXPECT_FALSE(entry.listFile) << k;
    EXPECT_EQ(entry.fileMask, SetOf({'M'})) << k;
  }
}

TEST(SettingsStore, TextsAreCutToTheirCapacity) {
  ResetSettings();
  struct Case {
    BoundedString* field;
    size_t kept;
  } cases[] = {
      {&playerTable.entries[1].playerPath, 60}, {&playerTable.entries[1].name, 30},
      {&playerTable.entries[1].options, 40},    {&settings.temp, 64},
      {&settings.startPath, 79},                {&settings.pakPath, 79},
  };
  for (const Case& c : cases) {
    *c.field = std::string(100, 'p');
    EXPECT_EQ(c.field->text, std::string(c.kept, 'p'));
    // Copying a longer text keeps the destination's capacity too.
    *c.field = BoundedString(255, std::string(200, 'q'));
    // The source's capacity of 255 leaves its 200 letters whole, so the cut, to 64 for temp, is
    // the destination's.
    EXPECT_EQ(c.field->text, std::string(c.kept, 'q'));
  }
}

TEST(SettingsStore, DisplayTexts) {
  const char* names[] = {"Beeper            ", "DAC               ", "Tandy             ",
                         "SoundBlaster      ", "Adlib             ", "PAS               ",
                         "GUS               "};
  for (uint8_t d = deviceSpeaker; d <= deviceGus; ++d) EXPECT_EQ(RipperDeviceName(d), names[d]);
  // 200 is no device, yet the text keeps the 18 columns of the names above.
  EXPECT_EQ(RipperDeviceName(200).size(), 18u);
  EXPECT_EQ(BoolText(true), "TRUE ");
  EXPECT_EQ(BoolText(false), "FALSE");
}
