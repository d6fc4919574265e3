#pragma once
// The emulated PC that the system runs on: text screen memory, the BIOS video state, the BIOS
// keyboard buffer and the mouse driver's counters. The system reaches them through the BIOS-
// and driver-level procedures below; hosts read and feed them.
#include <cstdint>

// Screen memory: 80 columns of two-byte cells (character in code page 437, then attribute),
// room for 50 rows. Offsets past the end are ignored on store and read as 0.
constexpr int screenColumns = 80;
constexpr int screenMaxRows = 50;
constexpr uint32_t screenMemoryBytes = screenColumns * screenMaxRows * 2;
extern uint8_t screenMemory[screenMemoryBytes];
void PokeScreen(uint32_t offset, uint8_t value);
uint8_t PeekScreen(uint32_t offset);
// Number of stores that fell outside screen memory since the PC was reset (never expected).
extern uint32_t screenStoresClipped;

// BIOS video state (interrupt 10h and the BIOS data area).
struct BiosVideoState {
  uint8_t mode = 3;              // current BIOS mode number (0040:0049)
  uint8_t columns = 80;          // 0040:004A
  uint8_t rows = 25;             // text rows of the current mode
  bool eightByEightFont = false; // 43/50-row font loaded
  bool egaOrBetter = true;       // video service 11h/30h reports a row count
  uint8_t cursorColumn = 0;      // 0-based, page 0
  uint8_t cursorRow = 0;
  uint8_t cursorStart = 6;       // cursor shape scan lines; start bit 5 hides the cursor
  uint8_t cursorEnd = 7;
  bool colourDisplay = true;     // the display can show colours (mode 7 otherwise)
  // Rows of the mode the display shows, from the top: a terminal may have fewer than the
  // mode (the host sets it; a mode set leaves it).
  uint8_t displayRows = 25;
};
extern BiosVideoState video;

void BiosSetMode(uint8_t mode);                    // service 00h: clears the screen
void BiosSetCursorShape(uint8_t start, uint8_t end); // service 01h
void BiosSetCursorPosition(uint8_t column, uint8_t row); // service 02h, 0-based
// Service 06h: scrolls the rectangle (0-based, inclusive) up by lines, blanking with attr;
// lines 0 blanks the whole rectangle.
void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t left, uint8_t top, uint8_t right,
                  uint8_t bottom);
uint8_t BiosRowCountReported(); // service 11h/30h DL: rows - 1, or 0 without an EGA/VGA BIOS
bool BiosCursorHidden();
uint8_t BiosDisplayRows(); // the rows of the mode the display shows, at least 1

// BIOS keyboard buffer (interrupt 16h): entries of character code and scan code. An entry
// may carry a mark that a paste typed it (the terminal's bracketed paste): BiosReadKey
// leaves that mark of the entry it returns in biosKeyPasted.
void BiosPushKey(uint8_t character, uint8_t scan, bool pasted = false);
extern bool biosKeyPasted;
bool BiosKeyWaiting();             // service 01h, after the host has fed what arrived
uint16_t BiosReadKey();            // service 00h: scan << 8 | character; waits for a key
int BiosKeysBuffered();            // entries in the buffer (for tests)

// Mouse driver (interrupt 33h).
struct MouseDriverState {
  bool installed = false;
  uint8_t buttons = 0;      // bits 0-2: left, right, middle
  int32_t motionX = 0;      // counters since the last motion call
  int32_t motionY = 0;
  int resets = 0;           // number of reset calls (function 00h)
};
extern MouseDriverState mouseDriver;
uint16_t MouseDriverReset();                 // function 00h: AX (0 when no driver)
uint16_t MouseDriverButtons();               // function 03h: BX
void MouseDriverMotion(int16_t& cx, int16_t& dx); // function 0Bh, clears the counters
void MouseDriverFeed(uint8_t buttons, int32_t dx, int32_t dy); // host side

// Puts the whole PC back to its power-on state (tests start from it).
void ResetPc();
