// The emulated PC's state and its BIOS- and driver-level services.
#include "platform/pc.h"

#include <cstring>
#include <deque>

#include "platform/host.h"

uint8_t screenMemory[screenMemoryBytes];
uint32_t screenStoresClipped = 0;
BiosVideoState video;
MouseDriverState mouseDriver;
Host* host = nullptr;
bool biosKeyPasted = false;

namespace {
struct BufferedKey {
  uint8_t character;
  uint8_t scan;
  bool pasted;
};
std::deque<BufferedKey> keyboardBuffer;
// The BIOS buffer held 15 keys and dropped the rest with a beep; a terminal delivers a paste
// or a burst of keys at once, so the buffer here keeps them all (within a generous bound).
constexpr size_t keyboardBufferSize = 65536;
} // namespace

void PokeScreen(uint32_t offset, uint8_t value) {
  if (offset >= screenMemoryBytes) {
    ++screenStoresClipped;
    return;
  }
  screenMemory[offset] = value;
}

uint8_t PeekScreen(uint32_t offset) { return offset < screenMemoryBytes ? screenMemory[offset] : 0; }

static void BlankScreen(uint8_t rows) {
  for (uint32_t i = 0; i < uint32_t(rows) * screenColumns; ++i) {
    screenMemory[i * 2] = ' ';
    screenMemory[i * 2 + 1] = 0x07;
  }
}

void BiosSetMode(uint8_t mode) {
  video.mode = mode;
  video.columns = (mode == 0 || mode == 1) ? 40 : 80;
  video.eightByEightFont = false;
  video.rows = 25;
  video.cursorColumn = 0;
  video.cursorRow = 0;
  if (mode == 7) {
    video.cursorStart = 11;
    video.cursorEnd = 12;
  } else {
    video.cursorStart = 6;
    video.cursorEnd = 7;
  }
  std::memset(screenMemory, 0, sizeof screenMemory);
  BlankScreen(video.rows);
}

void BiosSetCursorShape(uint8_t start, uint8_t end) {
  video.cursorStart = start;
  video.cursorEnd = end;
}

void BiosSetCursorPosition(uint8_t column, uint8_t row) {
  video.cursorColumn = column;
  video.cursorRow = row;
}

bool BiosCursorHidden() { return (video.cursorStart & 0x20) != 0; }

uint8_t BiosDisplayRows() {
  uint8_t shown = video.displayRows < video.rows ? video.displayRows : video.rows;
  return shown < 1 ? 1 : shown;
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t left, uint8_t top, uint8_t right,
                  uint8_t bottom) {
  if (right >= video.columns) right = video.columns - 1;
  if (bottom >= video.rows) bottom = video.rows - 1;
  if (left > right || top > bottom) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines >= height) lines = uint8_t(height);
  for (int row = top; row <= bottom; ++row) {
    int from = row + lines;
    for (int col = left; col <= right; ++col) {
      uint32_t dst = (uint32_t(row) * screenColumns + col) * 2;
      if (from <= bottom) {
        uint32_t src = (uint32_t(from) * screenColumns + col) * 2;
        screenMemory[dst] = screenMemory[src];
        screenMemory[dst + 1] = screenMemory[src + 1];
      } else {
        screenMemory[dst] = ' ';
        screenMemory[dst + 1] = attr;
      }
    }
  }
}

uint8_t BiosRowCountReported() { return video.egaOrBetter ? uint8_t(video.rows - 1) : 0; }

void BiosPushKey(uint8_t character, uint8_t scan, bool pasted) {
  if (keyboardBuffer.size() < keyboardBufferSize) keyboardBuffer.push_back({character, scan, pasted});
}

bool BiosKeyWaiting() { return !keyboardBuffer.empty(); }

uint16_t BiosReadKey() {
  while (keyboardBuffer.empty()) host->WaitForInput(-1);
  BufferedKey key = keyboardBuffer.front();
  keyboardBuffer.pop_front();
  biosKeyPasted = key.pasted;
  return uint16_t(key.scan << 8 | key.character);
}

int BiosKeysBuffered() { return int(keyboardBuffer.size()); }

uint16_t MouseDriverReset() {
  ++mouseDriver.resets;
  mouseDriver.buttons = 0;
  mouseDriver.motionX = 0;
  mouseDriver.motionY = 0;
  return mouseDriver.installed ? 0xFFFF : 0;
}

uint16_t MouseDriverButtons() { return mouseDriver.installed ? mouseDriver.buttons & 7 : 0; }

static int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void MouseDriverMotion(int16_t& cx, int16_t& dx) {
  cx = Clamp16(mouseDriver.motionX);
  dx = Clamp16(mouseDriver.motionY);
  mouseDriver.motionX = 0;
  mouseDriver.motionY = 0;
}

void MouseDriverFeed(uint8_t buttons, int32_t dx, int32_t dy) {
  mouseDriver.buttons = buttons;
  mouseDriver.motionX += dx;
  mouseDriver.motionY += dy;
}

void ResetPc() {
  bool colour = video.colourDisplay;
  video = BiosVideoState{};
  video.colourDisplay = colour;
  video.mode = colour ? 3 : 7;
  BiosSetMode(video.mode);
  screenStoresClipped = 0;
  keyboardBuffer.clear();
  biosKeyPasted = false;
  bool installed = mouseDriver.installed;
  mouseDriver = MouseDriverState{};
  mouseDriver.installed = installed;
}
