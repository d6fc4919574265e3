// Reading ZORV.CFG into the settings and the player table. The reader is tolerant: a line
// that begins with no known key is skipped, and a value it cannot use falls back to a default.
// The keys, their forms and their fields are the rows of config_keys.h. Each rule that drops,
// cuts or reads a value otherwise than the line says calls its check (config_checks.cpp)
// where it is applied; the checks do nothing unless a finding sink collects (--check).
#include "settings/config_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "settings/config_checks.h"
#include "settings/format_file.h"
#include "settings/reading_findings.h"
#include "settings/settings_store.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

namespace {

// What a section gives where it has no PLAYER, OPTIONS or FILEMASK line.
const char* const sectionPlayer = "HUX.EXE";
const char* const sectionOptions = "%S";
constexpr char sectionMask = 'M';

// The rows by the first letter of their key, each letter's in the order they are tried: a
// line is tried only against the keys that begin with its own first letter (upper-cased).
struct KeysByLetter {
  uint8_t first[257] = {}; // the rows of letter c: rows[first[c]] .. rows[first[c + 1] - 1]
  uint8_t rows[configKeyCount] = {};
};
constexpr KeysByLetter keysByLetter = [] {
  KeysByLetter index;
  uint8_t n = 0;
  for (int c = 0; c < 256; ++c) {
    index.first[c] = n;
    for (uint16_t k = 1; k <= configKeyCount; ++k)
      if (uint8_t(KeyRow(ConfigKey(k)).name[0]) == c) index.rows[n++] = configKeyRows[k];
  }
  index.first[256] = n;
  return index;
}();

// The first key after the key number passed that the line begins with, or none.
const ConfigKeyRow* MatchingKey(const std::string& line, uint16_t passed) {
  if (line.empty()) return nullptr;
  const uint8_t letter = uint8_t(UpperAscii(line[0]));
  for (int i = keysByLetter.first[letter]; i < keysByLetter.first[letter + 1]; ++i) {
    const ConfigKeyRow& row = configKeys[keysByLetter.rows[i]];
    if (row.key > passed && StartsWithKey(row.name, line)) return &row;
  }
  return nullptr;
}

// A port is "$" and up to four hexadecimal digits, or a number of at most five characters.
uint16_t PortValue(const ConfigReading& r, const std::string& value) {
  if (value.empty() || value.size() > 5) {
    CheckPort(r, value, speakerPort, portLength);
    return speakerPort;
  }
  if (value[0] != '$') {
    uint16_t port = uint16_t(TextToInt(value));
    CheckPort(r, value, port, portDecimal);
    return port;
  }
  uint16_t port = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    size_t digit = HexDigits.find(UpperAscii(value[i]));
    if (digit == std::string_view::npos) {
      CheckPort(r, value, speakerPort, portNotHex);
      return speakerPort;
    }
    port = uint16_t(port * 16 + digit);
  }
  return port;
}

void SetDevice(const ConfigReading& r, uint8_t& device, const std::string& value) {
  std::string word = UpperCase(value);
  for (uint8_t d = deviceSpeaker; d <= deviceGus; ++d) {
    if (word == RipperDeviceWord(d)) {
      device = d;
      return;
    }
  }
  // Any other word, the written display name "Beeper" among them, leaves the device alone.
  CheckDeviceWord(r, value, word);
}

// The first non-empty START_PATH wins; an existing directory becomes the current one.
void SetStartPath(ConfigReading& r, BoundedString& startPath, const std::string& value) {
  if (!startPath.Empty()) {
    CheckStartPathAgain(r);
    return;
  }
  CheckStartPathValue(r, value);
  r.keyLine[keyStartPath] = r.lineNumber;
  startPath = value;
  if (startPath.Empty()) return;
  // Blanks among the trailing backslashes go with them (a directory name does not end in a
  // blank), so that the saved start path reads back as it was written instead of losing
  // one more blank-and-backslash pair at every save.
  std::string path = startPath.text;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\\')) path.pop_back();
  CheckStartPathDirectory(r, path);
  startPath = NormaliseDirectory(path, true);
  // A directory that cannot be entered does not end the reading: its failure is taken out of
  // the pending status (which would stop the reader) and reported after the file is read.
  int status = IOResult();
  if (r.startPathStatus == 0) r.startPathStatus = status;
}

// Only letters that some format carries can select a player.
CharSet KnownMaskLetters(const std::string& letters) {
  CharSet mask;
  for (char c : letters) {
    uint8_t letter = uint8_t(UpperAscii(c));
    if (InSet(formatTable.maskSet, letter)) Include(mask, letter);
  }
  return mask;
}

