#pragma once
// Direct output into text screen memory, the row count and the hardware cursor.
#include <cstdint>
#include <string_view>

#include "platform/console.h"

constexpr uint8_t attrGreyOnBlack = 0x07;
constexpr uint8_t attrBlackOnBlue = 0x10;
constexpr uint8_t attrYellowOnBlue = 0x1E;
constexpr uint8_t attrWhiteOnBlue = 0x1F;
constexpr uint8_t attrWhiteOnRed = 0x4F;
constexpr uint8_t attrBlackOnGrey = 0x70;

extern uint16_t screenSegment; // B000h for a monochrome start, else B800h
extern uint8_t screenRows;     // text rows, 0 until start-up sets it
extern bool cursorVisible;

void InitScreenSegment();

// Writes text into consecutive cells from (column, row), each in currentAttr; a run past
// the last column goes on at column 1 of the next row.
void WriteAt(uint8_t column, uint8_t row, std::string_view text);
// Sets the attribute of count consecutive cells; the characters stay.
void FillAttr(uint8_t column, uint8_t row, uint8_t count, uint8_t attr);
// Blanks rows 3..screenRows in 07h.
void ClearBelowTitle();
void HideCursor();
void ShowCursor(bool block);
void SetCursorShape(uint8_t startLine, uint8_t endLine);

// Reading back screen cells (1-based), for the window copies and for tests.
uint8_t CellChar(uint8_t column, uint8_t row);
uint8_t CellAttr(uint8_t column, uint8_t row);
