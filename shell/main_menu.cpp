// The main menu: five numbered items with a bar. Items 1-4 open the pages, item 5 saves
// ZORV.CFG and leaves; Escape leaves without saving.
#include "shell/main_menu.h"

#include "pages/pages.h"
#include "platform/console.h"
#include "settings/config_writer.h"
#include "platform/char_set.h"
#include "platform/key_codes.h"
#include "tui/key_input.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

uint8_t menuRow = 9;
void (*menuHook)(int item, bool open) = nullptr;

namespace {

constexpr uint8_t firstItemRow = 9;
constexpr uint8_t lastItemRow = 17;
constexpr uint8_t barColumn = 28;
constexpr uint8_t barWidth = 25;

// The hidden cursor stays on the bar's first cell, so that tools that follow the cursor
// (screen readers, magnifiers) follow the selected item.
void FocusBar() { MoveCursor(barColumn, menuRow); }

void MoveBar(uint8_t newRow) {
  FillAttr(barColumn, menuRow, barWidth, attrWhiteOnBlue);
  menuRow = newRow;
  FillAttr(barColumn, menuRow, barWidth, attrBlackOnGrey);
  FocusBar();
}

void Watch(int item, bool open) {
  if (menuHook) menuHook(item, open);
}

void RunMenu() {
  OpenWindow(26, 7, 54, 19, "", FrameSingle, attrWhiteOnBlue, attrWhiteOnBlue);
  currentAttr = attrWhiteOnBlue;
  WriteAt(29, 9, "1. Start-up");
  WriteAt(29, 11, "2. Player Configuration");
  WriteAt(29, 13, "3. Ripper Setup");
  WriteAt(29, 15, "4. Archivers");
  WriteAt(29, 17, "5. Exit & Save");
  HideCursor();
  FillAttr(barColumn, menuRow, barWidth, attrBlackOnGrey);

  const CharSet normalExits = SetOf({keyEnter, keyEscape, '1', '2', '3', '4', '5'});
  const CharSet extendedExits = SetOf({scanUp, scanDown});
  for (;;) {
    FocusBar(); // also after a page, which puts back the cursor of its own opening
    GetKey(lastKey, normalExits, extendedExits, waitForKey, screenRows, upperCaseKeys);
    bool run = false;
    if (lastKey.extended) {
      if (lastKey.code == scanUp && menuRow > firstItemRow) MoveBar(uint8_t(menuRow - 2));
      if (lastKey.code == scanDown && menuRow < lastItemRow) MoveBar(uint8_t(menuRow + 2));
    } else if (lastKey.code >= '1' && lastKey.code <= '5') {
      MoveBar(uint8_t(firstItemRow + (lastKey.code - '1') * 2));
      run = true;
    } else if (lastKey.code == keyEnter) {
      run = true;
    } else if (lastKey.code == keyEscape) {
      return;
    }
    if (!run) continue;
    int item = (menuRow - firstItemRow) / 2 + 1;
    if (item <= 4) Watch(item, true);
    switch (item) {
      case 1: StartupPage(); break;
      case 2: PlayerConfigsPage(); break;
      case 3: RipperSetupPage(); break;
      case 4: ArchiversPage(); break;
      default:
        // A save that did not take place (another program's save held it up, or it had
        // nowhere to keep another program's version) leaves every value as it is, to be
        // saved again.
        if (WriteConfig()) return;
        break;
    }
    if (item <= 4) Watch(item, false);
  }
}

}  // namespace

void MainMenu() {
  Watch(0, true);
  RunMenu();
  Watch(0, false);
}
