// Reading ZORV.CFG into the settings and the player table. The reader is tolerant: a line
// that begins with no known key is skipped, and a value it cannot use falls back to a default.
#include "settings/config_reader.h"

#include <algorithm>
#include <iterator>

#include "platform/dos.h"
#include "settings/format_file.h"
#include "settings/reading_findings.h"
#include "settings/settings_store.h"
#include "tui/text_utils.h"
#include "tui/windows.h"

namespace {

// The key texts, tried in this order; no key begins with another one's text. Held as
// string views, so that trying 43 keys on each line measures none of them again.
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

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

constexpr uint16_t defaultPort = 0x42;
const char* const sectionPlayer = "HUX.EXE";

// The player section being collected; a section is open while its name is not empty.
struct PendingEntry {
  std::string name;
  std::string options;
  std::string playerPath;
  std::string mask;
  bool listFile = false;
  // Where each value was given (checking only): the section line, then keys 2, 3, 4, 20.
  int sectionLine = 0, playerLine = 0, optionsLine = 0, maskLine = 0, listFileLine = 0;
};

PendingEntry pendingEntry;
int nextSlot = 1;
uint16_t pendingPort = defaultPort;

// Checking only (the finding hook set): the file, the line being applied, and where each
// key outside the sections was last given.
const std::string* readPath = nullptr;
int lineNumber = 0;
int keyLine[keyScreensaverTimeout + 1] = {};

void Finding(int line, const std::string& message) {
  static const std::string noFile;
  findingHook(readPath ? *readPath : noFile, line, message, findingPlain);
}
void Finding(const std::string& message) { Finding(lineNumber, message); }

std::string KeyText(uint16_t key) { return std::string(configKeyTexts[key]); }
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A key given again overwrites the earlier value; firstLine is where it was given before.
void CheckRepeat(uint16_t key, int& firstLine) {
  if (firstLine != 0)
    Finding(KeyText(key) + " is given again (first on line " + std::to_string(firstLine) +
            "): this value stands");
  firstLine = lineNumber;
}

// The number a text says, in full: sign, decimal or "$" and hexadecimal digits, as TextToInt
// reads it but without its 32-bit range and its low 16 bits. False when it is no number.
bool SaidNumber(const std::string& text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    size_t digit = HexDigits.find(UpperChar(text[i]));
    if (digit == std::string_view::npos || (!hex && digit > 9)) return false;
    if (value < (int64_t(1) << 40)) value = value * (hex ? 16 : 10) + int64_t(digit);
  }
  if (negative) value = -value;
  return true;
}

void CheckNumber(uint16_t key, const std::string& value, int64_t stored) {
  int64_t said = 0;
  if (!SaidNumber(value, said))
    Finding(KeyText(key) + " " + Quoted(value) + " is not a number: read as " +
            std::to_string(stored));
  else if (said != stored)
    Finding(KeyText(key) + " " + Quoted(value) + " reads as " + std::to_string(stored));
}

std::string PortText(uint16_t port) {
  std::string digits = HexWord(port);
  return std::string("$") + (port <= 0xFFF ? digits.substr(1) : digits);
}

