#pragma once
// All keyboard input: GetKey with its exit sets, the idle timer, the screen saver with its
// clock banner, and the small mouse layer that wakes the saver.
#include <cstdint>
#include <string>

#include "platform/char_set.h"

struct KeyEvent {
  uint8_t code = 0;      // character code, or the scan code when extended
  bool extended = false;
  bool pasted = false;   // typed by a paste (a printable character), not by a key press
};
extern KeyEvent lastKey;
extern int32_t lastActivity; // SecondsOfDay at which the idle time began

enum MouseDirection : uint8_t { mouseRight = 0, mouseLeft = 1, mouseUp = 2, mouseDown = 3, mouseNone = 4 };
struct MouseReading {
  MouseDirection vertical = mouseNone;
  MouseDirection horizontal = mouseNone;
};
extern bool mousePresent;

// Keyboard services of the console layer.
bool KeyAvailable();
uint8_t ReadKeyCode();
extern bool keyCodePasted; // the key ReadKeyCode read last came from a paste

// takesPaste: the caller types what a paste holds (a text field). Anywhere else a paste is
// no key at all: its characters are read and dropped like keys of no exit set, so a paste
// on the menu, in a switch or in the device field does nothing. A paste's control codes
// are dropped everywhere; it never ends a field.
void GetKey(KeyEvent& event, const CharSet& normalExits, const CharSet& extendedExits, bool wait,
            uint8_t rows, bool upperCase, bool takesPaste = false);
int32_t SecondsOfDay();
void RunScreenSaver(uint8_t rows);
std::string ClockText();

void MouseReset();
bool MouseButtonDown();
MouseReading MouseMotion();
// Resets the mouse and installs the end-of-program hook that resets it again.
void MouseInit();
// Starts the idle timer.
void IdleTimerInit();
// Puts lastKey, the idle timer, the pending scan code and the mouse flag back to their
// start state (tests).
void ResetKeyInput();
