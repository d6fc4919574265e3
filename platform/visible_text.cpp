// Escaping of control bytes in text meant for a person.
#include "platform/visible_text.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

void AppendControl(std::string& out, unsigned char byte) {
  switch (byte) {
  case 0x07: out += "\\a"; return;
  case 0x08: out += "\\b"; return;
  case 0x09: out += "\\t"; return;
  case 0x0A: out += "\\n"; return;
  case 0x0B: out += "\\v"; return;
  case 0x0C: out += "\\f"; return;
  case 0x0D: out += "\\r"; return;
  case 0x1B: out += "\\e"; return;
  default: AppendHex(out, byte);
  }
}

// Length of the well-formed UTF-8 sequence at the start of s (1-4), or 0 when it is not one.
size_t Utf8Length(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char first = byte(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (first >= 0xC2 && first <= 0xDF) length = 2;
  else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;     // no overlong forms
    if (first == 0xED) high = 0x9F;    // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;    // nothing above U+10FFFF
  } else return 0;
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

} // namespace

std::string VisibleText(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendControl(out, byte);
      ++i;
    } else if (byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (!utf8) {
      AppendHex(out, byte);
      ++i;
    } else {
      size_t length = Utf8Length(bytes.substr(i));
      // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
      bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
      if (length == 0 || c1) {
        size_t count = c1 ? 2 : 1;
        for (size_t k = 0; k < count; ++k) AppendHex(out, static_cast<unsigned char>(bytes[i + k]));
        i += count;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
    }
  }
  return out;
}

bool LocaleIsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = std::getenv(name);
    if (value != nullptr && *value != '\0') break;
    value = nullptr;
  }
  if (value == nullptr) return false;
  const std::string upper = UpperCaseAscii(value);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

std::string VisibleText(std::string_view bytes) {
  static const bool utf8 = LocaleIsUtf8();
  return VisibleText(bytes, utf8);
}

std::string Quoted(std::string_view text) {
  constexpr size_t shownBytes = 100;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) where a literal is put before a
  // temporary string.
  std::string quoted(1, '\'');
  quoted.append(text.substr(0, shownBytes));
  if (text.size() > shownBytes) quoted += "...";
  quoted += '\'';
  return quoted;
}
