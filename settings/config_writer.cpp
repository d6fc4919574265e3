// Writing ZORV.CFG in its one fixed layout. The save goes back to the file that was read and
// keeps the earlier file as a backup, since the layout drops comments and unknown lines.
#include "settings/config_writer.h"

#include <chrono>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings/located_files.h"
#include "settings/settings_store.h"
#include "platform/key_codes.h"
#include "tui/key_input.h"
#include "tui/text_screen.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

int saveWaitMs = 5000;

namespace {

constexpr int32_t waitPollMs = 50; // how often a waiting save looks at the lock again
constexpr int32_t msPerDay = 86400000;

std::string NumberText(uint32_t value) { return IntToText(int32_t(value)); }

// A key's line: the key, "=" and the value; for a section "[", the name and "]".
std::string KeyLine(const ConfigKeyRow& row, std::string_view value) {
  const bool section = row.form == formSection;
  std::string line;
  line.reserve(row.name.size() + 1 + value.size());
  line.append(row.name);
  if (!section) line += '=';
  line.append(value);
  if (section) line += ']';
  return line;
}

// A settings key's line, its value in the written form of the key's form.
std::string SettingLine(const ConfigKeyRow& row) {
  const Settings& s = settings;
  const ConfigField& field = row.field;
  switch (row.form) {
  case formText:
  case formStartPath: return KeyLine(row, (s.*field.text).text);
  case formSwitch: return KeyLine(row, BoolText(s.*field.flag));
  case formNumber: return KeyLine(row, NumberText(s.*field.number));
  case formChannel: return KeyLine(row, NumberText(s.*field.byte));
  case formDevice: return KeyLine(row, RipperDeviceName(s.*field.byte));
  case formPort: {
    // "$" and the port's hexadecimal digits but the highest of the four, in its place.
    std::string digits = HexWord(s.*field.number);
    digits[0] = '$';
    return KeyLine(row, digits);
  }
  default: return KeyLine(row, "");
  }
}

// A player entry's line for one of the entry's keys.
std::string EntryLine(const ConfigKeyRow& row, const PlayerConfig& entry) {
  switch (row.form) {
  case formSection: return KeyLine(row, entry.name.text);
  case formOptions: return KeyLine(row, entry.options.text);
  case formListFile: return KeyLine(row, BoolText(entry.listFile));
  case formFileMask: return KeyLine(row, MaskText(entry.fileMask));
  case formPlayerPath: return KeyLine(row, entry.playerPath.text);
  default: return KeyLine(row, "");
  }
}

} // namespace

// The keys of each block in the order of their table, each block after an empty line and its
// banner, the players' keys once for each entry, each entry ended by an empty line.
std::vector<std::string> ConfigLines() {
  std::vector<std::string> lines;
  lines.reserve(47 + 6 * size_t(playerTable.count));
  lines.emplace_back("; ZORV Configure v1.00");
  for (int block = blockStartUp; block < blockNotWritten; ++block) {
    lines.emplace_back();
    if (!blockBanners[block].empty()) lines.emplace_back(blockBanners[block]);
    if (block == blockPlayers) break;
    for (int i = configBlockRows[block].first; i < configBlockRows[block].end; ++i)
      lines.push_back(SettingLine(configKeys[i]));
  }
  const BlockRows& entryRows = configBlockRows[blockPlayers];
  for (int k = 1; k <= playerTable.count && k <= playerSlots; ++k) {
    const PlayerConfig& entry = playerTable.entries[k];
    for (int i = entryRows.first; i < entryRows.end; ++i)
      lines.push_back(EntryLine(configKeys[i], entry));
    lines.emplace_back();
  }
  return lines;
}

// The file that was read; only when none was found, a new ZORV.CFG in the start directory.
std::string ConfigSavePath() {
  if (!configFilePath.empty()) return configFilePath;
  if (startDirectory.empty() || startDirectory.back() == '/') return startDirectory + "ZORV.CFG";
  return startDirectory + "/ZORV.CFG";
}

// Same directory and base name, extension BAK in the letter case of the file's own extension,
// letter by letter (ZORV.CFG keeps ZORV.BAK, zorv.cfg keeps zorv.bak, Zorv.Cfg Zorv.Bak).
std::string ConfigBackupPath(const std::string& savePath) {
  size_t slash = savePath.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = savePath.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = savePath.size();
  std::string stem = savePath.substr(0, dot);
  std::string model = dot < savePath.size() ? savePath.substr(dot + 1) : stem.substr(nameStart);
  // Past the model's own letters, its last letter decides.
  bool lower = false;
  std::string extension = "BAK";
  for (size_t i = 0; i < extension.size(); ++i) {
    if (i < model.size()) {
      char c = model[i];
      if (c >= 'a' && c <= 'z') lower = true;
      else if (c >= 'A' && c <= 'Z') lower = false;
    }
    if (lower) extension[i] = char(extension[i] - 'A' + 'a');
  }
  return stem + "." + extension;
}

