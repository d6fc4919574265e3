// What the ZORV.CFG reader drops, cuts or reads otherwise than a line says, for --check.
// Each check is called by the reader where the rule it reports is applied, and does nothing
// unless a finding sink collects; in a file of its own, so that none of it shapes the
// reader's code.
#include "settings/config_checks.h"

#include <algorithm>
#include <iterator>

#include "platform/ascii.h"
#include "settings/drive_map.h"
#include "settings/format_file.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "tui/text_utils.h"

const std::string* configReadPath = nullptr;
int configLineNumber = 0;
int configKeyLine[configKeyCount + 1] = {};
int configPlayerLine[playerSlots + 1] = {};

namespace {

void Finding(int line, const std::string& message) {
  static const std::string noFile;
  findingSink(configReadPath ? *configReadPath : noFile, line, message, findingPlain);
}
void Finding(const std::string& message) { Finding(configLineNumber, message); }

std::string KeyText(ConfigKey key) { return std::string(KeyRow(key).name); }
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A key given again overwrites the earlier value; firstLine is where it was given before.
void CheckRepeat(ConfigKey key, int& firstLine) {
  if (firstLine != 0)
    Finding(KeyText(key) + " is given again (first on line " + std::to_string(firstLine) +
            "): this value stands");
  firstLine = configLineNumber;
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
    size_t digit = HexDigits.find(UpperAscii(text[i]));
    if (digit == std::string_view::npos || (!hex && digit > 9)) return false;
    if (value < (int64_t(1) << 40)) value = value * (hex ? 16 : 10) + int64_t(digit);
  }
  if (negative) value = -value;
  return true;
}

void CheckNumber(ConfigKey key, const std::string& value, int64_t stored) {
  int64_t said = 0;
  if (!SaidNumber(value, said))
    Finding(KeyText(key) + " " + Quoted(value) + " is not a number: read as " +
            std::to_string(stored));
  else if (said != stored)
    Finding(KeyText(key) + " " + Quoted(value) + " reads as " + std::to_string(stored));
}

// A value cut to the capacity of its field.
void CheckCut(const std::string& what, const std::string& value, const BoundedString& field,
              int line) {
  if (value.size() > field.capacity)
    Finding(line, what + " is cut to " + std::to_string(field.capacity) +
                      " characters (the line gives " + std::to_string(value.size()) + ")");
}

// A player key where no section is open never reaches the table; one given twice in a
// section keeps the later value.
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

} // namespace

void CheckReadingStart() {
  if (!FindingsCollected()) return;
  std::fill(std::begin(configKeyLine), std::end(configKeyLine), 0);
  std::fill(std::begin(configPlayerLine), std::end(configPlayerLine), 0);
}

// Whatever stands between the key and its "=" is ignored, and a line without "=" is its own
// value.
void CheckClassifiedLine(ConfigKey key, const std::string& whole) {
  if (!FindingsCollected()) return;
  size_t equals = whole.find('=');
  if (equals == std::string::npos) {
    Finding(KeyText(key) + " without '=': the whole line is its value");
    return;
  }
  std::string word = UpperCase(whole.substr(0, equals));
  while (!word.empty() && word.back() == ' ') word.pop_back();
  if (word != KeyRow(key).name)
    Finding(Quoted(whole.substr(0, equals)) + " is read as the key " + KeyText(key));
}

// Blank lines, comments and the section banners of the written layout are meant to be
// skipped; any other line without a key is reported.
void CheckIgnoredLine(const std::string& whole) {
  if (!FindingsCollected()) return;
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
      Finding("unknown key " + Quoted(word) + ": ignored");
    }
  }
}

// A player value that the line leaves empty reads as a default (only where a section is
// open: elsewhere the value is dropped anyway).
void CheckDefaultValue(ConfigKey key, const std::string& value) {
  if (!FindingsCollected() || pendingEntry.name.empty()) return;
  Finding("empty " + KeyText(key) + " reads as " + value);
}

// An empty FILEMASK reads as M, which only counts where a format has M.
void CheckMaskDefault(bool empty) {
  if (!FindingsCollected()) return;
  pendingEntry.maskDefaulted = empty;
  if (empty && !pendingEntry.name.empty() && InSet(formatTable.maskSet, 'M'))
    Finding("empty " + KeyText(keyFilemask) + " reads as M");
}

