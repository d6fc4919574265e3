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

PendingEntry pendingEntry;
int nextSlot = 1;
uint16_t pendingPort = speakerPort;

namespace {

// What a section gives where it has no PLAYER, OPTIONS or FILEMASK line.
const char* const sectionPlayer = "HUX.EXE";
const char* const sectionOptions = "%S";
constexpr char sectionMask = 'M';
int startPathStatus = 0; // a failed change to the start path, reported once the file is read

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
uint16_t PortValue(const std::string& value) {
  if (value.empty() || value.size() > 5) {
    CheckPort(value, speakerPort, portLength);
    return speakerPort;
  }
  if (value[0] != '$') {
    uint16_t port = uint16_t(TextToInt(value));
    CheckPort(value, port, portDecimal);
    return port;
  }
  uint16_t port = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    size_t digit = HexDigits.find(UpperAscii(value[i]));
    if (digit == std::string_view::npos) {
      CheckPort(value, speakerPort, portNotHex);
      return speakerPort;
    }
    port = uint16_t(port * 16 + digit);
  }
  return port;
}

void SetDevice(uint8_t& device, const std::string& value) {
  std::string word = UpperCase(value);
  for (uint8_t d = deviceSpeaker; d <= deviceGus; ++d) {
    if (word == RipperDeviceWord(d)) {
      device = d;
      return;
    }
  }
  // Any other word, the written display name "Beeper" among them, leaves the device alone.
  CheckDeviceWord(value, word);
}

