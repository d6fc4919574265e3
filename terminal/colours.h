#pragma once
// How a text-mode attribute byte shows on a terminal: the 16 DOS colours as terminal
// colours, or, on a terminal without colours, as a monochrome adapter shows the attribute.
#include <cstdint>

enum TerminalColours : uint8_t {
  coloursNone,    // no colours (or NO_COLOR): monochrome rendition
  coloursEight,   // eight colours: bright foregrounds as bold
  coloursSixteen, // sixteen or more: bright foregrounds as colours 8-15
};

// A cell's rendition. fg and bg are terminal colour numbers (ANSI order: 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 their bright forms), -1 where
// the terminal's own colours are meant.
struct CellLook {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool hidden = false; // nothing shows: the character is drawn as a blank
};
inline bool operator==(const CellLook& a, const CellLook& b) {
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse &&
         a.underline == b.underline && a.hidden == b.hidden;
}

// Background from bits 4-6, foreground from bits 0-3; bit 7 (blink) is not shown.
CellLook AttributeLook(uint8_t attr, TerminalColours colours);

// The terminal colour number of a DOS colour 0-15 (blue 1 -> 4, red 4 -> 1, ...).
int DosColourToTerminal(int dosColour);

// Which colour mode a terminal gets: the count of colours it has, and whether NO_COLOR
// (a non-empty value) asks for none.
TerminalColours ChooseColours(int terminalColours, int colourPairs, const char* noColor);
// Whether ncurses is to take white on black as its default colours (assume_default_colors):
// where the terminal's colour pairs reach no further than the combinations the colour mode
// uses. The screen goes out through the terminal writer, which sets colours itself; ncurses
// needs only its pair 0, for the notice of a terminal too small.
bool AssumeDefaultColours(TerminalColours colours, int colourPairs);
