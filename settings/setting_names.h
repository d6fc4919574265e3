#pragma once
// The settings by name, for the commands that read and change them from a script (--list,
// --get, --set, --unset, --names). A key of ZORV.CFG is named by its key text ("USE_ZIP"), a
// key of a player entry by the entry's name in brackets and a dot before it
// ("[Cubic Player].PLAYER"), and a player entry itself by its name in brackets
// ("[Cubic Player]"). Key texts match in any letter case, as in the file; an entry's name
// matches exactly. Every name comes from the key table (config_keys.h).
#include <string>
#include <string_view>
#include <vector>

#include "settings/config_keys.h"
#include "settings/settings_store.h"

struct SettingName {
  const ConfigKeyRow* row = nullptr; // the key; none for a player entry itself
  bool ofEntry = false;              // "[NAME].KEY" or "[NAME]"
  std::string entryName;             // NAME, as written between the brackets
};

// The rows that carry a value of their own: every key but a player entry's section line
// and the keys that are read and never kept.
bool NamesAValue(const ConfigKeyRow& row);
// The keys that name a value, in table order: the settings' own, or (ofEntry) a player
// entry's.
std::vector<std::string> KeyNames(bool ofEntry);
// Reads a name; false with the reason when it names nothing of the key table (an unknown
// key with the nearest known one). Whether the entry is in the player table is not asked.
bool ParseSettingName(std::string_view text, SettingName& name, std::string& why);
std::string EntryName(std::string_view entryName);                           // "[NAME]"
std::string EntryKeyName(std::string_view entryName, const ConfigKeyRow& row); // "[NAME].KEY"

// The player entries (1..count) of that name, in table order.
std::vector<int> EntriesNamed(std::string_view entryName);

// A value as --list and --get show it, which --set takes back: texts as they are, switches
// TRUE or FALSE, numbers in decimal, the port as the file writes it ("$220"), the device by
// the name the Ripper Setup page shows ("SoundBlaster"), a file mask as its letters. entry:
// the player entry of a player entry's key.
std::string SettingValueText(const ConfigKeyRow& row, const PlayerConfig* entry);

struct ListedSetting {
  std::string name, value;
};
// Every setting as the program holds it, in the order of the written file, each player
// entry's keys in the entry's place.
std::vector<ListedSetting> ListedSettings();

// The candidate nearest to text, letter case aside (fewest letters added, dropped or
// changed; the first of equals); empty when there is none, or text is longer than any name.
std::string NearestName(std::string_view text, const std::vector<std::string>& candidates);