// The first non-empty START_PATH wins; an existing directory becomes the current one.
void SetStartPath(BoundedString& startPath, const std::string& value) {
  if (!startPath.Empty()) {
    CheckStartPathAgain();
    return;
  }
  CheckStartPathValue(value);
  startPath = value;
  if (startPath.Empty()) return;
  // Blanks among the trailing backslashes go with them (a directory name does not end in a
  // blank), so that the saved start path reads back as it was written instead of losing
  // one more blank-and-backslash pair at every save.
  std::string path = startPath.text;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\\')) path.pop_back();
  CheckStartPathDirectory(path);
  startPath = NormaliseDirectory(path, true);
  // A directory that cannot be entered does not end the reading: its failure is taken out of
  // the pending status (which would stop the reader) and reported after the file is read.
  int status = IOResult();
  if (startPathStatus == 0) startPathStatus = status;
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

void CloseSection(int slot) {
  PlayerConfig& entry = playerTable.entries[slot];
  entry.name = pendingEntry.name;
  entry.options = pendingEntry.options;
  entry.playerPath = pendingEntry.playerPath;
  entry.listFile = pendingEntry.listFile;
  entry.fileMask = KnownMaskLetters(pendingEntry.mask);
  CheckClosedSection(entry);
}

void OpenSection(const std::string& name) {
  pendingEntry.name = name;
  pendingEntry.playerPath = sectionPlayer;
  pendingEntry.options = sectionOptions;
  pendingEntry.mask.assign(1, sectionMask);
  pendingEntry.listFile = false;
}

void ApplyConfigLine(ConfigKey key, const std::string& value) {
  if (key == keyNone) return; // a line without a key is skipped
  const ConfigKeyRow& row = KeyRow(key);
  const ConfigField& field = row.field;
  CheckConfigLine(row, value);
  switch (row.form) {
  case formText: settings.*field.text = value; break;
  case formSwitch: settings.*field.flag = IsTrueText(value); break;
  case formNumber:
    settings.*field.number = uint16_t(TextToInt(value));
    CheckAppliedNumber(row, value);
    break;
  case formChannel: {
    int16_t number = TextToInt(value);
    settings.*field.byte = number == -1 ? 1 : uint8_t(number);
    CheckAppliedNumber(row, value);
    break;
  }
  case formPort: // kept until the file is read: the device decides whether it counts
    pendingPort = PortValue(value);
    CheckAppliedNumber(row, value);
    break;
  case formDevice: SetDevice(settings.*field.byte, value); break;
  case formStartPath: SetStartPath(settings.*field.text, value); break;
  case formSection:
    if (!pendingEntry.name.empty()) CloseSection(nextSlot++);
    OpenSection(value);
    CheckOpenedSection(value);
    break;
  case formPlayerPath: pendingEntry.playerPath = value; break;
  case formOptions: pendingEntry.options = value; break;
  case formFileMask: pendingEntry.mask = value; break;
  case formListFile: pendingEntry.listFile = IsTrueText(value); break;
  case formIgnored: break; // RIPPER_IRQ is accepted and not kept
  }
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
  // The line as it came, for a section line and for the checks. A section takes its name from
  // it, and the value of a "[" line without "]" is tried against the later keys: such a line
  // is kept apart, any other is the line itself until a key takes its value.
  const std::string bracketLine = !line.empty() && line[0] == '[' ? line : std::string();
  const std::string& whole = bracketLine.empty() ? line : bracketLine;
  uint16_t passed = 0;
  while (const ConfigKeyRow* row = MatchingKey(line, passed)) {
    const ConfigKey k = ConfigKey(row->key);
    if (row->form != formSection) CheckClassifiedLine(k, whole);
    line = TrimBlanks(ValueAfterEquals(line));
    switch (row->form) {
    case formPlayerPath:
      if (line.empty()) {
        line = sectionPlayer;
        CheckDefaultValue(k, line);
      }
      break;
    case formOptions: {
      std::string upper = UpperCase(line);
      bool added = false;
      if (upper.find("%S") == std::string::npos && upper.find("%P") == std::string::npos &&
          upper.find("%K") == std::string::npos) {
        line += " %S";
        added = true;
      }
      CheckOptionsMarker(line, added);
      break;
    }
    case formFileMask: {
      bool empty = line.empty();
      if (empty) line.assign(1, 'M');
      CheckMaskDefault(empty);
      break;
    }
    case formSection: {
      // "[" name "]"; without a closing bracket the value is tried against the later keys.
      // The name comes from the line itself, not from the text after an "=": a name that
      // holds "=" (the Player page takes one) reads back as it was written, instead of
      // losing the entry or its first letters.
      size_t close = whole.find(']');
      if (close == std::string::npos) {
        CheckIgnoredLine(whole);
        passed = row->key;
        continue;
      }
      line = whole.substr(1, close - 1);
      break;
    }
    default:
      break;
    }
    return k;
  }
  if (whole.empty() || whole[0] != '[') CheckIgnoredLine(whole);
  return keyNone;
}

void ReadConfig(const std::string& configFilePath) {
  nextSlot = 1;
  pendingEntry = PendingEntry{};
  pendingPort = speakerPort;
  startPathStatus = 0;
  configReadError = 0;
  configReadPath = &configFilePath;
  configLineNumber = 0;
  CheckReadingStart();
  TextFile file;
  std::string line;
  bool found = FileExists(configFilePath);
  bool endInLine = false; // the end of the file came inside the last line (for the checks)
  if (found) {
    TextOpenRead(file, configFilePath);
    while (!TextEof(file) && nextSlot <= playerSlots && pendingIoStatus == 0) {
      TextReadLine(file, line);
      ++configLineNumber;
      if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
      ConfigKey key = ClassifyConfigLine(line);
      ApplyConfigLine(key, line);
      endInLine = file.atEnd;
    }
    CheckReadingEnd(file, endInLine);
  }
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
  if (status == dosTooManyOpenFiles) {
    configReadPath = nullptr;
    StopOutOfDescriptors(configFilePath.empty() ? "ZORV.CFG" : configFilePath, !configFilePath.empty());
  }
  struct stat st;
  if (status != 0 && !configFilePath.empty() && lstat(configFilePath.c_str(), &st) == 0)
    configReadError = status;
  if (status == 0) status = startPathStatus;
  if (status != 0 && FindingsCollected())
    ReportReadFailure(configFilePath, found, status); // in place of the box
  else if (status != 0)
    ErrorBox(int16_t(status), "Error reading ZORV.CFG");
  if (!pendingEntry.name.empty() && nextSlot <= playerSlots) CloseSection(nextSlot++);
  playerTable.count = uint8_t(nextSlot - 1);
  // The speaker has a fixed port, whatever the file said.
  settings.ripperPort = settings.ripperDevice == deviceSpeaker ? speakerPort : pendingPort;
  CheckSpeakerPort();
  CheckSettingsPaths();
  configReadPath = nullptr;
}
