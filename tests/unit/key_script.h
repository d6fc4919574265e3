#pragma once
// Helpers shared by the key input, line editor, field editor and menu tests: a short key
// notation for scripts, and a host wrapper that records what the system asks of the host.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

// A fresh scripted machine with the toolkit's key, editor and settings state reset.
inline void ResetScriptedMachine(uint8_t attr) {
  UseScriptedHost();
  ResetPc();
  ConsoleInit();
  CloseAllWindows();
  ResetKeyInput();
  ResetSettings();
  LineEditInit();
  screenRows = 25;
  currentAttr = attr;
}

// Scripts keys written as text: plain characters are normal keys; names in angle brackets
// are control and extended keys.
inline void ScriptKeyText(std::string_view keys) {
  struct Named {
    std::string_view name;
    uint8_t code;
    bool extended;
  };
  static const Named names[] = {
      {"L", 75, true},  {"R", 77, true},  {"HOME", 71, true}, {"END", 79, true},
      {"INS", 82, true}, {"DEL", 83, true}, {"UP", 72, true},   {"DN", 80, true},
      {"ALTP", 25, true}, {"X8", 8, true}, {"F4", 97, true},  {"BS", 8, false},
      {"Y", 25, false}, {"CR", 13, false}, {"LF", 10, false}, {"ESC", 27, false},
      {"TAB", 9, false}, {"CD", 4, false}, {"CS", 19, false}, {"BEL", 7, false},
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '<') {
      ScriptKey(uint8_t(keys[i]));
      continue;
    }
    size_t close = keys.find('>', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
    std::string_view name = keys.substr(i + 1, close - i - 1);
    i = close;
    if (name == "BRK") {  // the buffer entry of Ctrl-Break
      ScriptCtrlBreak();
      continue;
    }
    bool found = false;
    for (const Named& n : names)
      if (n.name == name) {
        if (n.extended)
          ScriptExtended(n.code);
        else
          ScriptKey(n.code);
        found = true;
      }
    if (!found) throw std::invalid_argument("unknown key name " + std::string(name));
  }
}

// Passes every call on to the scripted host and records the waits and the mouse switch;
// onWait runs before each wait, when the screen is as the user would see it.
struct RecordingHost : Host {
  Host* inner = nullptr;
  std::vector<int32_t> timeouts;
  std::vector<bool> tracking;
  std::function<void()> onWait;

  void Present() override { inner->Present(); }
  void PollInput() override { inner->PollInput(); }
  void WaitForInput(int32_t timeoutMs) override {
    timeouts.push_back(timeoutMs);
    if (onWait) onWait();
    inner->WaitForInput(timeoutMs);
  }
  int32_t MillisecondsOfDay() override { return inner->MillisecondsOfDay(); }
  void SetMouseTracking(bool on) override {
    tracking.push_back(on);
    inner->SetMouseTracking(on);
  }
};