// Options without a marker gain " %S", unless the cut to the field takes it off again (a
// blank left at the end counts for nothing).
void CheckOptionsMarker(const std::string& value, bool added) {
  if (!FindingsCollected()) return;
  pendingEntry.markerAdded = added;
  if (!added || pendingEntry.name.empty()) return;
  const size_t capacity = PlayerConfig().options.capacity;
  std::string stored = value.substr(0, capacity);
  while (!stored.empty() && stored.back() == ' ') stored.pop_back();
  if (stored == value.substr(0, std::min(value.size() - 3, capacity))) return;
  Finding(KeyText(keyOptions) + " has none of %S, %P, %K: read as " + Quoted(stored));
}

// Before a line is applied: what its key's rule drops or cuts.
void CheckConfigLine(const ConfigKeyRow& row, const std::string& value) {
  if (!FindingsCollected()) return;
  const ConfigKey key = ConfigKey(row.key);
  switch (row.form) {
  case formText: {
    CheckRepeat(key, configKeyLine[key]);
    CheckCut(KeyText(key), value, settings.*row.field.text, configLineNumber);
    break;
  }
  case formSwitch:
    CheckRepeat(key, configKeyLine[key]);
    CheckSwitch(key, value);
    break;
  case formNumber:
  case formChannel:
  case formPort:
  case formDevice: CheckRepeat(key, configKeyLine[key]); break;
  case formPlayerPath: CheckPlayerKey(key, pendingEntry.playerLine); break;
  case formOptions: CheckPlayerKey(key, pendingEntry.optionsLine); break;
  case formFileMask: CheckPlayerKey(key, pendingEntry.maskLine); break;
  case formListFile:
    CheckPlayerKey(key, pendingEntry.listFileLine);
    if (!pendingEntry.name.empty()) CheckSwitch(key, value);
    break;
  case formIgnored: Finding(KeyText(key) + " is not kept: a save leaves it out"); break;
  case formStartPath: // checked where its rule is applied
  case formSection: break;
  }
}

// After a number was applied: what it reads as, against what it says.
void CheckAppliedNumber(const ConfigKeyRow& row, const std::string& value) {
  if (!FindingsCollected()) return;
  const ConfigKey key = ConfigKey(row.key);
  switch (row.form) {
  case formNumber: CheckNumber(key, value, settings.*row.field.number); break;
  case formChannel: CheckNumber(key, value, settings.*row.field.byte); break;
  case formPort:
    if (pendingPort > 0xFFF)
      Finding(KeyText(key) + " " + PortText(pendingPort) + " has four digits: a save keeps " +
              PortText(uint16_t(pendingPort & 0xFFF)));
    break;
  default: break;
  }
}

void CheckPort(const std::string& value, uint16_t port, PortFault fault) {
  if (!FindingsCollected()) return;
  switch (fault) {
  case portLength:
    Finding(KeyText(keyRipperPort) + " " + Quoted(value) +
            (value.empty() ? " is empty" : " is longer than 5 characters") + ": read as " +
            PortText(port));
    break;
  case portNotHex:
    Finding(KeyText(keyRipperPort) + " " + Quoted(value) +
            " is not a hexadecimal number: read as " + PortText(port));
    break;
  case portDecimal: CheckNumber(keyRipperPort, value, port); break;
  }
}

// Any other word than a device's, the written display name "Beeper" among them, leaves the
// device alone; Beeper for the speaker is how a save writes it.
void CheckDeviceWord(const std::string& value, const std::string& word) {
  if (!FindingsCollected() || (word == "BEEPER" && settings.ripperDevice == deviceSpeaker)) return;
  Finding(KeyText(keyRipperDevice) + " " + Quoted(value) + " names no device: the device stays " +
          TrimBlanks(RipperDeviceName(settings.ripperDevice)));
}

void CheckStartPathAgain() {
  if (!FindingsCollected()) return;
  Finding(KeyText(keyStartPath) + " is given again: the value of line " +
          std::to_string(configKeyLine[keyStartPath]) + " stands");
}

void CheckStartPathValue(const std::string& value) {
  if (!FindingsCollected()) return;
  CheckCut(KeyText(keyStartPath), value, settings.startPath, configLineNumber);
  configKeyLine[keyStartPath] = configLineNumber;
}

