// The program-wide settings and player entries, and the texts shown and written for them.
#include "settings/settings_store.h"

#include "tui/text_utils.h"

Settings settings;
PlayerTable playerTable;

void ClearPlayer(PlayerConfig& entry) {
  entry.name = "";
  entry.options = "";
  entry.playerPath = "";
  entry.listFile = false;
  entry.fileMask = SetOf({'M'});
}

// The defaults are the initial values of the Settings record.
void ResetSettings() {
  settings = Settings{};
  playerTable.count = 0;
  for (int k = 1; k <= playerSlots; ++k) ClearPlayer(playerTable.entries[k]);
}

std::string RipperDeviceName(uint8_t device) {
  static const char* const names[] = {
      "Beeper            ", "DAC               ", "Tandy             ", "SoundBlaster      ",
      "Adlib             ", "PAS               ", "GUS               ",
  };
  // No operation stores another value; blanks keep the 18-cell field whole if one did.
  if (device > deviceGus) return std::string(18, ' ');
  return names[device];
}

std::string RipperDeviceWord(uint8_t device) {
  static const char* const words[] = {"SPEAKER", "DAC", "TANDY", "SOUNDBLASTER", "ADLIB", "PAS", "GUS"};
  return device > deviceGus ? std::string() : words[device];
}

std::string BoolText(bool value) { return value ? "TRUE " : "FALSE"; }

std::string PortText(uint16_t port) {
  const std::string digits = HexWord(port);
  return "$" + (port <= 0xFFF ? digits.substr(1) : digits);
}

std::string MaskText(const CharSet& mask) {
  std::string text;
  for (int code = 1; code <= 255 && text.size() < 70; ++code)
    if (InSet(mask, uint8_t(code))) text += char(code);
  return text;
}
