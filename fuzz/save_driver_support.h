#pragma once
// What the kill and race drivers of the save share: a fresh program state on the scripted
// host, as start-up leaves it, with the formats M, S and X; and a file's bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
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