// The path as the reader tests it, without its trailing backslashes.
void CheckStartPathDirectory(const std::string& path) {
  if (!FindingsCollected()) return;
  if (DriveMapGiven()) {
    CheckStartPathOnDrives(path);
    return;
  }
  if (!FileExists(path + "\\NUL"))
    Finding(KeyText(keyStartPath) + " " + Quoted(settings.startPath.text) +
            " names no directory: the current directory stays");
}

void CheckPathsOfSettings(bool reportStartPath) {
  if (!FindingsCollected()) return;
  configReadPath = nullptr;
  configLineNumber = 0;
  std::string path = settings.startPath.text;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (reportStartPath && !settings.startPath.Empty()) CheckStartPathDirectory(path);
  const std::string here = DosCurrentDirectory();
  if (!settings.startPath.Empty()) {
    NormaliseDirectory(path, true);
    IOResult(); // a start path that cannot be entered leaves the current directory
  }
  CheckSettingsPaths();
  DosRestoreDirectory(here);
}

// A new section, and where its values come from.
void CheckOpenedSection(const std::string& name) {
  if (!FindingsCollected()) return;
  if (name.empty()) Finding("section with an empty name: its lines up to the next section are dropped");
  pendingEntry.sectionLine = configLineNumber;
  pendingEntry.playerLine = pendingEntry.optionsLine = 0;
  pendingEntry.maskLine = pendingEntry.listFileLine = 0;
  pendingEntry.markerAdded = pendingEntry.maskDefaulted = false;
}

// What closing the section into the table cut or dropped.
void CheckClosedSection(const PlayerConfig& entry) {
  if (!FindingsCollected()) return;
  const PendingEntry& p = pendingEntry;
  configPlayerLine[&entry - playerTable.entries] = p.playerLine != 0 ? p.playerLine : p.sectionLine;
  CheckCut("the player name", p.name, entry.name, p.sectionLine);
  // The cut of options is reported against what the line gave, without an added marker.
  CheckCut(KeyText(keyOptions),
           p.markerAdded ? p.options.substr(0, p.options.size() - 3) : p.options, entry.options,
           p.optionsLine);
  CheckCut(KeyText(keyPlayer), p.playerPath, entry.playerPath, p.playerLine);
  std::string dropped;
  for (char c : p.mask)
    if (!InSet(entry.fileMask, uint8_t(UpperAscii(c)))) dropped += c;
  // An empty FILEMASK whose default letter is dropped again reads as written.
  if (!dropped.empty() && !(p.maskDefaulted && p.maskLine != 0))
    Finding(p.maskLine != 0 ? p.maskLine : p.sectionLine,
            KeyText(keyFilemask) + " " + (p.maskLine != 0 ? "letters " : "letter (the default) ") +
                Quoted(dropped) + " not in ZORV.FMT: dropped");
}

// Where the reading stopped: a 51st section, or text after a Ctrl-Z.
void CheckReadingEnd(TextFile& file, bool endInLine) {
  if (!FindingsCollected()) return;
  if (nextSlot > playerSlots)
    Finding("a 51st player section: the table holds 50, so it and the rest of the file are "
            "not read");
  else if (TextBytesRemain(file))
    Finding(endInLine ? configLineNumber : configLineNumber + 1,
            "text after a Ctrl-Z is never read: the file ends at the Ctrl-Z");
}

// The failure the editor shows in its error box.
void ReportReadFailure(const std::string& path, bool found, int status) {
  const std::string name = path.empty() ? "ZORV.CFG" : path;
  if (!found && !configFileNotRegular.empty())
    findingSink(configFileNotRegular, 0, "not a regular file: the editor starts with the defaults",
                findingUnread);
  else if (!found)
    findingSink(name, 0, "not found: the editor starts with the defaults", findingUnread);
  else
    findingSink(name, configLineNumber,
                "not read whole (error " + std::to_string(status) + ", " + DosErrorText(status) +
                    "): the rest is not read",
                findingUnread);
}

// The speaker has a fixed port, whatever the file said.
void CheckSpeakerPort() {
  if (!FindingsCollected()) return;
  if (settings.ripperDevice == deviceSpeaker && pendingPort != speakerPort)
    Finding(configKeyLine[keyRipperPort], KeyText(keyRipperPort) + " " + PortText(pendingPort) +
                                              " is not used with the speaker: read as " +
                                              PortText(speakerPort));
}
