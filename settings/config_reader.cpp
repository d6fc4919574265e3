// Reading ZORV.CFG into the settings and the player table. The reader is tolerant: a line
// that begins with no known key is skipped, and a value it cannot use falls back to a default.
// While the finding hook is set (--check), each rule that drops, cuts or reads a value
// otherwise than the line says calls its check (config_checks.cpp) where it is applied.
#include "settings/config_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "platform/dos.h"
#include "settings/config_checks.h"
#include "settings/format_file.h"
#include "settings/reading_findings.h"
#include "settings/settings_store.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

// Held as string views, so that trying 43 keys on each line measures none of them again.
constexpr std::string_view configKeyTexts[keyScreensaverTimeout + 1] = {
    "",              "TEMP",          "PLAYER",        "OPTIONS",       "FILEMASK",
    "[",             "RIPPER_PORT",   "RIPPER_DIR",    "RIPPER_DMA",    "RIPPER_DEVICE",
    "ZIP_PATH",      "UNZIP_PATH",    "ARJ_PATH",      "LHA_PATH",      "LIMIT_PATH",
    "SQZ_PATH",      "START_PATH",    "ALWAYS_REREAD", "RIPPER_IRQ",    "READ_ARCHIVES",
    "LISTFILE",      "USE_DESCRIPTION", "HA_PATH",     "HYPER_PATH",    "HPACK_PATH",
    "UC2_PATH",      "ZOO_PATH",      "ZORV_DIR",      "USE_ZIP",       "USE_ARJ",
    "USE_LHA",       "USE_LIMIT",     "USE_SQZ",       "USE_HA",        "USE_HYPER",
    "USE_HPACK",     "USE_UC2",       "USE_ZOO",       "USE_PAK",       "PAK_PATH",
    "USE_LOGFILE",   "RAR_PATH",      "USE_RAR",       "SCREENSAVER_TIMEOUT",
};

PendingEntry pendingEntry;
int nextSlot = 1;
uint16_t pendingPort = configDefaultPort;

namespace {

constexpr uint16_t defaultPort = configDefaultPort;
const char* const sectionPlayer = "HUX.EXE";
int startPathStatus = 0; // a failed change to the start path, reported once the file is read

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A port is "$" and up to four hexadecimal digits, or a number of at most five characters.
uint16_t PortValue(const std::string& value) {
  if (value.empty() || value.size() > 5) {
    if (findingHook) CheckPort(value, defaultPort, portLength);
    return defaultPort;
  }
  if (value[0] != '$') {
    uint16_t port = uint16_t(TextToInt(value));
    if (findingHook) CheckPort(value, port, portDecimal);
    return port;
  }
  uint16_t port = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    size_t digit = HexDigits.find(UpperChar(value[i]));
    if (digit == std::string_view::npos) {
      if (findingHook) CheckPort(value, defaultPort, portNotHex);
      return defaultPort;
    }
    port = uint16_t(port * 16 + digit);
  }
  return port;
}

void SetDevice(const std::string& value) {
  static const char* const words[] = {"SPEAKER", "DAC", "TANDY", "SOUNDBLASTER",
                                      "ADLIB",   "PAS", "GUS"};
  std::string word = UpperCase(value);
  for (uint8_t d = deviceSpeaker; d <= deviceGus; ++d) {
    if (word == words[d]) {
      settings.ripperDevice = d;
      return;
    }
  }
  // Any other word, the written display name "Beeper" among them, leaves the device alone.
  if (findingHook) CheckDeviceWord(value, word);
}

// The first non-empty START_PATH wins; an existing directory becomes the current one.
void SetStartPath(const std::string& value) {
  if (!settings.startPath.Empty()) {
    if (findingHook) CheckStartPathAgain();
    return;
  }
  if (findingHook) CheckStartPathValue(value);
  settings.startPath = value;
  if (settings.startPath.Empty()) return;
  // Blanks among the trailing backslashes go with them (a directory name does not end in a
  // blank), so that the saved start path reads back as it was written instead of losing
  // one more blank-and-backslash pair at every save.
  std::string path = settings.startPath.text;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\\')) path.pop_back();
  if (findingHook) CheckStartPathDirectory(path);
  settings.startPath = NormaliseDirectory(path, true);
  // A directory that cannot be entered does not end the reading: its failure is taken out of
  // the pending status (which would stop the reader) and reported after the file is read.
  int status = IOResult();
  if (startPathStatus == 0) startPathStatus = status;
}

