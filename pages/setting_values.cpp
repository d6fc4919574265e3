// Values from a script, taken by the rules of the field editors of the pages: a path as the
// path field takes typed keys, free text as the free-text field, TRUE or FALSE as a switch,
// digits as the number fields, a device the Ripper Setup page offers, the letters of
// ZORV.FMT as the file-mask field. Each value is then stored as the reader would read it
// back from the saved file.
#include "pages/setting_values.h"

#include <algorithm>

#include "pages/field_editors.h"
#include "pages/pages.h"
#include "settings/config_reader.h"
#include "settings/format_file.h"
#include "settings/setting_names.h"
#include "tui/text_utils.h"

namespace {

// The number fields of the pages take three digits.
constexpr uint32_t numberFieldLargest = 999;
// Of a port, up to three digits, read as hexadecimal digits. The Ripper Setup page's field
// takes a fourth and reads the first two as one hexadecimal digit of their value ("1234" as
// C34h); that is not taken here.
constexpr size_t portDigits = 3;

bool Refused(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

bool TooLong(std::string& why, size_t length, size_t capacity) {
  return Refused(why, std::to_string(length) + " characters: the field holds " +
                          std::to_string(capacity));
}

// Bytes that no field takes: C0 controls and DEL. The other bytes are the file's own
// characters (code page 437), taken as they are.
bool IsControlByte(char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; }

// The value that a line of this key with this value reads back as, before the cut to its
// field (blanks at the ends trimmed, the defaults of an empty PLAYER or FILEMASK, the marker
// of options).
std::string AsReadBack(const ConfigKeyRow& row, std::string_view value) {
  std::string line = std::string(row.name) + "=" + std::string(value);
  ClassifyConfigLine(line);
  return line;
}

// A start path is read back without its trailing backslashes ("\" alone stays).
std::string StartPathAsRead(const std::string& value) {
  std::string path = value;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path.empty() && !value.empty() ? "\\" : path;
}

bool TakePath(BoundedString& field, const ConfigKeyRow& row, std::string_view text, std::string& why) {
  const std::string value = UpperCase(text);
  const CharSet accepted = PathCharacters();
  for (char c : value)
    if (!InSet(accepted, uint8_t(c)))
      return Refused(why, "a path field takes letters, digits, '.', ':' and '\\' only, not '" +
                              std::string(1, c) + "'");
  if (value.size() > field.capacity) return TooLong(why, value.size(), field.capacity);
  field = row.form == formStartPath ? StartPathAsRead(value) : AsReadBack(row, value);
  return true;
}

bool TakeSwitch(bool& field, std::string_view text, std::string& why) {
  const std::string word = UpperCase(text);
  if (word != "TRUE" && word != "FALSE") return Refused(why, "a switch is TRUE or FALSE");
  field = word == "TRUE";
  return true;
}

// Digits only, as the number fields take them; false when there are none or another
// character. value is capped above any field's range.
bool Digits(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = std::min<uint32_t>(value * 10 + uint32_t(c - '0'), 1u << 20);
  }
  return true;
}

bool TakeNumber(const ConfigKeyRow& row, std::string_view text, std::string& why) {
  const bool byte = row.form == formChannel;
  const uint32_t largest = std::min<uint32_t>(numberFieldLargest, byte ? 0xFF : 0xFFFF);
  uint32_t value = 0;
  if (!Digits(text, value)) return Refused(why, "not a number: the field takes the digits 0-9");
  if (value > largest) return Refused(why, "out of range: 0 to " + std::to_string(largest));
  if (byte)
    settings.*row.field.byte = uint8_t(value);
  else
    settings.*row.field.number = uint16_t(value);
  return true;
}

// Three digits, read as the hexadecimal digits of the port ("220" is 220h), with or
// without the "$" of the file's form.
bool TakePort(const ConfigKeyRow& row, std::string_view text, std::string& why) {
  std::string_view digits = !text.empty() && text[0] == '$' ? text.substr(1) : text;
  uint32_t ignored = 0;
  if (!Digits(digits, ignored) || digits.size() > portDigits)
    return Refused(why, "a port is up to three digits 0-9, read as hexadecimal digits as the "
                        "Ripper Setup page reads them (220 or $220 for 220h); the page also takes a "
                        "fourth, reading the first two as one (1234 as C34h): that is not taken here");
  uint16_t port = 0;
  for (char c : digits) port = uint16_t(port * 16 + (c - '0'));
  settings.*row.field.number = port;
  return true;
}

// A device by the name the page shows or the word the file gives, in any letter case.
bool NamesDevice(const std::string& word, uint8_t device) {
  return word == UpperCase(TrimBlanks(RipperDeviceName(device))) || word == RipperDeviceWord(device);
}

bool TakeDevice(const ConfigKeyRow& row, std::string_view text, std::string& why) {
  const std::string word = UpperCase(text);
  std::string offered;
  for (const DeviceLetter& d : deviceLetters) {
    if (NamesDevice(word, d.device)) {
      settings.*row.field.byte = d.device;
      return true;
    }
    offered += (offered.empty() ? "" : ", ") + TrimBlanks(RipperDeviceName(d.device));
  }
  for (uint8_t device = deviceSpeaker; device <= deviceGus; ++device)
    if (NamesDevice(word, device))
      return Refused(why, "the Ripper Setup page does not offer " + TrimBlanks(RipperDeviceName(device)));
  return Refused(why, "no device of the Ripper Setup page: " + offered);
}

// Free text, case kept; read back without blanks at its ends and with " %S" where it has
// none of %S, %P, %K, which must still fit.
bool TakeOptions(const ConfigKeyRow& row, PlayerConfig& entry, std::string_view text, std::string& why) {
  const size_t capacity = entry.options.capacity;
  if (text.size() > capacity) return TooLong(why, text.size(), capacity);
  std::string value = AsReadBack(row, text);
  if (value.size() > capacity)
    return Refused(why, "it has none of %S, %P, %K, and with the ' %S' that the editor then "
                        "adds it is longer than the field's " + std::to_string(capacity) + " characters");
  entry.options = value;
  return true;
}

// The letters of ZORV.FMT, as the file-mask field takes them (upper-cased); the set holds
// exactly the letters given (none: M, as an empty FILEMASK reads).
bool TakeMask(const ConfigKeyRow& row, PlayerConfig& entry, std::string_view text, std::string& why) {
  const std::string letters = UpperCase(text);
  std::string unknown;
  for (char c : letters)
    if (!InSet(formatTable.maskSet, uint8_t(c)) && unknown.find(c) == std::string::npos) unknown += c;
  if (!unknown.empty()) return Refused(why, "letters '" + unknown + "' are not in ZORV.FMT");
  CharSet mask;
  for (char c : AsReadBack(row, letters)) Include(mask, uint8_t(c));
  // A blank among the letters (ZORV.FMT's letter of a format without MASK) stands at the
  // start of the written letters, and the reader trims it away.
  if (AsReadBack(row, MaskText(mask)) != MaskText(mask))
    return Refused(why, "a blank letter does not read back: the editor trims it off");
  entry.fileMask = mask;
  return true;
}

} // namespace

