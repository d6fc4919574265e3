#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <string>

TEST(SettingsStore, ResetGivesTheDefaultsAndFreshSlots) {
  settings.temp = "X";
  settings.ripperPort = 0x220;
  settings.ripperDevice = deviceGus;
  settings.useHpack = false;
  settings.readArchives = false;
  playerTable.count = 3;
  playerTable.entries[50].name = "old";
  playerTable.entries[50].listFile = true;
  playerTable.entries[50].fileMask = SetOf({'X'});
  ResetSettings();

  EXPECT_EQ(settings.ripperPort, 66);
  EXPECT_EQ(settings.ripperDma, 1);
  EXPECT_EQ(settings.ripperDevice, deviceSpeaker);
  EXPECT_EQ(settings.screensaverTimeout, 120);
  EXPECT_TRUE(settings.readArchives);
  EXPECT_TRUE(settings.zorvDir);
  EXPECT_FALSE(settings.alwaysReread);
  EXPECT_FALSE(settings.useDescription);
  EXPECT_FALSE(settings.useLogfile);
  for (bool on : {settings.useArj, settings.useZip, settings.useLha, settings.useSqz,
                  settings.useLimit, settings.useHa, settings.useZoo, settings.useHyper,
                  settings.useRar, settings.useUc2, settings.useHpack, settings.usePak})
    EXPECT_TRUE(on);
  for (const BoundedString* text :
       {&settings.temp, &settings.startPath, &settings.ripperDir, &settings.arjPath,
        &settings.zipPath, &settings.unzipPath, &settings.lhaPath, &settings.sqzPath,
        &settings.limitPath, &settings.haPath, &settings.zooPath, &settings.hyperPath,
        &settings.rarPath, &settings.uc2Path, &settings.hpackPath, &settings.pakPath})
    EXPECT_TRUE(text->Empty());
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
    EXPECT_EQ(c.field->text, std::string(c.kept, 'q'));
  }
}

TEST(SettingsStore, DisplayTexts) {
  const char* names[] = {"Beeper            ", "DAC               ", "Tandy             ",
                         "SoundBlaster      ", "Adlib             ", "PAS               ",
                         "GUS               "};
  for (uint8_t d = deviceSpeaker; d <= deviceGus; ++d) EXPECT_EQ(RipperDeviceName(d), names[d]);
  EXPECT_EQ(RipperDeviceName(200).size(), 18u);
  EXPECT_EQ(BoolText(true), "TRUE ");
  EXPECT_EQ(BoolText(false), "FALSE");
}