void CloseSection(int slot) {
  PlayerConfig& entry = playerTable.entries[slot];
  entry.name = pendingEntry.name;
  entry.options = pendingEntry.options;
  entry.playerPath = pendingEntry.playerPath;
  entry.listFile = pendingEntry.listFile;
  // Only letters that some format carries can select a player.
  entry.fileMask = CharSet{};
  for (char c : pendingEntry.mask) {
    uint8_t letter = uint8_t(UpperChar(c));
    if (InSet(formatTable.maskSet, letter)) Include(entry.fileMask, letter);
  }
  if (findingHook) CheckClosedSection(entry);
}

void OpenSection(const std::string& name) {
  pendingEntry.name = name;
  pendingEntry.playerPath = sectionPlayer;
  pendingEntry.options = "%S";
  pendingEntry.mask.assign(1, 'M');
  pendingEntry.listFile = false;
}

BoundedString* TextField(ConfigKey key) {
  switch (key) {
  case keyTemp: return &settings.temp;
  case keyRipperDir: return &settings.ripperDir;
  case keyZipPath: return &settings.zipPath;
  case keyUnzipPath: return &settings.unzipPath;
  case keyArjPath: return &settings.arjPath;
  case keyLhaPath: return &settings.lhaPath;
  case keyLimitPath: return &settings.limitPath;
  case keySqzPath: return &settings.sqzPath;
  case keyHaPath: return &settings.haPath;
  case keyHyperPath: return &settings.hyperPath;
  case keyHpackPath: return &settings.hpackPath;
  case keyUc2Path: return &settings.uc2Path;
  case keyZooPath: return &settings.zooPath;
  case keyPakPath: return &settings.pakPath;
  case keyRarPath: return &settings.rarPath;
  default: return nullptr;
  }
}

bool* SwitchField(ConfigKey key) {
  switch (key) {
  case keyAlwaysReread: return &settings.alwaysReread;
  case keyReadArchives: return &settings.readArchives;
  case keyUseDescription: return &settings.useDescription;
  case keyZorvDir: return &settings.zorvDir;
  case keyUseZip: return &settings.useZip;
  case keyUseArj: return &settings.useArj;
  case keyUseLha: return &settings.useLha;
  case keyUseLimit: return &settings.useLimit;
  case keyUseSqz: return &settings.useSqz;
  case keyUseHa: return &settings.useHa;
  case keyUseHyper: return &settings.useHyper;
  case keyUseHpack: return &settings.useHpack;
  case keyUseUc2: return &settings.useUc2;
  case keyUseZoo: return &settings.useZoo;
  case keyUsePak: return &settings.usePak;
  case keyUseLogfile: return &settings.useLogfile;
  case keyUseRar: return &settings.useRar;
  default: return nullptr;
  }
}

void ApplyConfigLine(ConfigKey key, const std::string& value) {
  BoundedString* text = TextField(key);
  bool* flag = text ? nullptr : SwitchField(key);
  if (findingHook) CheckConfigLine(key, value, text, flag != nullptr);
  if (text) {
    *text = value;
    return;
  }
  if (flag) {
    *flag = IsTrueText(value);
    return;
  }
  switch (key) {
  case keyRipperDma: {
    int16_t number = TextToInt(value);
    settings.ripperDma = number == -1 ? 1 : uint8_t(number);
    if (findingHook) CheckAppliedNumber(key, value);
    break;
  }
  case keyScreensaverTimeout:
    settings.screensaverTimeout = uint16_t(TextToInt(value));
    if (findingHook) CheckAppliedNumber(key, value);
    break;
  case keyRipperPort:
    pendingPort = PortValue(value);
    if (findingHook) CheckAppliedNumber(key, value);
    break;
  case keyRipperDevice: SetDevice(value); break;
  case keyStartPath: SetStartPath(value); break;
  case keyPlayer: pendingEntry.playerPath = value; break;
  case keyOptions: pendingEntry.options = value; break;
  case keyFilemask: pendingEntry.mask = value; break;
  case keyListfile: pendingEntry.listFile = IsTrueText(value); break;
  case keySection:
    if (!pendingEntry.name.empty()) CloseSection(nextSlot++);
    OpenSection(value);
    if (findingHook) CheckOpenedSection(value);
    break;
  default: // RIPPER_IRQ is accepted and not kept; a line without a key is skipped
    break;
  }
}

} // namespace

