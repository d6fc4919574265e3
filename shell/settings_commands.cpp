// The settings by name from a script. --set is "5. Exit & Save" without the screen: the
// values as the field editors take them (pages/setting_values.h), the same save (the lock and
// its wait, the backup, the checks against another program's change, its versions kept), and
// the changes applied to the file as it is once the save holds the lock: where another
// program saved it since it was read, it is read again and the changes made again.
#include "shell/settings_commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>

#include "pages/setting_values.h"
#include "platform/dos.h"
#include "platform/visible_text.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "settings/setting_names.h"
#include "settings/settings_store.h"

int waitNoteFd = -1;

namespace {

const char* const readingSettings = "read the settings";

// A line of standard output: the bytes as they are, or visibly on a terminal.
std::string OutLine(const std::string& text) {
  return (outputToTerminal ? VisibleText(text) : text) + "\n";
}
// A line of standard error, for a person: always visibly.
std::string ErrLine(const std::string& text) { return "zorvcfg: " + VisibleText(text) + "\n"; }

std::string DefaultsNote() {
  return configFilePath.empty() ? ErrLine("no ZORV.CFG here or along PATH: the editor's defaults") : "";
}

// The one entry of that name: its number, or 0 with why (none, or more than one).
int EntryOf(const std::string& entryName, std::string& why) {
  const std::vector<int> found = EntriesNamed(entryName);
  if (found.size() == 1) return found[0];
  const std::string shown = Quoted(EntryName(entryName));
  if (found.empty()) {
    std::vector<std::string> names;
    for (int k = 1; k <= playerTable.count; ++k) names.push_back(EntryName(playerTable.entries[k].name.text));
    std::string nearest = NearestName(EntryName(entryName), names);
    why = "no player entry " + shown + " in ZORV.CFG" +
          (nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)");
  } else {
    why = shown + " names " + std::to_string(found.size()) +
          " player entries: rename one on the Player Configuration page";
  }
  return 0;
}

// ---- --set and --unset

// What the changes set, for the warnings once they are all made.
struct Changed {
  std::vector<const ConfigKeyRow*> rows; // keys of the settings
  std::vector<std::string> players;      // entries whose PLAYER was set
};

// One change made: false with the line that names it and why it is refused.
bool MakeChange(const SettingChange& change, Changed& changed, std::string& refusal) {
  SettingName name;
  std::string why;
  ParseSettingName(change.name, name, why); // read when the command line was
  const std::string given = change.unset ? "--unset " + Quoted(change.name) : change.name + " " + Quoted(change.value);
  PlayerConfig* entry = nullptr;
  if (name.ofEntry) {
    int k = EntryOf(name.entryName, why);
    if (change.unset) {
      if (k == 0) refusal = given + " refused: " + why;
      else RemovePlayerEntry(k);
      return k != 0;
    }
    if (k == 0 && EntriesNamed(name.entryName).empty()) {
      k = AddPlayerEntry(name.entryName, why);
      if (k == 0) why = "no new player entry " + Quoted(EntryName(name.entryName)) + ": " + why;
    }
    if (k == 0) {
      refusal = given + " refused: " + why;
      return false;
    }
    entry = &playerTable.entries[k];
  }
  if (!TakeSettingValue(*name.row, entry, change.value, why)) {
    refusal = given + " refused: " + why;
    return false;
  }
  if (entry == nullptr) changed.rows.push_back(name.row);
  else if (name.row->form == formPlayerPath) changed.players.push_back(name.entryName);
  return true;
}

std::string pathWarnings; // collected by the finding sink

void CollectPathWarning(const std::string&, int, const std::string& message, FindingKind) {
  pathWarnings += ErrLine("warning: " + message);
}

bool IsPathRow(const ConfigKeyRow& row) { return row.path != pathNone || row.form == formStartPath; }

// The paths that the changes set, looked up as --check looks them up: every other path of
// the settings left out for the time of the check.
std::string PathWarnings(const Changed& changed) {
  const Settings kept = settings;
  const PlayerTable keptTable = playerTable;
  bool startPath = false;
  for (const ConfigKeyRow& row : configKeys) {
    if (!IsPathRow(row)) continue;
    bool set = std::find(changed.rows.begin(), changed.rows.end(), &row) != changed.rows.end();
    if (row.form == formStartPath) startPath = set;
    else if (!set) settings.*row.field.text = "";
  }
  for (int k = 1; k <= playerTable.count; ++k) {
    PlayerConfig& entry = playerTable.entries[k];
    if (std::find(changed.players.begin(), changed.players.end(), entry.name.text) == changed.players.end())
      entry.playerPath = "";
  }
  pathWarnings.clear();
  findingSink = CollectPathWarning;
  CheckPathsOfSettings(startPath);
  findingSink = NoFindings;
  settings = kept;
  playerTable = keptTable;
  return pathWarnings;
}

// What the reader makes of what the changes set, where it is not what was set: the paths,
// and a port that the speaker, set or kept, does not use (the reader reads the speaker's port
// for any other, so only a change of the port or the device leaves one).
std::string Warnings(const Changed& changed) {
  std::string warnings = PathWarnings(changed);
  if (settings.ripperDevice != deviceSpeaker) return warnings;
  for (const ConfigKeyRow& row : configKeys)
    if (row.form == formPort && settings.*row.field.number != speakerPort)
      warnings += ErrLine("warning: " + std::string(row.name) + " " + SettingValueText(row, nullptr) +
                          " is not used with the speaker: the editor reads it as " + PortText(speakerPort));
  return warnings;
}

// Both files read and every change made: 0 with the warnings, or 2 with every refusal.
int ReadAndChange(const std::vector<SettingChange>& changes, std::string& warnings, std::string& err) {
  int code = ReadFilesAsTheEditor("set", err);
  if (code != 0) return code;
  Changed changed;
  std::string refusals, refusal;
  size_t refused = 0;
  for (const SettingChange& change : changes) {
    if (MakeChange(change, changed, refusal)) continue;
    refusals += ErrLine(refusal);
    ++refused;
  }
  if (refused != 0) {
    err += refusals + ErrLine("nothing written: " + std::to_string(refused) +
                              (refused == 1 ? " change refused" : " changes refused"));
    return 2;
  }
  warnings = Warnings(changed);
  return 0;
}

// Whether the diff's reading is of the version the settings were read from. The save's lock
// checks the file against the settings' reading only: a file rewritten in place between the
// two readings and then given its first bytes back passes that check, and the diff, made
// from the second reading, would not show the change made to the first.
bool SameVersion(const FileAsRead& a, const FileAsRead& b) {
  if (!a.opened || !b.opened) return a.opened == b.opened;
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

std::string waitNote; // into err while waitNoteFd is -1
// Where each try's save kept another program's version: said however the tries end.
std::string keptNotes;
bool waitNoted = false;

void NoteTheWait() {
  if (waitNoted) return;
  waitNoted = true;
  std::string line = ErrLine("another program is saving " + ShownPath(ConfigSavePath()) +
                             ": waiting up to " + std::to_string((saveWaitMs + 999) / 1000) + " s");
  if (waitNoteFd < 0) {
    waitNote += line;
    return;
  }
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(waitNoteFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
}

// The save, as "5" makes it, and what it kept: 0, -1 where another program's change stopped
// it with nothing written, or the DOS error number with why.
int Save(SaveFile& file, std::string& err) {
  int code = SaveConfigLines(file);
  for (const std::string& line : SaveKeptLines(file, ConfigSavePath(), ShownPath)) keptNotes += ErrLine(line);
  // Another program changed the file or moved its directory while it was saved, and nothing
  // was written: the caller reads it again and tries once more.
  if (code != 0 && file.changedOnDisk) return -1;
  if (code != 0) err += ErrLine("cannot save: " + file.failure);
  return code;
}

// One try: -1 when another program saved the file since it was read (to be tried again),
// else the exit code.
int TryToSave(const std::vector<SettingChange>& changes, int waitLeftMs, std::string& out, std::string& err) {
  std::string warnings;
  int code = ReadAndChange(changes, warnings, err);
  if (code != 0) return code;
  ConfigDiff d;
  code = DiffFirstPass(d, err);
  if (code != 0) return code;
  if (DiffChangesNothing(d)) {
    err += warnings;
    return 0;
  }
  if (!SameVersion(d.asRead, configAsRead)) return -1; // changed between the two readings
  SaveFile file;
  code = OpenSaveWithoutScreen(file, d.savePath, &configAsRead, waitLeftMs, NoteTheWait);
  if (code != 0 && file.changedOnDisk) return -1;
  if (code == 0 && file.changedSinceRead) {
    SaveAbandon(file);
    return -1;
  }
  err += warnings;
  if (code != 0 && file.busy) {
    err += ErrLine(ShownPath(d.savePath) + " busy elsewhere: not saved");
    return code;
  }
  if (code != 0) {
    err += ErrLine("cannot save: " + file.failure);
    return code;
  }
  code = Save(file, err);
  if (code != 0) return code;
  // The earlier bytes are the backup now.
  if (DiffShow(d, d.missing ? d.savePath : ConfigBackupPath(d.savePath), out, err) != 0)
    err += ErrLine(ShownPath(d.savePath) + " is saved; what changed cannot be shown");
  return 0;
}

} // namespace

int ChangeSettings(const std::vector<SettingChange>& changes, bool dryRun, std::string& out,
                   std::string& err) {
  if (dryRun) {
    std::string warnings;
    int code = ReadAndChange(changes, warnings, err);
    if (code != 0) return code;
    ConfigDiff d;
    code = DiffFirstPass(d, err);
    err += warnings;
    if (code != 0 || DiffChangesNothing(d)) return code;
    code = DiffShow(d, d.savePath, out, err);
    return code != 0 ? code : 1;
  }
  waitNote.clear();
  waitNoted = false;
  keptNotes.clear();
  // Each try reads the files at the path they were found at, also where another program has
  // moved their directory away meanwhile (the current directory would follow it).
  const std::string where = DosCurrentDirectory();
  const auto start = std::chrono::steady_clock::now();
  for (bool first = true;; first = false) {
    if (!first && DosRestoreDirectory(where) != 0) {
      err += waitNote + keptNotes +
             ErrLine(ShownPath(ConfigSavePath()) + ": its directory is gone since it was read: not saved");
      return dosPathNotFound;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int left = std::max(0, saveWaitMs - int(waited.count()));
    std::string tryErr;
    int code = TryToSave(changes, left, out, tryErr);
    if (code >= 0 || left == 0) {
      err += waitNote + keptNotes + tryErr;
      if (code < 0) err += ErrLine(ShownPath(ConfigSavePath()) + " is changed by another program all the time: not saved");
      return code < 0 ? dosAccessDenied : code;
    }
  }
}

int ListSettings(std::string& out, std::string& err) {
  int code = ReadFilesAsTheEditor(readingSettings, err);
  if (code != 0) return code;
  err += DefaultsNote();
  for (const ListedSetting& setting : ListedSettings()) out += OutLine(setting.name + "=" + setting.value);
  return 0;
}

int GetSetting(const std::string& name, std::string& out, std::string& err) {
  int code = ReadFilesAsTheEditor(readingSettings, err);
  if (code != 0) return code;
  SettingName parsed;
  std::string why;
  ParseSettingName(name, parsed, why); // read when the command line was
  const PlayerConfig* entry = nullptr;
  if (parsed.ofEntry) {
    int k = EntryOf(parsed.entryName, why);
    if (k == 0) {
      err += ErrLine(why);
      return 2;
    }
    entry = &playerTable.entries[k];
  }
  err += DefaultsNote();
  out += OutLine(SettingValueText(*parsed.row, entry));
  return 0;
}

int NameSettings(std::string& out) {
  std::vector<std::string> names = KeyNames(false);
  std::string ignored;
  if (ReadFilesAsTheEditor(readingSettings, ignored) == 0) {
    const std::vector<std::string> entryKeys = KeyNames(true);
    for (int k = 1; k <= playerTable.count; ++k) {
      const std::string entryName = EntryName(playerTable.entries[k].name.text);
      names.push_back(entryName);
      for (const std::string& key : entryKeys) names.push_back(entryName + "." + key);
    }
  }
  for (const std::string& name : names)
    if (VisibleText(name, true) == name) out += name + "\n";
  return 0;
}
