#pragma once
// A set of byte values 0-255 held as 32 bytes: value v is bit v mod 8 of byte v div 8.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

struct CharSet {
  std::array<uint8_t, 32> bits{};
};

inline bool InSet(const CharSet& set, uint8_t v) { return (set.bits[v >> 3] >> (v & 7)) & 1; }
inline void Include(CharSet& set, uint8_t v) { set.bits[v >> 3] |= uint8_t(1u << (v & 7)); }
inline bool operator==(const CharSet& a, const CharSet& b) { return a.bits == b.bits; }

// The set of the given codes.
inline CharSet SetOf(std::initializer_list<uint8_t> codes) {
  CharSet s;
  for (uint8_t c : codes) Include(s, c);
  return s;
}
// The set of the characters of a text.
inline CharSet SetOfText(std::string_view text) {
  CharSet s;
  for (char c : text) Include(s, uint8_t(c));
  return s;
}
// The set of the codes lo..hi.
inline CharSet SetRange(uint8_t lo, uint8_t hi) {
  CharSet s;
  for (int c = lo; c <= hi; ++c) Include(s, uint8_t(c));
  return s;
}
inline CharSet SetUnion(const CharSet& a, const CharSet& b) {
  CharSet s;
  for (int i = 0; i < 32; ++i) s.bits[i] = a.bits[i] | b.bits[i];
  return s;
}
inline CharSet AllCodes() { return SetRange(0, 255); }
