// Attribute bytes as terminal renditions.
#include "terminal/colours.h"

int DosColourToTerminal(int dosColour) {
  // DOS: black, blue, green, cyan, red, magenta, brown, light grey; terminals order the
  // red and blue bits the other way round.
  static constexpr int swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return swapped[dosColour & 7] + (dosColour & 8);
}

CellLook AttributeLook(uint8_t attr, TerminalColours colours) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellLook look;
  if (colours == coloursNone) {
    // A monochrome adapter: black on black shows nothing, black on light grey is reverse
    // video, blue foreground is underlined, everything else is normal; bit 3 is intensity.
    int fgBase = fg & 7;
    look.bold = (fg & 8) != 0;
    if (fgBase == 0 && bg == 0) {
      look.hidden = true;
      look.bold = false;
    } else if (fgBase == 0 && bg == 7) {
      look.reverse = true;
    } else if (fgBase == 1 && bg == 0) {
      look.underline = true;
    }
    return look;
  }
  look.bg = DosColourToTerminal(bg);
  if (colours == coloursSixteen) {
    look.fg = DosColourToTerminal(fg);
  } else {
    look.fg = DosColourToTerminal(fg & 7);
    look.bold = (fg & 8) != 0;
  }
  return look;
}

TerminalColours ChooseColours(int terminalColours, int colourPairs, const char* noColor) {
  if (noColor && *noColor) return coloursNone;
  if (terminalColours >= 16 && colourPairs >= 128) return coloursSixteen;
  if (terminalColours >= 8 && colourPairs >= 64) return coloursEight;
  return coloursNone;
}

bool AssumeDefaultColours(TerminalColours colours, int colourPairs) {
  if (colours == coloursNone) return false;
  const int foregrounds = colours == coloursSixteen ? 16 : 8;
  return colourPairs <= 8 * foregrounds;
}
