#pragma once
// The scripted host of the tests: a queue of keys, mouse events and clock steps fed to the
// PC one at a time, whenever the system waits for input. A wait with the script used up
// throws ScriptExhausted, so a test that expects more input than it scripted fails with a
// clear message instead of hanging.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host.h"

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the scripted host the PC's host and resets it: empty script, clock at 10:00:00.000.
void UseScriptedHost();
void ScriptClear();
// Run at every wait for input, before the next script item is fed: the fuzz targets check
// their invariants there after every key. UseScriptedHost clears it.
extern void (*scriptWaitHook)();
void ScriptSetTime(int hours, int minutes, int seconds, int milliseconds = 0);
// Each character of text becomes one normal key (its code, scan code 0 unless given).
void ScriptKeys(std::string_view text);
void ScriptKey(uint8_t code);            // a normal key
void ScriptExtended(uint8_t scan);       // an extended key: character 0, scan code
void ScriptCtrlBreak();                  // the buffer entry 0/0
void ScriptMouse(uint8_t buttons, int32_t dx, int32_t dy);
void ScriptAdvance(int32_t milliseconds); // time passes with no input
// Several keys typed ahead: all reach the keyboard buffer at one wait.
void ScriptTypeAhead(std::string_view text);
// A paste: each character reaches the keyboard buffer at one wait, marked as pasted (as the
// terminal host marks the characters of a bracketed paste).
void ScriptPaste(std::string_view text);
size_t ScriptRemaining();
int ScriptWaits();         // number of WaitForInput calls so far

// Screen read-back helpers (1-based).
std::string ScreenRowText(uint8_t row);              // 80 characters
std::string ScreenText(uint8_t column, uint8_t row, uint8_t length);