// A port is "$" and up to four hexadecimal digits, or a number of at most five characters.
uint16_t PortValue(const std::string& value) {
  if (value.empty() || value.size() > 5) {
    if (findingHook)
      Finding(std::string("RIPPER_PORT ") + Quoted(value) + (value.empty() ? " is empty" : " is longer than 5 characters") +
              ": read as " + PortText(defaultPort));
    return defaultPort;
  }
  if (value[0] != '$') {
    uint16_t port = uint16_t(TextToInt(value));
    if (findingHook) CheckNumber(keyRipperPort, value, port);
    return port;
  }
  uint16_t port = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    size_t digit = HexDigits.find(UpperChar(value[i]));
    if (digit == std::string_view::npos) {
      if (findingHook)
        Finding(std::string("RIPPER_PORT ") + Quoted(value) + " is not a hexadecimal number: read as " +
                PortText(defaultPort));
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
  if (findingHook && !(word == "BEEPER" && settings.ripperDevice == deviceSpeaker))
    Finding(std::string("RIPPER_DEVICE ") + Quoted(value) + " names no device: the device stays " +
            TrimBlanks(RipperDeviceName(settings.ripperDevice)));
}

// The first non-empty START_PATH wins; an existing directory becomes the current one.
void SetStartPath(const std::string& value) {
  if (!settings.startPath.Empty()) {
    if (findingHook)
      Finding("START_PATH is given again: the value of line " +
              std::to_string(keyLine[keyStartPath]) + " stands");
    return;
  }
  if (findingHook) {
    if (value.size() > settings.startPath.capacity)
      Finding(std::string("START_PATH is cut to ") + std::to_string(settings.startPath.capacity) +
              " characters (the line gives " + std::to_string(value.size()) + ")");
    keyLine[keyStartPath] = lineNumber;
  }
  settings.startPath = value;
  if (settings.startPath.Empty()) return;
  // Blanks among the trailing backslashes go with them (a directory name does not end in a
  // blank), so that the saved start path reads back as it was written instead of losing
  // one more blank-and-backslash pair at every save.
  std::string path = settings.startPath.text;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\\')) path.pop_back();
  if (findingHook && !FileExists(path + "\\NUL"))
    Finding(std::string("START_PATH ") + Quoted(settings.startPath.text) +
            " names no directory: the current directory stays");
  settings.startPath = NormaliseDirectory(path, true);
}

// A value of the section cut to the capacity of its field in the table.
void CheckCut(const char* what, const std::string& value, const BoundedString& field, int line) {
  if (value.size() > field.capacity)
    Finding(line, std::string(what) + " is cut to " + std::to_string(field.capacity) +
                      " characters (the line gives " + std::to_string(value.size()) + ")");
}

// Checking only: what closing the section into the table cut or dropped.
[[gnu::cold, gnu::noinline]] void CheckClosedSection(const PlayerConfig& entry) {
  const PendingEntry& p = pendingEntry;
  CheckCut("the player name", p.name, entry.name, p.sectionLine);
  CheckCut("OPTIONS", p.options, entry.options, p.optionsLine);
  CheckCut("PLAYER", p.playerPath, entry.playerPath, p.playerLine);
  std::string dropped;
  for (char c : p.mask)
    if (!InSet(entry.fileMask, uint8_t(UpperChar(c)))) dropped += c;
  if (!dropped.empty())
    Finding(p.maskLine != 0 ? p.maskLine : p.sectionLine,
            std::string("FILEMASK ") + (p.maskLine != 0 ? "letters " : "letter (the default) ") +
                Quoted(dropped) + " not in ZORV.FMT: dropped");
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

// Checking only: a new section, and where its values come from.
[[gnu::cold, gnu::noinline]] void CheckOpenedSection(const std::string& name) {
  if (name.empty()) Finding("section with an empty name: its lines up to the next section are dropped");
  pendingEntry.sectionLine = lineNumber;
  pendingEntry.playerLine = pendingEntry.optionsLine = 0;
  pendingEntry.maskLine = pendingEntry.listFileLine = 0;
}

void OpenSection(const std::string& name) {
  pendingEntry.name = name;
  pendingEntry.playerPath = sectionPlayer;
  pendingEntry.options = "%S";
  pendingEntry.mask = "M";
  pendingEntry.listFile = false;
}

[[gnu::always_inline]] inline BoundedString* TextField(ConfigKey key) {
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

[[gnu::always_inline]] inline bool* SwitchField(ConfigKey key) {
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

// Checking only: a player key where no section is open never reaches the table; one given
// twice in a section keeps the later value.
void CheckPlayerKey(ConfigKey key, int& line) {
  if (pendingEntry.name.empty()) {
    Finding(KeyText(key) +
            (pendingEntry.sectionLine == 0 ? " before the first section is dropped"
                                           : " in a section with an empty name is dropped"));
    return;
  }
  CheckRepeat(key, line);
}

void CheckSwitch(ConfigKey key, const std::string& value) {
  std::string word = UpperCase(value);
  if (word != "TRUE" && word != "FALSE")
    Finding(KeyText(key) + " " + Quoted(value) + " reads as FALSE: only TRUE is true");
}

// Checking only, before a line is applied: what its key's rule drops or cuts.
[[gnu::cold, gnu::noinline]] void CheckConfigLine(ConfigKey key, const std::string& value) {
  if (BoundedString* text = TextField(key)) {
    CheckRepeat(key, keyLine[key]);
    if (value.size() > text->capacity)
      Finding(KeyText(key) + " is cut to " + std::to_string(text->capacity) +
              " characters (the line gives " + std::to_string(value.size()) + ")");
    return;
  }
  if (SwitchField(key)) {
    CheckRepeat(key, keyLine[key]);
    CheckSwitch(key, value);
    return;
  }
  switch (key) {
  case keyRipperDma:
  case keyScreensaverTimeout:
  case keyRipperPort:
  case keyRipperDevice: CheckRepeat(key, keyLine[key]); break;
  case keyPlayer: CheckPlayerKey(key, pendingEntry.playerLine); break;
  case keyOptions: CheckPlayerKey(key, pendingEntry.optionsLine); break;
  case keyFilemask: CheckPlayerKey(key, pendingEntry.maskLine); break;
  case keyListfile:
    CheckPlayerKey(key, pendingEntry.listFileLine);
    if (!pendingEntry.name.empty()) CheckSwitch(key, value);
    break;
  case keyRipperIrq: Finding("RIPPER_IRQ is not kept: a save leaves it out"); break;
  default: break;
  }
}

// Checking only, after a number was applied: what it reads as, against what it says.
[[gnu::cold, gnu::noinline]] void CheckAppliedNumber(ConfigKey key, const std::string& value) {
  switch (key) {
  case keyRipperDma: CheckNumber(key, value, settings.ripperDma); break;
  case keyScreensaverTimeout: CheckNumber(key, value, settings.screensaverTimeout); break;
  case keyRipperPort:
    if (pendingPort > 0xFFF)
      Finding(std::string("RIPPER_PORT ") + PortText(pendingPort) + " has four digits: a save keeps " +
              PortText(uint16_t(pendingPort & 0xFFF)));
    break;
  default: break;
  }
}

void ApplyConfigLine(ConfigKey key, const std::string& value) {
  if (findingHook) CheckConfigLine(key, value);
  if (BoundedString* text = TextField(key)) {
    *text = value;
    return;
  }
  if (bool* flag = SwitchField(key)) {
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

// Checking only: a line that matches no key is ignored. Blank lines, comments and the
// section banners of the written layout are meant to be.
[[gnu::cold, gnu::noinline]] void CheckIgnoredLine(const std::string& whole) {
  if (whole.empty() || whole[0] == ';' || whole.rfind("--", 0) == 0) return;
  if (whole.find_first_not_of(' ') == std::string::npos) return;
  if (whole[0] == ' ') {
    Finding("a line that begins with a blank matches no key: ignored");
  } else if (whole[0] == '[') {
    Finding("'[' without ']' is not a section line: ignored");
  } else {
    size_t equals = whole.find('=');
    if (equals == std::string::npos) {
      Finding("no known key and no '=': ignored");
    } else {
      std::string word = whole.substr(0, equals);
      while (!word.empty() && word.back() == ' ') word.pop_back();
      Finding(std::string("unknown key ") + Quoted(word) + ": ignored");
    }
  }
}

// Checking only: a player value that the line leaves empty or without a marker reads as a
// default (only where a section is open: elsewhere the value is dropped anyway).
[[gnu::cold, gnu::noinline]] void CheckDefaultValue(uint16_t key, const std::string& value) {
  if (pendingEntry.name.empty()) return;
  if (key == keyOptions)
    Finding(std::string("OPTIONS has none of %S, %P, %K: read as ") + Quoted(value));
  else
    Finding(std::string("empty ") + KeyText(key) + " reads as " + value);
}

// Checking only: whatever stands between the key and its "=" is ignored, and a line
// without "=" is its own value.
[[gnu::cold, gnu::noinline]] void CheckKeyWord(uint16_t key, const std::string& whole) {
  size_t equals = whole.find('=');
  if (equals == std::string::npos) {
    Finding(KeyText(key) + " without '=': the whole line is its value");
    return;
  }
  std::string word = UpperCase(whole.substr(0, equals));
  while (!word.empty() && word.back() == ' ') word.pop_back();
  if (word != configKeyTexts[key])
    Finding(Quoted(whole.substr(0, equals)) + " is read as the key " + KeyText(key));
}

} // namespace

ConfigKey ClassifyConfigLine(std::string& line) {
  const std::string whole = line;
  uint16_t found = 0;
  for (uint16_t k = keyTemp; k <= keyScreensaverTimeout; ++k) {
    if (!MatchKey(configKeyTexts[k], k, line, found)) continue;
    if (findingHook && k != keySection) CheckKeyWord(k, whole);
    switch (k) {
    case keyPlayer:
      if (line.empty()) {
        line = sectionPlayer;
        if (findingHook) CheckDefaultValue(keyPlayer, line);
      }
      break;
    case keyOptions: {
      std::string upper = UpperCase(line);
      if (upper.find("%S") == std::string::npos && upper.find("%P") == std::string::npos &&
          upper.find("%K") == std::string::npos) {
        line += " %S";
        if (findingHook) CheckDefaultValue(keyOptions, line);
      }
      break;
    }
    case keyFilemask:
      if (line.empty()) {
        line = "M";
        if (findingHook) CheckDefaultValue(keyFilemask, line);
      }
      break;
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

namespace {

// Checking only, where the reading stopped: a 51st section, or text after a Ctrl-Z.
[[gnu::cold, gnu::noinline]] void CheckReadingEnd(TextFile& file, bool endInLine) {
  if (nextSlot > playerSlots)
    Finding("a 51st player section: the table holds 50, so it and the rest of the file are "
            "not read");
  else if (TextBytesRemain(file))
    Finding(endInLine ? lineNumber : lineNumber + 1,
            "text after a Ctrl-Z is never read: the file ends at the Ctrl-Z");
}

// Checking only: the failure the editor shows in its error box.
[[gnu::cold, gnu::noinline]] void ReportReadFailure(const std::string& path, bool found,
                                                    int status) {
  const std::string name = path.empty() ? "ZORV.CFG" : path;
  if (!found)
    findingHook(name, 0, "not found: the editor starts with the defaults", findingUnread);
  else
    findingHook(name, lineNumber,
                std::string("not read whole (error ") + std::to_string(status) + ", " +
                    DosErrorText(status) + "): the rest is not read",
                findingUnread);
}

// Checking only: the speaker has a fixed port, whatever the file said.
[[gnu::cold, gnu::noinline]] void CheckSpeakerPort() {
  if (settings.ripperDevice == deviceSpeaker && pendingPort != defaultPort)
    Finding(keyLine[keyRipperPort], std::string("RIPPER_PORT ") + PortText(pendingPort) +
                                        " is not used with the speaker: read as " +
                                        PortText(defaultPort));
}

} // namespace

void ReadConfig(const std::string& configFilePath) {
  nextSlot = 1;
  pendingEntry = PendingEntry{};
  pendingPort = defaultPort;
  readPath = &configFilePath;
  lineNumber = 0;
  if (findingHook) std::fill(std::begin(keyLine), std::end(keyLine), 0);
  TextFile file;
  std::string line;
  bool found = FileExists(configFilePath);
  bool endInLine = false; // checking only: the end of the file came inside the last line
  if (found) {
    TextOpenRead(file, configFilePath);
    while (!TextEof(file) && nextSlot <= playerSlots && pendingIoStatus == 0) {
      TextReadLine(file, line);
      ++lineNumber;
      if (pendingIoStatus != 0) break; // a read failure ends the reading at that line
      ConfigKey key = ClassifyConfigLine(line);
      ApplyConfigLine(key, line);
      if (findingHook) endInLine = file.atEnd;
    }
    if (findingHook) CheckReadingEnd(file, endInLine);
  }
  // Closing a file that was never opened is a failure too, so a missing file shows the box.
  TextClose(file);
  int status = IOResult();
  if (status != 0 && findingHook)
    ReportReadFailure(configFilePath, found, status); // in place of the box
  else if (status != 0)
    ErrorBox(int16_t(status), "Error reading ZORV.CFG");
  if (!pendingEntry.name.empty() && nextSlot <= playerSlots) CloseSection(nextSlot++);
  playerTable.count = uint8_t(nextSlot - 1);
  // The speaker has a fixed port, whatever the file said.
  settings.ripperPort = settings.ripperDevice == deviceSpeaker ? defaultPort : pendingPort;
  if (findingHook) CheckSpeakerPort();
  readPath = nullptr;
}
