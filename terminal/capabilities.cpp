// The terminal's capabilities as the program uses them: chosen from what it has shown.
#include "terminal/capabilities.h"

#include <cstring>

#include "platform/pc.h"

RepeatUse ChooseRepeat(const FoundModes& found, int setsOwed) {
  if (setsOwed > 1) return repeatNone;
  // After the glyph at column 1 and its repeats the cursor stands past them all.
  constexpr int movedTo = 1 + 1 + probeRepeats;
  auto moved = [&](int i) {
    return found.positionCount > i && found.positions[i].row == probeRow[i] + 1 &&
           found.positions[i].column == movedTo;
  };
  if (!moved(0)) return repeatNone;
  return moved(1) ? repeatAll : repeatAscii;
}

std::string LineDrawingSetUp(const OutputCodes& codes) {
  for (bool lineDrawing : codes.glyphLineDrawing)
    if (lineDrawing) return codes.lineDrawingEnable;
  return "";
}

bool KeyboardModesFor(const char* term) { return !(term && std::strncmp(term, "linux", 5) == 0); }

bool Utf8For(const char* codeset) { return codeset && std::strcmp(codeset, "UTF-8") == 0; }

int CursorKindOf(uint8_t start, uint8_t end, bool monochrome) {
  end &= 0x1F;
  if ((start & 0x20) || (start & 0x1F) > end) return 0;
  int cellHeight = monochrome ? 14 : 8;
  return (end - (start & 0x1F) + 1) * 2 >= cellHeight ? 2 : 1;
}

CursorShown CursorShownFor(int kind, bool cursorStyle) {
  if (kind == 0 || !cursorStyle) return {kind, 0};
  return {1, kind == 2 ? 1 : 3};
}

std::string LeaveScreenBytes(const std::string& rmcup, const std::string& clear,
                             const std::string& toLastRow) {
  return rmcup.empty() ? clear : toLastRow + "\r\n" + rmcup;
}

int RowsNeeded(int screenRows) { return screenRows > 25 ? screenRows : windowRows; }

int RowsShown(int terminalRows, int screenRows) {
  return terminalRows < screenRows ? terminalRows : screenRows;
}

bool TooSmall(int columns, int rows, int screenRows) {
  return columns < screenColumns || rows < RowsNeeded(screenRows);
}
