#pragma once
// Shared by the tests that drive the system on the scripted host: a fresh machine, key
// scripts written as text, and a host wrapper that records what the system asks of the host.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "shell/startup.h"
#include "tui/text_screen.h"

// A fresh scripted machine: the PC, the console and every program-wide value as at start
// (windows, settings, formats, the key and editor state), an 80x25 screen and the colour attr.
inline void ResetScriptedMachine(uint8_t attr = 0x07) {
  UseScriptedHost();
  ResetPc();
  ConsoleInit();
  ResetProgramState();
  screenRows = 25;
  currentAttr = attr;
}

// Scripts keys written as text. Plain characters are typed as they stand; named keys are
// written in angle brackets: <Enter> <LF> <Esc> <Tab> <BS> <CtrlD> <CtrlG> <CtrlS> <CtrlY>, the
// extended <Up> <Down> <Left> <Right> <Home> <End> <Ins> <Del> <AltP> <CtrlF4> and <Ext8> (scan
// code 8, which no key sends), and <CtrlBreak> (the buffer entry of Ctrl-Break).
inline void PlayKeys(std::string_view script) {
  struct Named {
    std::string_view name;
    uint8_t code;
    bool extended;
  };
  static const Named named[] = {
      {"Enter", 13, false}, {"LF", 10, false},    {"Esc", 27, false},    {"Tab", 9, false},
      {"BS", 8, false},     {"CtrlD", 4, false},  {"CtrlG", 7, false},   {"CtrlS", 19, false},
      {"CtrlY", 25, false}, {"Up", 72, true},     {"Down", 80, true},    {"Left", 75, true},
      {"Right", 77, true},  {"Home", 71, true},   {"End", 79, true},     {"Ins", 82, true},
      {"Del", 83, true},    {"AltP", 25, true},   {"CtrlF4", 97, true},  {"Ext8", 8, true},
  };
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      ScriptKey(uint8_t(script[i]));
      continue;
    }
    const size_t end = script.find('>', i);
    if (end == std::string_view::npos) throw std::invalid_argument("unclosed key name in a test script");
    const std::string_view name = script.substr(i + 1, end - i - 1);
    i = end;
    if (name == "CtrlBreak") {
      ScriptCtrlBreak();
      continue;
    }
    bool found = false;
    for (const Named& key : named) {
      if (key.name != name) continue;
      if (key.extended)
        ScriptExtended(key.code);
      else
        ScriptKey(key.code);
      found = true;
    }
    if (!found) throw std::invalid_argument("unknown key <" + std::string(name) + "> in a test script");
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

// The whole program on the keys scripted, hook called at each wait for a key, to its end: the
// end it came to, or exit code -1 where the keys ran out first. The end-of-program hooks have
// run and the hook is taken away again.
inline ProgramEnd RunProgramToItsEnd(void (*hook)()) {
  scriptWaitHook = hook;
  ProgramEnd result{-1, "the script ran out"};
  try {
    RunProgram();
  } catch (const ProgramEnd& end) {
    result = end;
  } catch (const ScriptExhausted&) {
  }
  RunExitHooks();
  scriptWaitHook = nullptr;
  return result;
}
