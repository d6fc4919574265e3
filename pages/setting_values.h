#pragma once
// Values given from a script (--set, --unset), taken as the field editor of each setting on
// its page takes what is typed into it, and refused wherever that editor would refuse or cut
// it, so that a script never writes a value the screen would not keep. A value taken is
// stored as the editor reads it back from the saved file (" %S" added to options without a
// marker, an empty player path as HUX.EXE, a start path without its trailing backslashes),
// so that --get then gives what --set took.
#include <string>
#include <string_view>

#include "settings/config_keys.h"
#include "settings/settings_store.h"

// Takes text as the value of row's setting (entry: the player entry of an entry's key) and
// stores it; false with why (the reason, without the value) when the setting's field would
// not take it, the setting then unchanged. The value the setting already holds, as
// SettingValueText shows it, is always taken: a field left alone keeps its text.
bool TakeSettingValue(const ConfigKeyRow& row, PlayerConfig* entry, std::string_view text,
                      std::string& why);
// A new player entry of that name after the last, as the reader makes it of a section line
// with nothing after it; its number, or 0 with why when the table holds 50 entries or the
// name would not read back as given (empty, longer than 30, a "]" or a control byte).
int AddPlayerEntry(std::string_view name, std::string& why);
// Removes entry k (1..count), the later ones moving up, as Ctrl-D on the Player
// Configuration page does; the table may become empty.
void RemovePlayerEntry(int k);
