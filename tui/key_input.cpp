// Keyboard input, the idle timer, the screen saver and the mouse layer.
//
// Waiting never spins: a wait sleeps in the host until input arrives or until the program
// has something to do (the idle timeout running out, or the saver's next whole second).
#include "tui/key_input.h"

#include <random>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "settings/settings_store.h"
#include "platform/key_codes.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

KeyEvent lastKey;
int32_t lastActivity = 0;
bool mousePresent = false;
bool keyCodePasted = false;

namespace {

constexpr int32_t secondsPerDay = 86400;
constexpr int32_t msPerDay = 86400000;

// The scan code of an extended key, kept for the next ReadKeyCode.
bool scanPending = false;
uint8_t pendingScan = 0;

std::minstd_rand saverRandom;

// Seconds from one reading of SecondsOfDay to a later one; a midnight between them counts.
int32_t SecondsBetween(int32_t earlier, int32_t later) {
  int32_t d = (later - earlier) % secondsPerDay;
  return d < 0 ? d + secondsPerDay : d;
}

// A timeout of 0 means the saver never starts by itself.
bool SaverDue() {
  uint16_t timeout = settings.screensaverTimeout;
  return timeout != 0 && SecondsBetween(lastActivity, SecondsOfDay()) >= timeout;
}

// Milliseconds until SecondsOfDay reaches lastActivity + timeout; -1 when the saver never
// starts by itself. At least 1, so that a wait always sleeps.
int32_t MillisecondsUntilSaverDue() {
  uint16_t timeout = settings.screensaverTimeout;
  if (timeout == 0) return -1;
  int32_t nowMs = host->MillisecondsOfDay();
  int32_t remaining = timeout - SecondsBetween(lastActivity, nowMs / 1000);
  if (remaining <= 0) return 1;
  int32_t ms = remaining * 1000 - nowMs % 1000;
  return ms < 1 ? 1 : ms;
}

int32_t MillisecondsUntilNextSecond() {
  int32_t nowMs = host->MillisecondsOfDay() % msPerDay;
  return 1000 - nowMs % 1000;
}

int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(saverRandom); }

void DrawBanner(int column, int row) {
  currentAttr = attrBlackOnBlue;
  WriteAt(uint8_t(column), uint8_t(row - 1), std::string(33, char(0xDF)));
  currentAttr = attrYellowOnBlue;
  WriteAt(uint8_t(column), uint8_t(row), "  ZORV ScreenSaver   " + ClockText() + "  ");
  currentAttr = attrBlackOnBlue;
  WriteAt(uint8_t(column), uint8_t(row + 1), std::string(33, char(0xDC)));
  currentAttr = attrGreyOnBlack;
}

void BlankBanner(int column, int row) {
  currentAttr = attrGreyOnBlack;
  for (int r = row - 1; r <= row + 1; ++r) WriteAt(uint8_t(column), uint8_t(r), std::string(33, ' '));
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

bool KeyAvailable() {
  if (scanPending) return true;
  host->PollInput();
  return BiosKeyWaiting();
}

uint8_t ReadKeyCode() {
  if (scanPending) {
    scanPending = false;
    return pendingScan;
  }
  uint16_t entry = BiosReadKey();
  keyCodePasted = biosKeyPasted;
  uint8_t character = uint8_t(entry & 0xFF);
  uint8_t scan = uint8_t(entry >> 8);
  if (character == 0 && scan == 0) return 3;  // Ctrl-Break
  if (character == 0) {
    scanPending = true;
    pendingScan = scan;
  }
  return character;
}

void ResetKeyInput() {
  scanPending = false;
  pendingScan = 0;
  keyCodePasted = false;
  lastKey = KeyEvent{};
  lastActivity = 0;
  mousePresent = false;
}

int32_t SecondsOfDay() {
  uint8_t hours, minutes, seconds, hundredths;
  DosGetTime(hours, minutes, seconds, hundredths);
  return int32_t(hours) * 3600 + int32_t(minutes) * 60 + int32_t(seconds);
}

void GetKey(KeyEvent& event, const CharSet& normalExits, const CharSet& extendedExits, bool wait,
            uint8_t rows, bool upperCase, bool takesPaste) {
  event.code = 0;
  event.pasted = false;
  for (;;) {
    if (wait) lastActivity = SecondsOfDay();
    for (;;) {
      if (SaverDue()) {
        RunScreenSaver(rows);
        lastActivity = SecondsOfDay();
      }
      if (!wait || KeyAvailable()) break;
      host->WaitForInput(MillisecondsUntilSaverDue());
    }
    event.extended = false;
    if (KeyAvailable()) {
      uint8_t b = ReadKeyCode();
      event.pasted = keyCodePasted;
      if (upperCase && b >= 'a' && b <= 'z') b = uint8_t(b - 32);
      if (b == 0) {
        event.extended = true;
        event.code = ReadKeyCode();
      } else {
        event.code = b;
      }
    }
    if (event.pasted && (!takesPaste || event.extended || event.code < 32)) {
      event = KeyEvent{};
      if (!wait) return;
      continue;
    }
    if (!event.extended && event.code == keyCtrlS) {
      RunScreenSaver(rows);
      lastActivity = SecondsOfDay();
      event.code = 0;
    }
    if (!event.extended && InSet(normalExits, event.code)) return;
    if (event.extended && InSet(extendedExits, event.code)) return;
    if (!wait) return;
  }
}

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
  int column = Random(45) + 1;
  int row = Random(rows - 2) + 2;

  OpenWindow(1, 1, 80, rows, "", FrameBlank, attrGreyOnBlack, attrGreyOnBlack);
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
    column = Random(45) + 1;
    row = Random(rows - 2) + 2;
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

void IdleTimerInit() { lastActivity = SecondsOfDay(); }
