#pragma once
// A text with a declared capacity (at most 255): every assignment cuts the text to the
// capacity of its destination, as the settings and the editors expect.
#include <cstdint>
#include <string>
#include <string_view>

struct BoundedString {
  uint8_t capacity = 255;
  std::string text;

  BoundedString() = default;
  explicit BoundedString(uint8_t cap) : capacity(cap) {}
  BoundedString(uint8_t cap, std::string_view s) : capacity(cap) { Assign(s); }
  BoundedString(const BoundedString&) = default;
  // Assignment keeps the destination's capacity.
  BoundedString& operator=(const BoundedString& other) {
    Assign(other.text);
    return *this;
  }
  BoundedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  void Assign(std::string_view s) { text.assign(s.substr(0, capacity)); }
  size_t Length() const { return text.size(); }
  bool Empty() const { return text.empty(); }
};

inline bool operator==(const BoundedString& a, std::string_view b) { return a.text == b; }
