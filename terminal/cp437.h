#pragma once
// Code page 437 on a terminal: each screen character as the Unicode character it stands for,
// or, where the locale is not UTF-8, as plain ASCII or a glyph of the terminal's
// line-drawing set; and typed Unicode characters back to code page 437.
#include <cstdint>
#include <string>

// The Unicode character of a code page 437 code; codes 0-31 and 127 are the screen glyphs
// (smileys, card suits, arrows, the house), 0 and 255 show as blanks.
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 code of a typed character, or -1 when code page 437 has none. Only
// printable codes are given (32-126 and 128-255): a typed smiley is not Ctrl-A.
int UnicodeToCp437(char32_t ch);

// How a code shows where only ASCII and the line-drawing set are to be had: lineDrawing
// tells that glyph is the line-drawing set's letter (as in terminfo's acsc: 'q' a
// horizontal line, 'l' an upper-left corner, 'a' a checker board, '0' a solid block, ...),
// otherwise glyph is the ASCII character itself ('?' for what cannot be shown).
struct AsciiGlyph {
  char glyph = '?';
  bool lineDrawing = false;
};
AsciiGlyph Cp437ToAscii(uint8_t code);

// The plain ASCII stand-in of a glyph where the terminal has no line-drawing set either:
// '-' and '|' for lines, '+' for corners and crossings, '#' for blocks and shades.
char PlainAscii(const AsciiGlyph& glyph);

// Appends the UTF-8 bytes of a character of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char32_t ch);
