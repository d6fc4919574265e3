#pragma once
// Framed pop-up windows that save and restore the cells they cover, and the error box.
#include <array>
#include <cstdint>
#include <string>

#include "platform/bounded_string.h"
#include "platform/pc.h"

// Upper-left, top, upper-right, left, right, lower-left, bottom, lower-right.
using FrameSet = std::array<uint8_t, 8>;
extern const FrameSet FrameSingle;
extern const FrameSet FrameDouble;
extern const FrameSet FrameBlank;

struct PopupWindow {
  PopupWindow* previous = nullptr;
  uint8_t savedLeft = 1, savedTop = 1, savedRight = screenColumns, savedBottom = 25;
  uint8_t savedCursorColumn = 1, savedCursorRow = 1;
  uint8_t savedAttr = 0;
  uint8_t* title = nullptr; // length byte, then the characters
  uint8_t bodyAttr = 0;
  uint8_t frameAttr = 0;
  uint8_t* savedCells = nullptr; // width x height cells, two bytes each
};

extern PopupWindow* topWindow;
extern uint16_t openWindowCount;

void OpenWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, std::string_view title,
                const FrameSet& frame, uint8_t bodyAttr, uint8_t frameAttr);
void CloseWindow();
// Shows message in a red box and waits for a key, unless code is 0.
void ErrorBox(int16_t code, std::string_view message);
// Closes every open window (tests start from an empty stack).
void CloseAllWindows();

// The last column inside the top window's right frame; the last screen column with no window
// open.
uint8_t WindowInteriorRight();
// WriteAt cut at the top window's right interior edge: a value longer than its cell never
// runs over the frame into cells that closing the window would not put back.
void WriteInWindow(uint8_t column, uint8_t row, std::string_view text);