bool TakeSettingValue(const ConfigKeyRow& row, PlayerConfig* entry, std::string_view text,
                      std::string& why) {
  if (text == SettingValueText(row, entry)) return true;
  if (std::any_of(text.begin(), text.end(), IsControlByte)) return Refused(why, "no field takes a control byte");
  switch (row.form) {
  case formText:
  case formStartPath: return TakePath(settings.*row.field.text, row, text, why);
  case formPlayerPath: return TakePath(entry->playerPath, row, text, why);
  case formSwitch: return TakeSwitch(settings.*row.field.flag, text, why);
  case formListFile: return TakeSwitch(entry->listFile, text, why);
  case formNumber:
  case formChannel: return TakeNumber(row, text, why);
  case formPort: return TakePort(row, text, why);
  case formDevice: return TakeDevice(row, text, why);
  case formOptions: return TakeOptions(row, *entry, text, why);
  case formFileMask: return TakeMask(row, *entry, text, why);
  case formSection:
  case formIgnored: break;
  }
  return Refused(why, "it has no value of its own");
}

int AddPlayerEntry(std::string_view name, std::string& why) {
  const size_t capacity = playerTable.entries[1].name.capacity;
  bool taken = false;
  if (playerTable.count >= playerSlots)
    Refused(why, "the table holds " + std::to_string(playerSlots) + " player entries");
  else if (name.empty())
    Refused(why, "a player entry needs a name");
  else if (std::any_of(name.begin(), name.end(), IsControlByte))
    Refused(why, "no field takes a control byte");
  else if (name.find(']') != std::string_view::npos)
    Refused(why, "a name with ']' does not read back: the section line ends at it");
  else if (name.size() > capacity)
    TooLong(why, name.size(), capacity);
  else
    taken = true;
  if (!taken) return 0;
  const int k = ++playerTable.count;
  EntryOfEmptySection(playerTable.entries[k], std::string(name));
  return k;
}

void RemovePlayerEntry(int k) {
  for (int i = k; i < playerTable.count; ++i) playerTable.entries[i] = playerTable.entries[i + 1];
  ClearPlayer(playerTable.entries[playerTable.count]);
  --playerTable.count;
}
