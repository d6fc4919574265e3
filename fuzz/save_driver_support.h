#pragma once
// What the kill and race drivers of the save share: a fresh program state on the scripted
// host, as start-up leaves it, with the formats M, S and X; a configuration of fifty players;
// the layout a save writes; and a file's bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"

inline void Fresh() {
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
  screenRows = 25;
  for (char c : std::string("MSX")) Include(formatTable.maskSet, uint8_t(c));
}

inline std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines a save writes of the settings as they are, each ended by CR LF.
inline std::string Layout() {
  std::string text;
  for (const std::string& line : ConfigLines()) text += line + "\r\n";
  return text;
}

// A fresh state with fifty players and TEMP set to temp (which names the version).
inline void FiftyPlayers(const std::string& temp) {
  Fresh();
  settings.temp = temp;
  playerTable.count = 50;
  for (int k = 1; k <= 50; ++k) {
    PlayerConfig& p = playerTable.entries[k];
    p.name = "Player number " + std::to_string(k);
    p.options = "-q -v" + std::to_string(k) + " %S";
    p.playerPath = "C:\\PLAYERS\\P" + std::to_string(k) + "\\PLAY.EXE";
    Include(p.fileMask, uint8_t('M'));
  }
}
