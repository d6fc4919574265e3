// The boolean field and the two text profiles on the scripted host.
#include <gtest/gtest.h>

#include <string>

#include "key_script.h"
#include "pages/field_editors.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/settings_store.h"
#include "tui/key_input.h"
#include "tui/line_editor.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace {

struct FieldEditorsTest : ::testing::Test {
  void SetUp() override {
    ResetScriptedMachine(attrBlackOnGrey);
  }
};

TEST_F(FieldEditorsTest, BooleanFieldSwitchesWithTAndFAndStoresOnEnterOrLf) {
  struct Case {
    const char* name;
    bool initial;
    const char* keys;
    bool value;
    const char* shown;
    uint8_t lastCode;
  };
  const Case cases[] = {
      {"T and Enter", false, "T\r", true, "TRUE ", 13},
      {"f and Enter", true, "f\r", false, "FALSE", 13},
      {"t and LF", false, "t<LF>", true, "TRUE ", 10},
      {"F then Escape keeps TRUE", true, "F<Esc>", true, "FALSE", 27},
      {"the last letter counts", false, "TFt\r", true, "TRUE ", 13},
      {"other keys change nothing", true, "<Tab><CtrlD><Up><Down>x \r", true, "TRUE ", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptClear();
    PlayKeys(c.keys);
    bool value = c.initial;
    BooleanField(40, 12, value);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(ScreenText(40, 12, 5), c.shown);
    EXPECT_EQ(CellAttr(40, 12), attrBlackOnGrey);
    EXPECT_EQ(lastKey.code, c.lastCode);
    EXPECT_FALSE(lastKey.extended);
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_TRUE(cursorVisible);
    EXPECT_EQ(CursorColumn(), 40);
    EXPECT_EQ(CursorRow(), 12);
  }
}

TEST_F(FieldEditorsTest, TextFieldsStoreOnlyOnEnterOrLf) {
  struct Case {
    const char* name;
    char profile;         // 'A', 'B', or 'U' for B with upper-casing
    uint8_t capacity;
    uint8_t width;
    std::string initial;
    std::string keys;
    std::string stored;
    uint8_t lastCode;
    bool lastExtended;
  };
  const std::string path79 = "C:\\" + std::string(76, 'P');
  const Case cases[] = {
      {"A upper-cases", 'A', 64, 20, "", "c:\\temp\r", "C:\\TEMP", 13, false},
      {"A refuses blank, - and _", 'A', 64, 20, "", "a b-c_d~.1\r", "ABCD.1", 13, false},
      {"A takes a lower-case h as a letter", 'A', 64, 20, "", "h\r", "H", 13, false},
      {"LF stores", 'A', 64, 20, "", "x<LF>", "X", 10, false},
      {"Escape keeps the old text", 'A', 64, 20, "OLD", "NEW<Esc>", "OLD", 27, false},
      {"Tab ends without storing", 'A', 64, 20, "OLD", "X<Tab>", "OLD", 9, false},
      {"Ctrl-D ends without storing", 'B', 30, 20, "OLD", "X<CtrlD>", "OLD", 4, false},
      {"Up ends without storing", 'A', 64, 20, "OLD", "X<Up>", "OLD", 72, true},
      {"Down ends without storing", 'B', 30, 20, "OLD", "X<Down>", "OLD", 80, true},
      {"B keeps case, blanks and codes above 127", 'B', 30, 20, "", "Ab c\xE9\x82\r",
       "Ab c\xE9\x82", 13, false},
      {"B upper-cases when asked", 'U', 30, 20, "", "ab\xE9\r", "AB\xE9", 13, false},
      {"B leaves H typed, not Up", 'B', 30, 20, "", "H\r", "H", 13, false},
      {"a field wider than the capacity", 'B', 4, 10, "", "ABCDEFG\r", "ABCD", 13, false},
      {"a long text is stored whole", 'A', 79, 51, path79, "<End>Z\r",
       path79.substr(0, 50) + "Z" + path79.substr(51), 13, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptClear();
    PlayKeys(c.keys);
    BoundedString text(c.capacity, c.initial);
    if (c.profile == 'A')
      TextFieldA(2, 10, c.width, text);
    else
      TextFieldB(2, 10, c.width, text, c.profile == 'U' ? upperCaseTyped : keepTypedCase);
    EXPECT_EQ(text.text, c.stored);
    EXPECT_EQ(lastKey.code, c.lastCode);
    EXPECT_EQ(lastKey.extended, c.lastExtended);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

// After an ending key that does not store, the field goes on showing what was typed.
TEST_F(FieldEditorsTest, TheFieldShowsTheEditUntilThePageRedrawsIt) {
  PlayKeys("NEW<Tab>");
  BoundedString text(64, "OLDTEXT");
  TextFieldA(2, 10, 10, text);
  EXPECT_EQ(text.text, "OLDTEXT");
  EXPECT_EQ(ScreenText(2, 10, 10), "NEWTEXT   ");
}

}  // namespace
