// The settings by name and their values as text, all of it walked from the key table.
#include "settings/setting_names.h"

#include <algorithm>

#include "platform/visible_text.h"
#include "tui/text_utils.h"

namespace {

constexpr size_t nearestLongest = 64; // no name is nearly as long: longer texts get no suggestion
constexpr size_t shortestPart = 3; // a shorter text is a part of too many names to mean one

bool OfEntry(const ConfigKeyRow& row) { return row.block == blockPlayers; }

const ConfigKeyRow* RowNamed(std::string_view key) {
  const std::string upper = UpperCase(key);
  for (const ConfigKeyRow& row : configKeys)
    if (row.name == upper) return &row;
  return nullptr;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) where a literal is put before a
// temporary string.
std::string Enclosed(char open, std::string_view text, char close) {
  std::string enclosed(1, open);
  enclosed.append(text);
  enclosed += close;
  return enclosed;
}

bool UnknownKey(std::string_view text, std::string_view key, bool ofEntry, std::string& why) {
  why = "unknown setting " + Quoted(text);
  std::string nearest = NearestName(key, KeyNames(ofEntry));
  if (nearest.empty()) return false;
  if (ofEntry) nearest = std::string(text.substr(0, text.size() - key.size())) + nearest;
  why += " (did you mean " + Quoted(nearest) + "?)";
  return false;
}

std::string SwitchText(bool value) { return value ? "TRUE" : "FALSE"; }

} // namespace

bool NamesAValue(const ConfigKeyRow& row) {
  return row.form != formSection && row.form != formIgnored;
}

std::vector<std::string> KeyNames(bool ofEntry) {
  std::vector<std::string> names;
  for (const ConfigKeyRow& row : configKeys)
    if (NamesAValue(row) && OfEntry(row) == ofEntry) names.emplace_back(row.name);
  return names;
}

bool ParseSettingName(std::string_view text, SettingName& name, std::string& why) {
  name = SettingName{};
  std::string_view key = text;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) {
      why = Quoted(text) + ": a player entry's name ends with ']'";
      return false;
    }
    name.ofEntry = true;
    name.entryName = std::string(text.substr(1, close - 1));
    if (close + 1 == text.size()) return true;
    if (text[close + 1] != '.') {
      why = Quoted(text) + ": a player entry's settings are named [NAME].KEY";
      return false;
    }
    key = text.substr(close + 2);
  }
  const ConfigKeyRow* row = RowNamed(key);
  if (row == nullptr || row->form == formSection) return UnknownKey(text, key, name.ofEntry, why);
  if (row->form == formIgnored) {
    why = std::string(row->name) + " is read and never kept: it has no value";
    return false;
  }
  if (OfEntry(*row) && !name.ofEntry) {
    why = std::string(row->name) + " is a player entry's: name it [NAME]." + std::string(row->name);
    return false;
  }
  if (!OfEntry(*row) && name.ofEntry) {
    why = Quoted(text) + ": " + std::string(row->name) + " is no player entry's";
    return false;
  }
  name.row = row;
  return true;
}

std::string EntryName(std::string_view entryName) { return Enclosed('[', entryName, ']'); }

std::string EntryKeyName(std::string_view entryName, const ConfigKeyRow& row) {
  return EntryName(entryName) + "." + std::string(row.name);
}

std::vector<int> EntriesNamed(std::string_view entryName) {
  std::vector<int> found;
  for (int k = 1; k <= playerTable.count && k <= playerSlots; ++k)
    if (playerTable.entries[k].name.text == entryName) found.push_back(k);
  return found;
}

std::string SettingValueText(const ConfigKeyRow& row, const PlayerConfig* entry) {
  const Settings& s = settings;
  const ConfigField& f = row.field;
  switch (row.form) {
  case formText:
  case formStartPath: return (s.*f.text).text;
  case formSwitch: return SwitchText(s.*f.flag);
  case formNumber: return IntToText(s.*f.number);
  case formChannel: return IntToText(s.*f.byte);
  case formPort: return PortText(s.*f.number);
  case formDevice: return TrimBlanks(RipperDeviceName(s.*f.byte));
  case formOptions: return entry->options.text;
  case formListFile: return SwitchText(entry->listFile);
  case formFileMask: return MaskText(entry->fileMask);
  case formPlayerPath: return entry->playerPath.text;
  case formSection:
  case formIgnored: break;
  }
  return "";
}

std::vector<ListedSetting> ListedSettings() {
  std::vector<ListedSetting> listed;
  for (int block = blockStartUp; block < blockNotWritten; ++block) {
    const BlockRows& rows = configBlockRows[block];
    if (block != blockPlayers) {
      for (int i = rows.first; i < rows.end; ++i)
        if (NamesAValue(configKeys[i]))
          listed.push_back({std::string(configKeys[i].name), SettingValueText(configKeys[i], nullptr)});
      continue;
    }
    for (int k = 1; k <= playerTable.count && k <= playerSlots; ++k) {
      const PlayerConfig& entry = playerTable.entries[k];
      for (int i = rows.first; i < rows.end; ++i)
        if (NamesAValue(configKeys[i]))
          listed.push_back({EntryKeyName(entry.name.text, configKeys[i]), SettingValueText(configKeys[i], &entry)});
    }
  }
  return listed;
}

std::string NearestName(std::string_view text, const std::vector<std::string>& candidates) {
  if (text.size() > nearestLongest) return "";
  const std::string a = UpperCase(text);
  // A part of a name ("SAVER", "ZIP") means a name that holds it, however far by edits.
  const bool onlyHolders = a.size() >= shortestPart && std::any_of(candidates.begin(), candidates.end(),
                               [&](const std::string& c) { return UpperCase(c).find(a) != std::string::npos; });
  std::string nearest;
  size_t best = 0;
  for (const std::string& candidate : candidates) {
    const std::string b = UpperCase(candidate);
    if (onlyHolders && b.find(a) == std::string::npos) continue;
    // The edit distance, one row at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    if (nearest.empty() || row[b.size()] < best) {
      nearest = candidate;
      best = row[b.size()];
    }
  }
  return nearest;
}
