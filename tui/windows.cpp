// Pop-up windows over saved screen cells, and the red error box.
#include "tui/windows.h"

#include <cstring>
#include <new>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "tui/text_screen.h"

const FrameSet FrameSingle = {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};
const FrameSet FrameDouble = {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};
const FrameSet FrameBlank = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

PopupWindow* topWindow = nullptr;
uint16_t openWindowCount = 0;

namespace {
// After every window operation the console window is the 25-row screen, whatever screenRows is.
constexpr uint8_t windowResetRows = 25;

// Cells are located afresh from the BIOS state on every row: mode and column count.
uint32_t AbsoluteOffset(int x, int y) { return (uint32_t(y) * video.columns + uint32_t(x)) * 2; }

// Stores one cell. There is no retrace to wait for on this host: snowCheck is never set.
void StoreCell(uint32_t offset, uint8_t character, uint8_t attr) {
  PokeScreen(offset, character);
  PokeScreen(offset + 1, attr);
}

// Writes count cells from (column, row) of the console window, cut at its right edge.
void PutCells(uint8_t column, uint8_t row, int count, const uint8_t* text, uint8_t character,
              uint8_t attr) {
  int width = consoleWindow.right - consoleWindow.left + 1;
  int height = consoleWindow.bottom - consoleWindow.top + 1;
  if (column < 1 || column > width || row < 1 || row > height || count <= 0) return;
  if (count > width - column + 1) count = width - column + 1;
  int x = consoleWindow.left - 1 + column - 1;
  int y = consoleWindow.top - 1 + row - 1;
  for (int i = 0; i < count; ++i)
    StoreCell(AbsoluteOffset(x + i, y), text ? text[i] : character, attr);
}

void PutText(uint8_t column, uint8_t row, std::string_view text, uint8_t attr) {
  PutCells(column, row, int(text.size()), reinterpret_cast<const uint8_t*>(text.data()), 0, attr);
}

void PutRun(uint8_t column, uint8_t row, int count, uint8_t character, uint8_t attr) {
  PutCells(column, row, count, nullptr, character, attr);
}

int WindowWidth() { return consoleWindow.right - consoleWindow.left + 1; }
int WindowHeight() { return consoleWindow.bottom - consoleWindow.top + 1; }
uint32_t BlockBytes() { return uint32_t(WindowWidth() * WindowHeight() * 2); }

void SaveBlock(uint8_t* buffer) {
  for (int y = consoleWindow.top - 1; y < consoleWindow.bottom; ++y)
    for (int x = consoleWindow.left - 1; x < consoleWindow.right; ++x) {
      uint32_t offset = AbsoluteOffset(x, y);
      *buffer++ = PeekScreen(offset);
      *buffer++ = PeekScreen(offset + 1);
    }
}

void RestoreBlock(const uint8_t* buffer) {
  for (int y = consoleWindow.top - 1; y < consoleWindow.bottom; ++y)
    for (int x = consoleWindow.left - 1; x < consoleWindow.right; ++x) {
      StoreCell(AbsoluteOffset(x, y), buffer[0], buffer[1]);
      buffer += 2;
    }
}

void DrawFrame(std::string_view title, const FrameSet& frame, uint8_t bodyAttr, uint8_t frameAttr) {
  int w = WindowWidth();
  int h = WindowHeight();
  PutRun(1, 1, 1, frame[0], frameAttr);
  PutRun(2, 1, w - 2, frame[1], frameAttr);
  PutRun(uint8_t(w), 1, 1, frame[2], frameAttr);
  if (int(title.size()) > w - 2) title = title.substr(0, size_t(w - 2));
  PutText(uint8_t((w - int(title.size())) / 2 + 1), 1, title, bodyAttr);
  for (int i = 2; i <= h - 1; ++i) {
    PutRun(1, uint8_t(i), 1, frame[3], frameAttr);
    PutRun(uint8_t(w), uint8_t(i), 1, frame[4], frameAttr);
  }
  PutRun(1, uint8_t(h), 1, frame[5], frameAttr);
  PutRun(2, uint8_t(h), w - 2, frame[6], frameAttr);
  PutRun(uint8_t(w), uint8_t(h), 1, frame[7], frameAttr);
  consoleWindow.left++;
  consoleWindow.top++;
  consoleWindow.right--;
  consoleWindow.bottom--;
}

template <typename T> T* Allocate(size_t count) {
  T* p = new (std::nothrow) T[count];
  if (!p) HeapOverflow();
  return p;
}
} // namespace

void OpenWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, std::string_view title,
                const FrameSet& frame, uint8_t bodyAttr, uint8_t frameAttr) {
  if (title.size() > 63) title = title.substr(0, 63);
  PopupWindow* window = new (std::nothrow) PopupWindow;
  if (!window) HeapOverflow();
  window->previous = topWindow;
  window->title = Allocate<uint8_t>(title.size() + 1);
  window->title[0] = uint8_t(title.size());
  std::memcpy(window->title + 1, title.data(), title.size());
  window->bodyAttr = bodyAttr;
  window->frameAttr = frameAttr;
  SetConsoleWindow(left, top, right, bottom);
  window->savedCells = Allocate<uint8_t>(BlockBytes());
  SaveBlock(window->savedCells);
  window->savedLeft = consoleWindow.left;
  window->savedTop = consoleWindow.top;
  window->savedRight = consoleWindow.right;
  window->savedBottom = consoleWindow.bottom;
  window->savedCursorColumn = CursorColumn();
  window->savedCursorRow = CursorRow();
  window->savedAttr = currentAttr;
  DrawFrame(title, frame, bodyAttr, frameAttr);
  topWindow = window;
  ++openWindowCount;
  uint8_t saved = currentAttr;
  currentAttr = bodyAttr;
  ClearConsoleWindow();
  currentAttr = saved;
  SetConsoleWindow(1, 1, screenColumns, windowResetRows);
}

void CloseWindow() {
  if (!topWindow) {
    SetConsoleWindow(1, 1, screenColumns, windowResetRows);
    return;
  }
  PopupWindow* window = topWindow;
  consoleWindow = ConsoleRect{window->savedLeft, window->savedTop, window->savedRight,
                              window->savedBottom};
  MoveCursor(window->savedCursorColumn, window->savedCursorRow);
  currentAttr = window->savedAttr;
  RestoreBlock(window->savedCells);
  delete[] window->savedCells;
  delete[] window->title;
  topWindow = window->previous;
  delete window;
  --openWindowCount;
  SetConsoleWindow(1, 1, screenColumns, windowResetRows);
}

void CloseAllWindows() {
  while (topWindow) CloseWindow();
}

uint8_t WindowInteriorRight() { return topWindow ? uint8_t(topWindow->savedRight - 1) : screenColumns; }

void WriteInWindow(uint8_t column, uint8_t row, std::string_view text) {
  int room = WindowInteriorRight() - column + 1;
  if (room <= 0) return;
  WriteAt(column, row, text.substr(0, size_t(room)));
}
