#pragma once
// The console layer: a text console over the BIOS video services, as the system expects of
// it (current colour, console window, cursor, text mode, console line output, Ctrl-Break).
#include <cstdint>
#include <string_view>

struct ConsoleRect {
  uint8_t left = 1, top = 1, right = 80, bottom = 25; // 1-based, inclusive
};

extern uint8_t currentAttr;       // colour used by WriteAt and by console output
extern uint8_t startAttr;         // attribute found under the cursor at start, bit 7 cleared
extern ConsoleRect consoleWindow; // active rectangle; cursor placement is relative to it
extern bool snowCheck;            // stores wait for retrace (never true on a host terminal)
extern uint16_t consoleVideoMode; // BIOS mode in the low byte, 01h high byte above 25 rows
extern bool ctrlBreakEnabled;     // console layer's Ctrl-Break handling
extern bool dosBreakChecking;     // the operating system's own break checking

// Start of program: reads the mode (sets mode 3 unless it is 7 or 0..3), the start
// attribute, the snow flag and the row count, and makes the whole screen the window.
void ConsoleInit();

uint16_t CurrentVideoMode();
void SetTextMode(uint16_t mode); // high byte 01h loads the 8x8 font (43/50 rows)
void SetConsoleWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void ClearConsoleWindow();
void MoveCursor(uint8_t column, uint8_t row); // relative to consoleWindow
uint8_t CursorColumn();                       // relative to consoleWindow
uint8_t CursorRow();
void ConsoleWriteLine(std::string_view text);
void SetCtrlBreak(bool on);
void SetDosBreakChecking(bool on);

// Number of console lines written since the last text mode set; hosts ask for it through
// ConsoleLinesSinceModeSet (platform/host.h).
extern int consoleLinesSinceModeSet;
