// The cursor stays on the focused cell while the system waits for a key, hidden or not, so
// that screen readers, magnifiers and copy modes that follow the cursor follow the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_test_support.h"
#include "platform/scripted_host.h"
#include "settings/format_file.h"
#include "shell/main_menu.h"
#include "tui/windows.h"

namespace {

struct CursorAtWait {
  bool visible;
  int column, row; // 1-based, as the BIOS cursor position plus one
};

std::vector<CursorAtWait> seen;
void RecordCursor() {
  seen.push_back({!BiosCursorHidden(), video.cursorColumn + 1, video.cursorRow + 1});
}

TEST(CursorFocus, TheCursorIsOnTheFocusedCellAtEveryWait) {
  struct Case {
    const char* keys; // before the wait that is looked at
    CursorAtWait cursor;
  } cases[] = {
      {"", {false, 28, 9}},                   // the menu: the bar's first cell
      {"<Down><Down>", {false, 28, 13}},      // the bar moved
      {"<Down><Up>", {false, 28, 9}},
      {"1<Esc>", {false, 28, 9}},             // back from a page
      {"<Down>2<Esc>", {false, 28, 11}},
      {"3", {true, 19, 12}},                  // the ripper's device field
      {"1<Enter><Enter>", {true, 19, 14}},    // a Start-up switch
      {"1<Enter><Enter>t", {true, 19, 14}},   // still there after it changed
      {"4", {true, 12, 8}},                   // an Archivers switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetScriptedMachine();
    formatTable.maskSet = SetOfText("M");
    seen.clear();
    scriptWaitHook = RecordCursor;
    PlayKeys(std::string(c.keys) + "<Esc><Esc><Esc>");
    try {
      MainMenu();
    } catch (const ScriptExhausted&) {
    }
    scriptWaitHook = nullptr;
    CloseAllWindows();
    // The wait for the key after the case's own keys.
    std::string k = c.keys;
    size_t keys = 0;
    for (size_t i = 0; i < k.size(); ++i, ++keys)
      if (k[i] == '<') i = k.find('>', i);
    ASSERT_GT(seen.size(), keys);
    EXPECT_EQ(seen[keys].visible, c.cursor.visible);
    EXPECT_EQ(seen[keys].column, c.cursor.column);
    EXPECT_EQ(seen[keys].row, c.cursor.row);
  }
}

} // namespace
