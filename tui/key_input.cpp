// Keyboard input and the idle timer that starts the screen saver.
//
// Waiting never spins: a wait sleeps in the host until input arrives or until the program
// has something to do (the idle timeout running out).
#include "tui/key_input.h"

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/pc.h"
#include "tui/screen_saver.h"

KeyEvent lastKey;
int32_t lastActivity = 0;
const uint16_t* saverTimeout = nullptr;
bool keyCodePasted = false;

namespace {

constexpr int32_t secondsPerDay = 86400;

// The scan code of an extended key, kept for the next ReadKeyCode.
bool scanPending = false;
uint8_t pendingScan = 0;

uint16_t SaverTimeout() { return saverTimeout ? *saverTimeout : 0; }

// A timeout of 0 means the saver never starts by itself.
bool SaverDue() {
  uint16_t timeout = SaverTimeout();
  return timeout != 0 && SecondsBetween(lastActivity, SecondsOfDay()) >= timeout;
}

// Milliseconds until SecondsOfDay reaches lastActivity + timeout; -1 when the saver never
// starts by itself. At least 1, so that a wait always sleeps.
int32_t MillisecondsUntilSaverDue() {
  uint16_t timeout = SaverTimeout();
  if (timeout == 0) return -1;
  int32_t nowMs = host->MillisecondsOfDay();
  int32_t remaining = timeout - SecondsBetween(lastActivity, nowMs / 1000);
  if (remaining <= 0) return 1;
  int32_t ms = remaining * 1000 - nowMs % 1000;
  return ms < 1 ? 1 : ms;
}

}  // namespace

int32_t SecondsBetween(int32_t earlier, int32_t later) {
  int32_t d = (later - earlier) % secondsPerDay;
  return d < 0 ? d + secondsPerDay : d;
}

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

void GetKey(KeyEvent& event, const CharSet& normalExits, const CharSet& extendedExits, KeyWait wait,
            uint8_t rows, KeyCase keyCase, PasteUse paste) {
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
      if (keyCase == upperCaseKeys) b = uint8_t(UpperAscii(char(b)));
      if (b == 0) {
        event.extended = true;
        event.code = ReadKeyCode();
      } else {
        event.code = b;
      }
    }
    if (event.pasted && (paste == pasteDropped || event.extended || event.code < 32)) {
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

void IdleTimerInit() { lastActivity = SecondsOfDay(); }
