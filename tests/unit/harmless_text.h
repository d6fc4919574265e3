#pragma once
// The oracle of the tests and fuzz targets that print for a person: whether a text may go to
// a terminal as it is.
#include <string_view>

// Valid UTF-8 without C0 controls (but LF, and CR before LF where crLfEnds), DEL or C1
// controls.
inline bool HarmlessOnATerminal(std::string_view text, bool crLfEnds = false) {
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n' || (crLfEnds && b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      return false;
    } else if (b < 0x80) {
      ++i;
    } else {
      size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      if (length == 0 || b > 0xF4 || i + length > text.size()) return false;
      for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
      if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false; // C1
      i += length;
    }
  }
  return true;
}
