// The red error box: one message, dismissed by any key.
#include "platform/console.h"
#include "platform/host.h"
#include "tui/key_input.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

void ErrorBox(int16_t code, std::string_view message) {
  if (code == 0) return;
  // The box holds 36 characters between its frames; the system's messages have 22.
  if (message.size() > 36) message = message.substr(0, 36);
  int k = (screenRows - 25) / 2;
  OpenWindow(20, uint8_t(12 + k), 60, uint8_t(14 + k), "", FrameSingle, attrWhiteOnRed,
             attrWhiteOnRed);
  currentAttr = attrWhiteOnRed;
  WriteAt(uint8_t(22 + (36 - int(message.size())) / 2), uint8_t(13 + k), message);
  // The box waits on the keyboard alone: no idle timer, no saver, no mouse.
  while (!KeyAvailable()) host->WaitForInput(-1);
  while (KeyAvailable()) ReadKeyCode();
  CloseWindow();
}
