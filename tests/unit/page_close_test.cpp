// Every page, opened from the main menu and closed, leaves the menu screen exactly as it was,
// with the cursor hidden and the bar on the page's item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_test_support.h"
#include "pages/pages.h"
#include "settings/format_file.h"
#include "shell/main_menu.h"
#include "tui/windows.h"

namespace {

std::vector<uint8_t> Screen() { return std::vector<uint8_t>(screenMemory, screenMemory + 4000); }

// The menu over a screen whose cells all differ, so that a cell put back wrongly shows.
std::vector<uint8_t> MenuScreenAfter(const std::string& keys) {
  ResetScriptedMachine();
  formatTable.maskSet = SetOfText("M");
  // Longer than their cells: drawn, they must stop at the window's edge.
  settings.ripperDir = std::string(79, 'R');
  settings.pakPath = std::string(79, 'P');
  for (uint32_t i = 0; i < 4000; ++i) screenMemory[i] = uint8_t(i * 7 + i / 160);
  PlayKeys(keys);
  MainMenu();
  return Screen();
}

struct PageClose {
  const char* digit;
  const char* downs;  // the same bar position reached without opening the page
  const char* inPage; // keys that close the page
};

// Each page is left from a field that keeps the cursor shown while it waits.
const PageClose pageCloses[] = {
    {"1", "", "c:\\tmp<Enter><Enter>t<Esc>"},
    {"2", "<Down>", "<Tab><Enter><Enter><Enter>t<LF>"},
    {"3", "<Down><Down>", "s<Esc>"},
    {"4", "<Down><Down><Down>", "<Enter>c:\\arj<Enter>f<LF>"},
};

TEST(PageClose, RestoresTheMenuScreenAndHidesTheCursor) {
  for (const PageClose& c : pageCloses) {
    SCOPED_TRACE(c.digit);
    const std::vector<uint8_t> expected = MenuScreenAfter(std::string(c.downs) + "<Esc>");
    const std::vector<uint8_t> after = MenuScreenAfter(std::string(c.digit) + c.inPage + "<Esc>");
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(CursorShown());
    EXPECT_EQ(menuRow, 9 + 2 * (c.digit[0] - '1'));
    EXPECT_EQ(openWindowCount, 1); // the menu's own window
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

} // namespace
