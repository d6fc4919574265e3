// Text and colours stored straight into screen memory; the hardware cursor.
#include "tui/text_screen.h"

#include <string>

#include "platform/pc.h"

uint16_t screenSegment = 0xB800;
uint8_t screenRows = 0;
bool cursorVisible = true;

void InitScreenSegment() { screenSegment = (CurrentVideoMode() & 0xFF) == 7 ? 0xB000 : 0xB800; }

// Offsets are 16-bit, as in the segment they address; stores past the end of screen memory
// are dropped by the PC.
static uint16_t CellOffset(uint8_t column, uint8_t row) {
  return uint16_t(((row - 1) * screenColumns + (column - 1)) * 2);
}

void WriteAt(uint8_t column, uint8_t row, std::string_view text) {
  uint16_t start = CellOffset(column, row);
  for (size_t i = 0; i < text.size(); ++i) {
    PokeScreen(uint16_t(start + 2 * i), uint8_t(text[i]));
    PokeScreen(uint16_t(start + 2 * i + 1), currentAttr);
  }
}

void FillAttr(uint8_t column, uint8_t row, uint8_t count, uint8_t attr) {
  uint16_t start = CellOffset(column, row);
  for (int i = 0; i < count; ++i) PokeScreen(uint16_t(start + 2 * i + 1), attr);
}

void ClearBelowTitle() {
  uint8_t saved = currentAttr;
  currentAttr = attrGreyOnBlack;
  for (int row = 3; row <= screenRows; ++row) WriteAt(1, uint8_t(row), std::string(screenColumns, ' '));
  currentAttr = saved;
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) { BiosSetCursorShape(startLine, endLine); }

void HideCursor() {
  SetCursorShape(0x20, 0x20);
  cursorVisible = false;
}

void ShowCursor(bool block) {
  bool mono = (CurrentVideoMode() & 0xFF) == 7;
  if (mono)
    SetCursorShape(block ? 0x01 : 0x0B, 0x0C);
  else
    SetCursorShape(block ? 0x00 : 0x06, 0x07);
  cursorVisible = true;
}

uint8_t CellChar(uint8_t column, uint8_t row) { return PeekScreen(CellOffset(column, row)); }
uint8_t CellAttr(uint8_t column, uint8_t row) { return PeekScreen(CellOffset(column, row) + 1u); }
