// The scripted host: input and time come from a queue that a test fills.
#include "platform/scripted_host.h"

#include <deque>
#include <string>

#include "platform/pc.h"

namespace {
enum ItemKind { itemKey, itemMouse, itemAdvance, itemTypeAhead, itemPaste };
struct ScriptItem {
  ItemKind kind = itemKey;
  uint8_t character = 0, scan = 0;
  uint8_t buttons = 0;
  int32_t dx = 0, dy = 0;
  int32_t milliseconds = 0;
  std::string text;
};

constexpr int32_t dayMs = 86400000;

std::deque<ScriptItem> script;
int32_t clockMs = 10 * 3600000;
int waits = 0;

struct ScriptedHost : Host {
  void Present() override {}
  void PollInput() override {}
  void WaitForInput(int32_t timeoutMs) override;
  int32_t MillisecondsOfDay() override { return clockMs; }
  void SetMouseTracking(bool) override {}
};
ScriptedHost scriptedHost;

ScriptItem NewItem(ItemKind kind) {
  ScriptItem item;
  item.kind = kind;
  return item;
}

void AdvanceClock(int32_t ms) { clockMs = int32_t((int64_t(clockMs) + ms) % dayMs); }

void ScriptedHost::WaitForInput(int32_t timeoutMs) {
  ++waits;
  Present();
  if (scriptWaitHook) scriptWaitHook();
  if (script.empty())
    throw ScriptExhausted("the program waits for input, but the test's script is used up");
  ScriptItem& item = script.front();
  switch (item.kind) {
  case itemKey:
    BiosPushKey(item.character, item.scan);
    script.pop_front();
    break;
  case itemTypeAhead:
    for (char c : item.text) BiosPushKey(uint8_t(c), 0);
    script.pop_front();
    break;
  case itemPaste:
    for (char c : item.text) BiosPushKey(uint8_t(c), 0, true);
    script.pop_front();
    break;
  case itemMouse:
    MouseDriverFeed(item.buttons, item.dx, item.dy);
    script.pop_front();
    break;
  case itemAdvance:
    if (timeoutMs < 0 || item.milliseconds <= timeoutMs) {
      AdvanceClock(item.milliseconds);
      script.pop_front();
    } else {
      AdvanceClock(timeoutMs);
      item.milliseconds -= timeoutMs;
    }
    break;
  }
}
} // namespace

void (*scriptWaitHook)() = nullptr;

void UseScriptedHost() {
  host = &scriptedHost;
  ScriptClear();
  clockMs = 10 * 3600000;
  waits = 0;
  scriptWaitHook = nullptr;
  mouseDriver.installed = true;
  video.colourDisplay = true;
}

void ScriptClear() { script.clear(); }

void ScriptSetTime(int hours, int minutes, int seconds, int milliseconds) {
  clockMs = ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

void ScriptKeys(std::string_view text) {
  for (char c : text) ScriptKey(uint8_t(c));
}

void ScriptKey(uint8_t code) {
  ScriptItem item = NewItem(itemKey);
  item.character = code;
  script.push_back(item);
}

void ScriptExtended(uint8_t scan) {
  ScriptItem item = NewItem(itemKey);
  item.scan = scan;
  script.push_back(item);
}

void ScriptCtrlBreak() { script.push_back(NewItem(itemKey)); }

void ScriptMouse(uint8_t buttons, int32_t dx, int32_t dy) {
  ScriptItem item = NewItem(itemMouse);
  item.buttons = buttons;
  item.dx = dx;
  item.dy = dy;
  script.push_back(item);
}

void ScriptAdvance(int32_t milliseconds) {
  ScriptItem item = NewItem(itemAdvance);
  item.milliseconds = milliseconds;
  script.push_back(item);
}

void ScriptTypeAhead(std::string_view text) {
  ScriptItem item = NewItem(itemTypeAhead);
  item.text = std::string(text);
  script.push_back(item);
}

void ScriptPaste(std::string_view text) {
  ScriptItem item = NewItem(itemPaste);
  item.text = std::string(text);
  script.push_back(item);
}

size_t ScriptRemaining() { return script.size(); }
int ScriptWaits() { return waits; }

std::string ScreenText(uint8_t column, uint8_t row, uint8_t length) {
  std::string s;
  for (int i = 0; i < length; ++i)
    s += char(PeekScreen((uint32_t(row - 1) * screenColumns + (column - 1) + i) * 2));
  return s;
}

std::string ScreenRowText(uint8_t row) { return ScreenText(1, row, screenColumns); }
