// The terminal's capabilities as the program uses them: chosen from what it has shown.
#include "terminal/capabilities.h"

RepeatUse ChooseRepeat(const FoundModes& found) {
  // After the glyph at column 1 and its repeats the cursor stands past them all.
  constexpr int movedTo = 1 + 1 + probeRepeats;
  auto moved = [&](int i) {
    return found.positionCount > i && found.positions[i].row == probeRow[i] + 1 &&
           found.positions[i].column == movedTo;
  };
  if (!moved(0)) return repeatNone;
  return moved(1) ? repeatAll : repeatAscii;
}

void UseRepeat(OutputCodes& codes, RepeatUse use) {
  codes.repeat = use == repeatNone ? "" : standardRepeat;
  codes.repeatAfterNonAscii = use == repeatAll;
}

std::string LineDrawingSetUp(const OutputCodes& codes) {
  for (bool lineDrawing : codes.glyphLineDrawing)
    if (lineDrawing) return codes.lineDrawingEnable;
  return "";
}

int RowsNeeded(int screenRows) { return screenRows > 25 ? screenRows : windowRows; }

int RowsShown(int terminalRows, int screenRows) {
  return terminalRows < screenRows ? terminalRows : screenRows;
}
