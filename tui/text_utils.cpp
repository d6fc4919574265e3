// Text operations shared by the file readers, the writer and the pages. None keeps state;
// only NormaliseDirectory touches the process (the current directory).
#include "tui/text_utils.h"

#include "platform/ascii.h"
#include "platform/dos.h"

namespace {

constexpr char blank = ' ';

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

} // namespace

// ASCII only, as DOS compares names.
std::string UpperCase(std::string_view text) { return UpperCaseAscii(text); }

bool FileExists(std::string_view path) {
  return DosFindFirstFile(path);
}

std::string NormaliseDirectory(std::string_view directory, bool enter) {
  std::string t(directory);
  while (!t.empty() && t.back() == '\\') t.pop_back();
  if (enter && FileExists(t + "\\NUL")) {
    if (t.empty()) t.push_back('\\');
    // A failed change stays in the pending status for the caller's next check.
    DosChangeDirectory(t);
  }
  return t;
}

std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && text.back() == blank) text.remove_suffix(1);
  while (!text.empty() && text.front() == blank) text.remove_prefix(1);
  return std::string(text);
}

bool IsTrueText(std::string_view text) {
  return UpperCase(text) == "TRUE";
}

std::string HexWord(uint16_t value) {
  std::string result(4, '0');
  for (int i = 3; i >= 0; --i) {
    result[i] = HexDigits[value & 0x0F];
    value = static_cast<uint16_t>(value >> 4);
  }
  return result;
}

std::string IntToText(int32_t value) {
  return std::to_string(value);
}

int16_t TextToInt(std::string_view text) {
  constexpr int16_t invalid = -1;
  size_t i = 0;
  while (i < text.size() && text[i] == blank) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return invalid;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0 || (magnitude >> 28) != 0) return invalid;
      magnitude = magnitude << 4 | static_cast<uint32_t>(digit);
    }
  } else {
    if (i == text.size()) return invalid;
    // The magnitude may reach 2^31 only for a negative number.
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return invalid;
      uint64_t next = uint64_t{magnitude} * 10 + static_cast<uint32_t>(c - '0');
      if (next > limit) return invalid;
      magnitude = static_cast<uint32_t>(next);
    }
  }
  uint32_t value = negative ? 0u - magnitude : magnitude;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

bool StartsWithKey(std::string_view key, std::string_view line) {
  if (key.empty() || key.size() > line.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (UpperAscii(key[i]) != UpperAscii(line[i])) return false;
  }
  return true;
}

std::string ValueAfterEquals(std::string_view line) {
  // Positions count from 1 here, as the rule for the value is stated that way.
  const size_t n = line.size();
  size_t equals = line.find('=');
  size_t p = equals == std::string_view::npos ? 0 : equals + 1;
  size_t i = p + 1;
  // The last character is never skipped: "KEY= " gives one blank.
  while (i < n && line[i - 1] == blank) ++i;
  if (i > n) return std::string();
  return std::string(line.substr(i - 1));
}
