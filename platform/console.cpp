// The console layer over the BIOS video services.
#include "platform/console.h"

#include "platform/host.h"
#include "platform/pc.h"

uint8_t currentAttr = 0x07;
uint8_t startAttr = 0x07;
ConsoleRect consoleWindow;
bool snowCheck = false;
uint16_t consoleVideoMode = 3;
bool ctrlBreakEnabled = true;
bool dosBreakChecking = true;
int consoleLinesSinceModeSet = 0;

static uint8_t ScreenRowsNow() {
  uint8_t reported = BiosRowCountReported();
  return reported ? uint8_t(reported + 1) : 25;
}

// Reads the mode and row count back from the BIOS, as after every mode set.
static void ReadModeFromBios() {
  consoleVideoMode = video.mode;
  if (ScreenRowsNow() > 25) consoleVideoMode |= 0x100;
  snowCheck = BiosRowCountReported() == 0 && video.mode <= 3;
  consoleWindow = ConsoleRect{1, 1, video.columns, ScreenRowsNow()};
}

void ConsoleInit() {
  if (video.mode != 7 && video.mode > 3) BiosSetMode(3);
  uint32_t offset = (uint32_t(video.cursorRow) * screenColumns + video.cursorColumn) * 2 + 1;
  startAttr = PeekScreen(offset) & 0x7F;
  currentAttr = startAttr;
  ReadModeFromBios();
  consoleLinesSinceModeSet = 0;
}

uint16_t CurrentVideoMode() { return consoleVideoMode; }

void SetTextMode(uint16_t mode) {
  BiosSetMode(uint8_t(mode & 0xFF));
  if (mode & 0x100) {
    // The 8x8 font gives 50 rows on a VGA (43 on an EGA).
    video.eightByEightFont = true;
    video.rows = 50;
    for (int i = 0; i < int(video.rows) * screenColumns; ++i) {
      screenMemory[i * 2] = ' ';
      screenMemory[i * 2 + 1] = 0x07;
    }
  }
  currentAttr = startAttr;
  ReadModeFromBios();
  consoleLinesSinceModeSet = 0;
}

void SetConsoleWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  if (!(1 <= left && left <= right && right <= video.columns && 1 <= top && top <= bottom &&
        bottom <= ScreenRowsNow()))
    return;
  consoleWindow = ConsoleRect{left, top, right, bottom};
  BiosSetCursorPosition(uint8_t(left - 1), uint8_t(top - 1));
}

void ClearConsoleWindow() {
  BiosScrollUp(0, currentAttr, uint8_t(consoleWindow.left - 1), uint8_t(consoleWindow.top - 1),
               uint8_t(consoleWindow.right - 1), uint8_t(consoleWindow.bottom - 1));
  BiosSetCursorPosition(uint8_t(consoleWindow.left - 1), uint8_t(consoleWindow.top - 1));
}

void MoveCursor(uint8_t column, uint8_t row) {
  int x = consoleWindow.left - 1 + column - 1;
  int y = consoleWindow.top - 1 + row - 1;
  if (column < 1 || row < 1 || x > consoleWindow.right - 1 || y > consoleWindow.bottom - 1) return;
  BiosSetCursorPosition(uint8_t(x), uint8_t(y));
}

uint8_t CursorColumn() { return uint8_t(video.cursorColumn - (consoleWindow.left - 1) + 1); }
uint8_t CursorRow() { return uint8_t(video.cursorRow - (consoleWindow.top - 1) + 1); }

// Moves the cursor to column 1 of the next row, scrolling the window at its bottom.
static void NewLine() {
  int row = video.cursorRow + 1;
  if (row > consoleWindow.bottom - 1) {
    BiosScrollUp(1, currentAttr, uint8_t(consoleWindow.left - 1), uint8_t(consoleWindow.top - 1),
                 uint8_t(consoleWindow.right - 1), uint8_t(consoleWindow.bottom - 1));
    row = consoleWindow.bottom - 1;
  }
  BiosSetCursorPosition(uint8_t(consoleWindow.left - 1), uint8_t(row));
}

void ConsoleWriteLine(std::string_view text) {
  for (char c : text) {
    uint32_t offset = (uint32_t(video.cursorRow) * screenColumns + video.cursorColumn) * 2;
    PokeScreen(offset, uint8_t(c));
    PokeScreen(offset + 1, currentAttr);
    if (video.cursorColumn + 1 > consoleWindow.right - 1)
      NewLine();
    else
      BiosSetCursorPosition(uint8_t(video.cursorColumn + 1), video.cursorRow);
  }
  NewLine();
  ++consoleLinesSinceModeSet;
}

int ConsoleLinesSinceModeSet() { return consoleLinesSinceModeSet; }

void SetCtrlBreak(bool on) { ctrlBreakEnabled = on; }
void SetDosBreakChecking(bool on) { dosBreakChecking = on; }