namespace {

int32_t MsBetween(int32_t earlier, int32_t later) {
  int32_t d = (later - earlier) % msPerDay;
  return d < 0 ? d + msPerDay : d;
}

// A line of the wait's box, centred between its frames as the error box centres its message.
void WaitLine(uint8_t row, const std::string& text) {
  currentAttr = attrWhiteOnRed;
  WriteAt(22, row, std::string(36, ' '));
  WriteAt(uint8_t(22 + (36 - int(text.size())) / 2), row, text);
}

std::string WaitCountdown(int32_t leftMs) {
  return "Waiting " + std::to_string((leftMs + 999) / 1000) + " s - Esc: back to the menu";
}

// Opens the save; while another program saves in the same directory (it holds the lock), a
// box in the error box's colours says so and the save tries again every few milliseconds,
// the keys read through the usual key wait and the end signals free to end the program (no
// file is open for writing meanwhile). True once the save is open, or failed for another
// reason (code says which); false when the user pressed Escape or the wait gave up, which a
// second box reports.
bool OpenWhenFree(SaveFile& file, const std::string& path, int& code) {
  const FileAsRead* asRead = configWasRead ? &configAsRead : nullptr;
  code = SaveOpen(file, path, ConfigBackupPath(path), asRead);
  if (code == 0 || !file.busy) return true;
  int k = (screenRows - 25) / 2;
  OpenWindow(20, uint8_t(11 + k), 60, uint8_t(15 + k), "", FrameSingle, attrWhiteOnRed, attrWhiteOnRed);
  WaitLine(uint8_t(12 + k), "Another program is saving ZORV.CFG");
  WaitLine(uint8_t(14 + k), WaitCountdown(saveWaitMs));
  const CharSet escapeOnly = SetOf({keyEscape});
  int32_t start = host->MillisecondsOfDay();
  bool opened = false;
  for (;;) {
    host->WaitForInput(waitPollMs);
    lastActivity = SecondsOfDay(); // a wait shown on the screen is no idle time
    GetKey(lastKey, escapeOnly, CharSet{}, noWait, screenRows, keepKeyCase);
    if (!lastKey.extended && lastKey.code == keyEscape) break;
    code = SaveOpen(file, path, ConfigBackupPath(path), asRead);
    if (code == 0 || !file.busy) {
      opened = true;
      break;
    }
    int32_t waited = MsBetween(start, host->MillisecondsOfDay());
    if (waited >= saveWaitMs) {
      CloseWindow();
      ErrorBox(int16_t(code), "ZORV.CFG busy elsewhere: not saved");
      return false;
    }
    WaitLine(uint8_t(14 + k), WaitCountdown(saveWaitMs - waited));
  }
  CloseWindow();
  return opened;
}

} // namespace

int OpenSaveWithoutScreen(SaveFile& file, const std::string& path, const FileAsRead* asRead,
                          int waitMs, void (*note)()) {
  int code = SaveOpen(file, path, ConfigBackupPath(path), asRead);
  if (code == 0 || !file.busy) return code;
  note();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(waitMs)) {
    host->WaitForInput(waitPollMs);
    code = SaveOpen(file, path, ConfigBackupPath(path), asRead);
    if (code == 0 || !file.busy) return code;
  }
  return code;
}

int SaveConfigLines(SaveFile& file) {
  int code = 0;
  for (const std::string& line : ConfigLines()) {
    code = SaveWriteLine(file, line);
    if (code != 0) break;
  }
  if (code == 0) code = SaveCommit(file);
  if (code != 0) SaveAbandon(file);
  return code;
}

std::vector<std::string> SaveKeptLines(const SaveFile& file, const std::string& path,
                                       std::string (*shown)(const std::string&)) {
  auto show = [shown](const std::string& p) { return shown == nullptr ? p : shown(p); };
  std::vector<std::string> lines;
  for (const std::string& kept : file.keptPaths)
    lines.push_back(show(path) + " had been changed by another program since it was read; that version is kept as " +
                    show(kept));
  for (const std::string& kept : file.rescuedPaths)
    lines.push_back(show(kept) + " holds a version of " + show(path) +
                    " that an interrupted save had taken out of its place");
  if (!file.savedIn.empty())
    lines.push_back(show(path) + " is saved as " + show(file.savedIn) +
                    ": another program moved its directory away meanwhile");
  return lines;
}

bool WriteConfig() {
  std::string path = ConfigSavePath();
  // A file that exists but was not read whole would lose what was not read: it stays as it is.
  if (configReadError != 0) {
    ErrorBox(int16_t(configReadError), "ZORV.CFG not read whole: not saved");
    RunError(configReadError, path + " was not read whole and is left as it was; not saved");
  }
  SaveFile file;
  int code = 0;
  if (!OpenWhenFree(file, path, code)) return false;
  if (code == 0) code = SaveConfigLines(file);
  else SaveAbandon(file);
  // What the save kept is named however it ends.
  for (const std::string& line : SaveKeptLines(file, path)) NoteAtEnd(line);
  if (code == 0) return true;
  // Another program's change that the save could not go on from without losing a version
  // (in place, or its directory moved away), or its version with no name free to keep it
  // under: nothing written, every value kept, to be saved again.
  if (file.changedOnDisk) {
    ErrorBox(int16_t(code), "ZORV.CFG changed on disk: not saved");
    return false;
  }
  if (file.noFreeName) {
    ErrorBox(int16_t(code), "ZORV.B01-B99 all taken: not saved");
    return false;
  }
  RunError(code, file.failure.empty() ? "cannot write " + path : file.failure);
}
