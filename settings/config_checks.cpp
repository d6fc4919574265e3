// What the ZORV.CFG reader drops, cuts or reads otherwise than a line says, for --check.
// Each check is called by the reader where the rule it reports is applied, and does nothing
// unless a finding sink collects; in a file of its own, so that none of it shapes the
// reader's code.
#include "settings/config_checks.h"

#include <algorithm>

#include "platform/ascii.h"
#include "settings/drive_map.h"
#include "settings/format_file.h"
#include "settings/located_files.h"
#include "settings/reading_findings.h"
#include "tui/text_utils.h"

namespace {

void Finding(const ConfigReading& r, int line, const std::string& message) {
  static const std::string noFile;
  findingSink(r.path ? *r.path : noFile, line, message, findingPlain);
}
void Finding(const ConfigReading& r, const std::string& message) { Finding(r, r.lineNumber, message); }

std::string KeyText(ConfigKey key) { return std::string(KeyRow(key).name); }
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A key given again overwrites the earlier value; earlierLine is where it was given before.
void CheckRepeat(const ConfigReading& r, ConfigKey key, int earlierLine) {
  if (earlierLine != 0)
    Finding(r, KeyText(key) + " is given again (first on line " + std::to_string(earlierLine) +
                   "): this value stands");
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

void CheckNumber(const ConfigReading& r, ConfigKey key, const std::string& value, int64_t stored) {
  int64_t said = 0;
  if (!SaidNumber(value, said))
    Finding(r, KeyText(key) + " " + Quoted(value) + " is not a number: read as " +
            std::to_string(stored));
  else if (said != stored)
    Finding(r, KeyText(key) + " " + Quoted(value) + " reads as " + std::to_string(stored));
}

// A value cut to the capacity of its field.
void CheckCut(const ConfigReading& r, const std::string& what, const std::string& value,
              const BoundedString& field, int line) {
  if (value.size() > field.capacity)
    Finding(r, line, what + " is cut to " + std::to_string(field.capacity) +
                      " characters (the line gives " + std::to_string(value.size()) + ")");
}

// A player key where no section is open never reaches the table; one given twice in a
// section keeps the later value.
void CheckPlayerKey(const ConfigReading& r, ConfigKey key, int earlierLine) {
  if (r.entry.name.empty()) {
    Finding(r, KeyText(key) + (r.entry.sectionLine == 0 ? " before the first section is dropped"
                                                        : " in a section with an empty name is dropped"));
    return;
  }
  CheckRepeat(r, key, earlierLine);
}

void CheckSwitch(const ConfigReading& r, ConfigKey key, const std::string& value) {
  std::string word = UpperCase(value);
  if (word != "TRUE" && word != "FALSE")
    Finding(r, KeyText(key) + " " + Quoted(value) + " reads as FALSE: only TRUE is true");
}

} // namespace

// Whatever stands between the key and its "=" is ignored, and a line without "=" is its own
// value.
void CheckClassifiedLine(const ConfigReading& r, ConfigKey key, const std::string& whole) {
  if (!FindingsCollected()) return;
  size_t equals = whole.find('=');
  if (equals == std::string::npos) {
    Finding(r, KeyText(key) + " without '=': the whole line is its value");
    return;
  }
  std::string word = UpperCase(whole.substr(0, equals));
  while (!word.empty() && word.back() == ' ') word.pop_back();
  if (word != KeyRow(key).name)
    Finding(r, Quoted(whole.substr(0, equals)) + " is read as the key " + KeyText(key));
}

// Blank lines, comments and the section banners of the written layout are meant to be
// skipped; any other line without a key is reported.
void CheckIgnoredLine(const ConfigReading& r, const std::string& whole) {
  if (!FindingsCollected()) return;
  if (whole.empty() || whole[0] == ';' || whole.rfind("--", 0) == 0) return;
  if (whole.find_first_not_of(' ') == std::string::npos) return;
  if (whole[0] == ' ') {
    Finding(r, "a line that begins with a blank matches no key: ignored");
  } else if (whole[0] == '[') {
    Finding(r, "'[' without ']' is not a section line: ignored");
  } else {
    size_t equals = whole.find('=');
    if (equals == std::string::npos) {
      Finding(r, "no known key and no '=': ignored");
    } else {
      std::string word = whole.substr(0, equals);
      while (!word.empty() && word.back() == ' ') word.pop_back();
      Finding(r, "unknown key " + Quoted(word) + ": ignored");
    }
  }
}

// A player value that the line leaves empty reads as a default (only where a section is
// open: elsewhere the value is dropped anyway).
void CheckDefaultValue(const ConfigReading& r, ConfigKey key, const std::string& value) {
  if (!FindingsCollected() || r.entry.name.empty()) return;
  Finding(r, "empty " + KeyText(key) + " reads as " + value);
}

// An empty FILEMASK reads as M, which only counts where a format has M.
void CheckMaskDefault(const ConfigReading& r) {
  if (!FindingsCollected()) return;
  if (r.entry.maskDefaulted && !r.entry.name.empty() && InSet(formatTable.maskSet, 'M'))
    Finding(r, "empty " + KeyText(keyFilemask) + " reads as M");
}

// Options without a marker gain " %S", unless the cut to the field takes it off again (a
// blank left at the end counts for nothing).
void CheckOptionsMarker(const ConfigReading& r, const std::string& value) {
  if (!FindingsCollected() || !r.entry.markerAdded || r.entry.name.empty()) return;
  const size_t capacity = PlayerConfig().options.capacity;
  std::string stored = value.substr(0, capacity);
  while (!stored.empty() && stored.back() == ' ') stored.pop_back();
  if (stored == value.substr(0, std::min(value.size() - 3, capacity))) return;
  Finding(r, KeyText(keyOptions) + " has none of %S, %P, %K: read as " + Quoted(stored));
}

// Before a line is applied: what its key's rule drops or cuts.
void CheckConfigLine(const ConfigReading& r, const ConfigKeyRow& row, const std::string& value) {
  if (!FindingsCollected()) return;
  const ConfigKey key = ConfigKey(row.key);
  switch (row.form) {
  case formText:
    CheckRepeat(r, key, r.keyLine[key]);
    CheckCut(r, KeyText(key), value, settings.*row.field.text, r.lineNumber);
    break;
  case formSwitch:
    CheckRepeat(r, key, r.keyLine[key]);
    CheckSwitch(r, key, value);
    break;
  case formNumber:
  case formChannel:
  case formPort:
  case formDevice: CheckRepeat(r, key, r.keyLine[key]); break;
  case formPlayerPath: CheckPlayerKey(r, key, r.entry.playerLine); break;
  case formOptions: CheckPlayerKey(r, key, r.entry.optionsLine); break;
  case formFileMask: CheckPlayerKey(r, key, r.entry.maskLine); break;
  case formListFile:
    CheckPlayerKey(r, key, r.entry.listFileLine);
    if (!r.entry.name.empty()) CheckSwitch(r, key, value);
    break;
  case formIgnored: Finding(r, KeyText(key) + " is not kept: a save leaves it out"); break;
  case formStartPath: // checked where its rule is applied
  case formSection: break;
  }
}

// After a number was applied: what it reads as, against what it says.
void CheckAppliedNumber(const ConfigReading& r, const ConfigKeyRow& row, const std::string& value) {
  if (!FindingsCollected()) return;
  const ConfigKey key = ConfigKey(row.key);
  switch (row.form) {
  case formNumber: CheckNumber(r, key, value, settings.*row.field.number); break;
  case formChannel: CheckNumber(r, key, value, settings.*row.field.byte); break;
  case formPort:
    if (r.port > 0xFFF)
      Finding(r, KeyText(key) + " " + PortText(r.port) + " has four digits: a save keeps " +
                     PortText(uint16_t(r.port & 0xFFF)));
    break;
  default: break;
  }
}

void CheckPort(const ConfigReading& r, const std::string& value, uint16_t port, PortFault fault) {
  if (!FindingsCollected()) return;
  switch (fault) {
  case portLength:
    Finding(r, KeyText(keyRipperPort) + " " + Quoted(value) +
            (value.empty() ? " is empty" : " is longer than 5 characters") + ": read as " +
            PortText(port));
    break;
  case portNotHex:
    Finding(r, KeyText(keyRipperPort) + " " + Quoted(value) +
            " is not a hexadecimal number: read as " + PortText(port));
    break;
  case portDecimal: CheckNumber(r, keyRipperPort, value, port); break;
  }
}

// Any other word than a device's, the written display name "Beeper" among them, leaves the
// device alone; Beeper for the speaker is how a save writes it.
void CheckDeviceWord(const ConfigReading& r, const std::string& value, const std::string& word) {
  if (!FindingsCollected() || (word == "BEEPER" && settings.ripperDevice == deviceSpeaker)) return;
  Finding(r, KeyText(keyRipperDevice) + " " + Quoted(value) + " names no device: the device stays " +
          TrimBlanks(RipperDeviceName(settings.ripperDevice)));
}

void CheckStartPathAgain(const ConfigReading& r) {
  if (!FindingsCollected()) return;
  Finding(r, KeyText(keyStartPath) + " is given again: the value of line " +
                 std::to_string(r.keyLine[keyStartPath]) + " stands");
}

void CheckStartPathValue(const ConfigReading& r, const std::string& value) {
  if (!FindingsCollected()) return;
  CheckCut(r, KeyText(keyStartPath), value, settings.startPath, r.lineNumber);
}

// The path as the reader tests it, without its trailing backslashes.
void CheckStartPathDirectory(const ConfigReading& r, const std::string& path) {
  if (!FindingsCollected()) return;
  if (DriveMapGiven()) {
    CheckStartPathOnDrives(r, path);
    return;
  }
  if (!FileExists(path + "\\NUL"))
    Finding(r, KeyText(keyStartPath) + " " + Quoted(settings.startPath.text) +
            " names no directory: the current directory stays");
}

void CheckPathsOfSettings(bool reportStartPath) {
  if (!FindingsCollected()) return;
  const ConfigReading noFile; // the paths as a change left them, of no file and no line
  std::string path = settings.startPath.text;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (reportStartPath && !settings.startPath.Empty()) CheckStartPathDirectory(noFile, path);
  const std::string here = DosCurrentDirectory();
  if (!settings.startPath.Empty()) {
    NormaliseDirectory(path, true);
    IOResult(); // a start path that cannot be entered leaves the current directory
  }
  CheckSettingsPaths(noFile);
  DosRestoreDirectory(here);
}

// A new section, and where its values come from.
void CheckOpenedSection(const ConfigReading& r, const std::string& name) {
  if (!FindingsCollected()) return;
  if (name.empty()) Finding(r, "section with an empty name: its lines up to the next section are dropped");
}

// What closing the section into the table cut or dropped.
void CheckClosedSection(const ConfigReading& r, const PlayerConfig& entry) {
  if (!FindingsCollected()) return;
  const PendingEntry& p = r.entry;
  CheckCut(r, "the player name", p.name, entry.name, p.sectionLine);
  // The cut of options is reported against what the line gave, without an added marker.
  CheckCut(r, KeyText(keyOptions),
           p.markerAdded ? p.options.substr(0, p.options.size() - 3) : p.options, entry.options,
           p.optionsLine);
  CheckCut(r, KeyText(keyPlayer), p.playerPath, entry.playerPath, p.playerLine);
  std::string dropped;
  for (char c : p.mask)
    if (!InSet(entry.fileMask, uint8_t(UpperAscii(c)))) dropped += c;
  // An empty FILEMASK whose default letter is dropped again reads as written.
  if (!dropped.empty() && !(p.maskDefaulted && p.maskLine != 0))
    Finding(r, p.maskLine != 0 ? p.maskLine : p.sectionLine,
            KeyText(keyFilemask) + " " + (p.maskLine != 0 ? "letters " : "letter (the default) ") +
                Quoted(dropped) + " not in ZORV.FMT: dropped");
}

// Where the reading stopped: a 51st section, or text after a Ctrl-Z.
void CheckReadingEnd(const ConfigReading& r, TextFile& file, bool endInLine) {
  if (!FindingsCollected()) return;
  if (r.nextSlot > playerSlots)
    Finding(r, "a 51st player section: the table holds 50, so it and the rest of the file are "
            "not read");
  else if (TextBytesRemain(file))
    Finding(r, endInLine ? r.lineNumber : r.lineNumber + 1,
            "text after a Ctrl-Z is never read: the file ends at the Ctrl-Z");
}

// The failure the editor shows in its error box.
void ReportReadFailure(const ConfigReading& r, const std::string& path, bool found, int status) {
  const std::string name = path.empty() ? "ZORV.CFG" : path;
  if (!found && !configFileNotRegular.empty())
    findingSink(configFileNotRegular, 0, "not a regular file: the editor starts with the defaults",
                findingUnread);
  else if (!found)
    findingSink(name, 0, "not found: the editor starts with the defaults", findingUnread);
  else
    findingSink(name, r.lineNumber,
                "not read whole (error " + std::to_string(status) + ", " + DosErrorText(status) +
                    "): the rest is not read",
                findingUnread);
}

// The speaker has a fixed port, whatever the file said.
void CheckSpeakerPort(const ConfigReading& r) {
  if (!FindingsCollected()) return;
  if (settings.ripperDevice == deviceSpeaker && r.port != speakerPort)
    Finding(r, r.keyLine[keyRipperPort], KeyText(keyRipperPort) + " " + PortText(r.port) +
                                             " is not used with the speaker: read as " +
                                             PortText(speakerPort));
}