void CloseSection(ConfigReading& r) {
  const int slot = r.nextSlot++;
  const PendingEntry& p = r.entry;
  PlayerConfig& entry = playerTable.entries[slot];
  entry.name = p.name;
  entry.options = p.options;
  entry.playerPath = p.playerPath;
  entry.listFile = p.listFile;
  entry.fileMask = KnownMaskLetters(p.mask);
  r.playerLine[slot] = p.playerLine != 0 ? p.playerLine : p.sectionLine;
  CheckClosedSection(r, entry);
}

void OpenSection(ConfigReading& r, const std::string& name) {
  r.entry = PendingEntry{};
  r.entry.name = name;
  r.entry.playerPath = sectionPlayer;
  r.entry.options = sectionOptions;
  r.entry.mask.assign(1, sectionMask);
  r.entry.sectionLine = r.lineNumber;
}

// Where the line gave its key's value, for the checks of a later line and of the paths: a
// key outside the sections wherever it stands, a player key only in an open section.
void NoteWhereGiven(ConfigReading& r, const ConfigKeyRow& row) {
  const bool inSection = !r.entry.name.empty();
  switch (row.form) {
  case formText:
  case formSwitch:
  case formNumber:
  case formChannel:
  case formPort:
  case formDevice: r.keyLine[row.key] = r.lineNumber; break;
  case formPlayerPath: if (inSection) r.entry.playerLine = r.lineNumber; break;
  case formOptions: if (inSection) r.entry.optionsLine = r.lineNumber; break;
  case formFileMask: if (inSection) r.entry.maskLine = r.lineNumber; break;
  case formListFile: if (inSection) r.entry.listFileLine = r.lineNumber; break;
  case formStartPath: // noted where its rule takes it
  case formSection:
  case formIgnored: break;
  }
}

void ApplyConfigLine(ConfigReading& r, ConfigKey key, const std::string& value) {
  if (key == keyNone) return; // a line without a key is skipped
  const ConfigKeyRow& row = KeyRow(key);
  const ConfigField& field = row.field;
  CheckConfigLine(r, row, value);
  NoteWhereGiven(r, row);
  switch (row.form) {
  case formText: settings.*field.text = value; break;
  case formSwitch: settings.*field.flag = IsTrueText(value); break;
  case formNumber:
    settings.*field.number = uint16_t(TextToInt(value));
    CheckAppliedNumber(r, row, value);
    break;
  case formChannel: {
    int16_t number = TextToInt(value);
    settings.*field.byte = number == -1 ? 1 : uint8_t(number);
    CheckAppliedNumber(r, row, value);
    break;
  }
  case formPort: // kept until the file is read: the device decides whether it counts
    r.port = PortValue(r, value);
    CheckAppliedNumber(r, row, value);
    break;
  case formDevice: SetDevice(r, settings.*field.byte, value); break;
  case formStartPath: SetStartPath(r, settings.*field.text, value); break;
  case formSection:
    if (!r.entry.name.empty()) CloseSection(r);
    OpenSection(r, value);
    CheckOpenedSection(r, value);
    break;
  case formPlayerPath: r.entry.playerPath = value; break;
  case formOptions: r.entry.options = value; break;
  case formFileMask: r.entry.mask = value; break;
  case formListFile: r.entry.listFile = IsTrueText(value); break;
  case formIgnored: break; // RIPPER_IRQ is accepted and not kept
  }
}

// The value of a key the line begins with, by the key's rule: an empty PLAYER reads as the
// section's default, OPTIONS without a marker gain " %S", an empty FILEMASK reads as "M".
void KeyValue(ConfigReading& r, const ConfigKeyRow& row, std::string& line) {
  const ConfigKey k = ConfigKey(row.key);
  switch (row.form) {
  case formPlayerPath:
    if (line.empty()) {
      line = sectionPlayer;
      CheckDefaultValue(r, k, line);
    }
    break;
  case formOptions: {
    std::string upper = UpperCase(line);
    r.entry.markerAdded = upper.find("%S") == std::string::npos &&
                          upper.find("%P") == std::string::npos && upper.find("%K") == std::string::npos;
    if (r.entry.markerAdded) line += " %S";
    CheckOptionsMarker(r, line);
    break;
  }
  case formFileMask:
    r.entry.maskDefaulted = line.empty();
    if (r.entry.maskDefaulted) line.assign(1, 'M');
    CheckMaskDefault(r);
    break;
  default:
    break;
  }
}

