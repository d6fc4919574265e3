// The screen saver: the screen blanked, and a banner with the program's name and a clock
// that jumps to a new random place every two seconds, until a key or the mouse ends it.
// The mouse layer is here too, since only the saver asks the mouse.
//
// The saver never spins: it sleeps in the host until input arrives or the next whole second.
#include "tui/screen_saver.h"

#include <random>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "tui/key_input.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

bool mousePresent = false;

namespace {

constexpr int32_t msPerDay = 86400000;
constexpr int bannerWidth = 33;

std::minstd_rand saverRandom;

int32_t MillisecondsUntilNextSecond() {
  int32_t nowMs = host->MillisecondsOfDay() % msPerDay;
  return 1000 - nowMs % 1000;
}

int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(saverRandom); }

// The banner's next place: its middle row within the rows the display shows (a terminal may
// show fewer than the screen has), so that the banner is always seen whole.
void ChoosePlace(uint8_t rows, int& column, int& row) {
  int shown = BiosDisplayRows() < rows ? BiosDisplayRows() : rows;
  if (shown < 3) shown = 3;
  column = Random(45) + 1;
  row = Random(shown - 2) + 2;
}

void DrawBanner(int column, int row) {
  currentAttr = attrBlackOnBlue;
  WriteAt(uint8_t(column), uint8_t(row - 1), std::string(bannerWidth, char(0xDF)));
  currentAttr = attrYellowOnBlue;
  WriteAt(uint8_t(column), uint8_t(row), "  ZORV ScreenSaver   " + ClockText() + "  ");
  currentAttr = attrBlackOnBlue;
  WriteAt(uint8_t(column), uint8_t(row + 1), std::string(bannerWidth, char(0xDC)));
  currentAttr = attrGreyOnBlack;
}

void BlankBanner(int column, int row) {
  currentAttr = attrGreyOnBlack;
  for (int r = row - 1; r <= row + 1; ++r)
    WriteAt(uint8_t(column), uint8_t(r), std::string(bannerWidth, ' '));
}

// One reading of the mouse: true when a button is down or the mouse has moved.
bool MouseActive() {
  if (!mousePresent) return false;
  MouseReading motion = MouseMotion();
  MouseDirection direction = motion.vertical != mouseNone ? motion.vertical : motion.horizontal;
  bool button = MouseButtonDown();
  return button || direction != mouseNone;
}

void MouseExitHook() { MouseDriverReset(); }

}  // namespace

void RunScreenSaver(uint8_t rows) {
  // The banner needs three rows; a row count not yet set is taken as the 25 rows of the
  // screen the program sets up.
  if (rows < 3) rows = 25;
  if (rows > screenMaxRows) rows = screenMaxRows;
  uint8_t savedColumn = CursorColumn();
  uint8_t savedRow = CursorRow();
  bool wasVisible = cursorVisible;
  HideCursor();

  saverRandom.seed(uint32_t(SecondsOfDay()));
  int column, row;
  ChoosePlace(rows, column, row);

  OpenWindow(1, 1, screenColumns, rows, "", FrameBlank, attrGreyOnBlack, attrGreyOnBlack);
  host->SetMouseTracking(true);
  // Only what the mouse does while the saver runs ends it: drop motion counted before.
  if (mousePresent) MouseMotion();

  int bannerColumn = column, bannerRow = row;
  bool ended = false;
  while (!ended) {
    BlankBanner(bannerColumn, bannerRow);
    bannerColumn = column;
    bannerRow = row;
    int32_t start = SecondsOfDay();
    int32_t drawnSecond = -1;
    for (;;) {
      if (KeyAvailable() || MouseActive()) {
        ended = true;
        break;
      }
      int32_t now = SecondsOfDay();
      if (SecondsBetween(start, now) >= 2) break;
      if (now != drawnSecond) {
        DrawBanner(bannerColumn, bannerRow);
        drawnSecond = now;
      }
      host->WaitForInput(MillisecondsUntilNextSecond());
    }
    ChoosePlace(rows, column, row);
  }

  while (KeyAvailable()) ReadKeyCode();
  host->SetMouseTracking(false);
  CloseWindow();
  if (wasVisible) ShowCursor(false);
  MoveCursor(savedColumn, savedRow);
}

std::string ClockText() {
  uint8_t hours, minutes, seconds, hundredths;
  DosGetTime(hours, minutes, seconds, hundredths);
  const char* suffix = hours >= 12 ? "pm" : "am";
  int h = hours > 12 ? hours - 12 : hours;
  if (h == 0) h = 12;
  std::string text;
  text += h < 10 ? ' ' : char('0' + h / 10);
  text += char('0' + h % 10);
  text += ':';
  text += char('0' + minutes / 10);
  text += char('0' + minutes % 10);
  text += ':';
  text += char('0' + seconds / 10);
  text += char('0' + seconds % 10);
  text += suffix;
  return text;
}

void MouseReset() { mousePresent = MouseDriverReset() != 0; }

bool MouseButtonDown() { return (MouseDriverButtons() & 7) != 0; }

MouseReading MouseMotion() {
  int16_t cx = 0, dx = 0;
  MouseDriverMotion(cx, dx);
  MouseReading reading;
  reading.horizontal = cx > 0 ? mouseRight : cx < 0 ? mouseLeft : mouseNone;
  reading.vertical = dx > 0 ? mouseDown : dx < 0 ? mouseUp : mouseNone;
  return reading;
}

void MouseInit() {
  MouseReset();
  AddExitHook(MouseExitHook);
}
