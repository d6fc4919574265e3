#pragma once
// All keyboard input: GetKey with its exit sets and the idle timer that starts the screen
// saver (tui/screen_saver.h).
#include <cstdint>

#include "platform/char_set.h"

struct KeyEvent {
  uint8_t code = 0;      // character code, or the scan code when extended
  bool extended = false;
  bool pasted = false;   // typed by a paste (a printable character), not by a key press
};
extern KeyEvent lastKey;
extern int32_t lastActivity; // SecondsOfDay at which the idle time began

// The idle seconds after which a wait runs the screen saver, 0 for never. The shell points
// it at the screensaverTimeout of Settings, so that a change of the setting counts from the
// next wait on; while it points nowhere, only Ctrl-S starts the saver.
extern const uint16_t* saverTimeout;

// Keyboard services of the console layer.
bool KeyAvailable();
uint8_t ReadKeyCode();
extern bool keyCodePasted; // the key ReadKeyCode read last came from a paste

// How GetKey waits and reads: until a key of an exit set comes, or one pass over what is
// there; normal key codes as they come or upper-cased (a-z) as they are read.
enum KeyWait : bool { noWait = false, waitForKey = true };
enum KeyCase : bool { keepKeyCase = false, upperCaseKeys = true };
// pasteTyped: the caller types what a paste holds (a text field). Anywhere else a paste is
// no key at all: its characters are read and dropped like keys of no exit set, so a paste
// on the menu, in a switch or in the device field does nothing. A paste's control codes
// are dropped everywhere; it never ends a field.
enum PasteUse : bool { pasteDropped = false, pasteTyped = true };

void GetKey(KeyEvent& event, const CharSet& normalExits, const CharSet& extendedExits, KeyWait wait,
            uint8_t rows, KeyCase keyCase, PasteUse paste = pasteDropped);
int32_t SecondsOfDay();
// Seconds from one reading of SecondsOfDay to a later one; a midnight between them counts.
int32_t SecondsBetween(int32_t earlier, int32_t later);

// Starts the idle timer.
void IdleTimerInit();
// Puts lastKey, the idle timer, the pending scan code and the mouse flag back to their
// start state (tests).
void ResetKeyInput();