ConfigKey ClassifyLine(ConfigReading& r, std::string& line) {
  // The line as it came, for a section line and for the checks. A section takes its name from
  // it, and the value of a "[" line without "]" is tried against the later keys: such a line
  // is kept apart, any other is the line itself until a key takes its value.
  const std::string bracketLine = !line.empty() && line[0] == '[' ? line : std::string();
  const std::string& whole = bracketLine.empty() ? line : bracketLine;
  uint16_t passed = 0;
  while (const ConfigKeyRow* row = MatchingKey(line, passed)) {
    if (row->form != formSection) CheckClassifiedLine(r, ConfigKey(row->key), whole);
    line = TrimBlanks(ValueAfterEquals(line));
    if (row->form == formSection) {
      // "[" name "]"; without a closing bracket the value is tried against the later keys.
      // The name comes from the line itself, not from the text after an "=": a name that
      // holds "=" (the Player page takes one) reads back as it was written, instead of
      // losing the entry or its first letters.
      size_t close = whole.find(']');
      if (close == std::string::npos) {
        CheckIgnoredLine(r, whole);
        passed = row->key;
        continue;
      }
      line = whole.substr(1, close - 1);
    }
    KeyValue(r, *row, line);
    return ConfigKey(row->key);
  }
  if (whole.empty() || whole[0] != '[') CheckIgnoredLine(r, whole);
  return keyNone;
}

// The lines of the file applied one by one, up to a read failure, a Ctrl-Z or a 51st
// section; the file stays open, for the save.
void ReadLines(ConfigReading& r, TextFile& file) {
  std::string line;
  bool endInLine = false; // the end of the file came inside the last line (for the checks)
  TextOpenRead(file, *r.path);
  while (!TextEof(file) && r.nextSlot <= playerSlots && pendingIoStatus == 0) {
    TextReadLine(file, line);
    ++r.lineNumber;
    if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
    ConfigKey key = ClassifyLine(r, line);
    ApplyConfigLine(r, key, line);
    endInLine = file.atEnd;
  }
  CheckReadingEnd(r, file, endInLine);
}

} // namespace

void EntryOfEmptySection(PlayerConfig& entry, const std::string& name) {
  entry.name = name;
  entry.options = sectionOptions;
  entry.playerPath = sectionPlayer;
  entry.listFile = false;
  entry.fileMask = KnownMaskLetters(std::string(1, sectionMask));
}

bool configWasRead = false;
FileAsRead configAsRead;
int configReadError = 0;

ConfigKey ClassifyConfigLine(std::string& line) {
  ConfigReading none; // one line alone, of no file
  return ClassifyLine(none, line);
}

void ReadConfig(const std::string& configFilePath) {
  ConfigReading r;
  r.path = &configFilePath;
  configReadError = 0;
  TextFile file;
  bool found = FileExists(configFilePath);
  if (found) ReadLines(r, file);
  // The file read stays open until the end, so that the save can keep its bytes as the
  // backup even after another program has moved it away.
  int held = file.open ? fcntl(file.fd, F_DUPFD_CLOEXEC, 3) : -1;
  // Closing a file that was never opened is a failure too, so a missing file shows the box.
  TextClose(file);
  configWasRead = true;
  ReleaseAsRead(configAsRead);
  configAsRead = file.asRead;
  configAsRead.heldFd = held;
  int status = IOResult();
  if (status == dosTooManyOpenFiles)
    StopOutOfDescriptors(configFilePath.empty() ? "ZORV.CFG" : configFilePath, !configFilePath.empty());
  struct stat st;
  if (status != 0 && !configFilePath.empty() && lstat(configFilePath.c_str(), &st) == 0)
    configReadError = status;
  if (status == 0) status = r.startPathStatus;
  if (status != 0 && FindingsCollected())
    ReportReadFailure(r, configFilePath, found, status); // in place of the box
  else if (status != 0)
    ErrorBox(int16_t(status), "Error reading ZORV.CFG");
  if (!r.entry.name.empty() && r.nextSlot <= playerSlots) CloseSection(r);
  playerTable.count = uint8_t(r.nextSlot - 1);
  // The speaker has a fixed port, whatever the file said.
  settings.ripperPort = settings.ripperDevice == deviceSpeaker ? speakerPort : r.port;
  CheckSpeakerPort(r);
  CheckSettingsPaths(r);
}