bool configWasRead = false;
FileAsRead configAsRead;
int configReadError = 0;

ConfigKey ClassifyConfigLine(std::string& line) {
  // The line as it came: for a section line, and for the checks while they run.
  const std::string whole = findingHook || (!line.empty() && line[0] == '[') ? line : std::string();
  uint16_t found = 0;
  for (uint16_t k = keyTemp; k <= keyScreensaverTimeout; ++k) {
    // A key can match only a line that begins with its first letter: the others are passed
    // over without upper-casing the line for each of them.
    if (line.empty() || UpperChar(line[0]) != configKeyTexts[k][0]) continue;
    if (!MatchKey(configKeyTexts[k], k, line, found)) continue;
    if (findingHook && k != keySection) CheckClassifiedLine(k, whole);
    switch (k) {
    case keyPlayer:
      if (line.empty()) {
        line = sectionPlayer;
        if (findingHook) CheckDefaultValue(k, line);
      }
      break;
    case keyOptions: {
      std::string upper = UpperCase(line);
      bool added = false;
      if (upper.find("%S") == std::string::npos && upper.find("%P") == std::string::npos &&
          upper.find("%K") == std::string::npos) {
        line += " %S";
        added = true;
      }
      if (findingHook) CheckOptionsMarker(line, added);
      break;
    }
    case keyFilemask: {
      bool empty = line.empty();
      if (empty) line.assign(1, 'M');
      if (findingHook) CheckMaskDefault(empty);
      break;
    }
    case keySection: {
      // "[" name "]"; without a closing bracket the value is tried against the later keys.
      // The name comes from the line itself, not from the text after an "=": a name that
      // holds "=" (the Player page takes one) reads back as it was written, instead of
      // losing the entry or its first letters.
      size_t close = whole.find(']');
      if (close == std::string::npos) {
        if (findingHook) CheckIgnoredLine(whole);
        continue;
      }
      line = whole.substr(1, close - 1);
      break;
    }
    default:
      break;
    }
    return ConfigKey(k);
  }
  if (findingHook && (whole.empty() || whole[0] != '[')) CheckIgnoredLine(whole);
  return keyNone;
}

void ReadConfig(const std::string& configFilePath) {
  nextSlot = 1;
  pendingEntry = PendingEntry{};
  pendingPort = defaultPort;
  startPathStatus = 0;
  configReadError = 0;
  configReadPath = &configFilePath;
  configLineNumber = 0;
  if (findingHook) CheckReadingStart();
  TextFile file;
  std::string line;
  bool found = FileExists(configFilePath);
  bool endInLine = false; // checking only: the end of the file came inside the last line
  if (found) {
    TextOpenRead(file, configFilePath);
    while (!TextEof(file) && nextSlot <= playerSlots && pendingIoStatus == 0) {
      TextReadLine(file, line);
      ++configLineNumber;
      if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
      ConfigKey key = ClassifyConfigLine(line);
      ApplyConfigLine(key, line);
      if (findingHook) endInLine = file.atEnd;
    }
    if (findingHook) CheckReadingEnd(file, endInLine);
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
  if (status != 0 && findingHook)
    ReportReadFailure(configFilePath, found, status); // in place of the box
  else if (status != 0)
    ErrorBox(int16_t(status), "Error reading ZORV.CFG");
  if (!pendingEntry.name.empty() && nextSlot <= playerSlots) CloseSection(nextSlot++);
  playerTable.count = uint8_t(nextSlot - 1);
  // The speaker has a fixed port, whatever the file said.
  settings.ripperPort = settings.ripperDevice == deviceSpeaker ? defaultPort : pendingPort;
  if (findingHook) CheckSpeakerPort();
  if (findingHook) CheckSettingsPaths();
  configReadPath = nullptr;
}
